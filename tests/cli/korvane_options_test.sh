#!/usr/bin/env bash
# The desktop program's own options: help and version answer on standard output with
# status 0 and need no display; without a display it says so; an unknown option is a
# usage error, not a target.
set -u
korvane=${1:?path to korvane}
fail=0
version=$(sed -n 's/^project([^)]* VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
err=$(mktemp)
trap 'rm -f "$err"' EXIT
# No display of any kind: these must answer before a window system is needed.
run() { out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 20 "$korvane" "$@" 2>"$err"); rc=$?; }
expect() {  # expect WHAT EXPECTED ACTUAL
  if [[ "$2" == "$3" ]]; then echo "ok: $1"; else echo "FAIL: $1: expected [$2], got [$3]"; fail=1; fi
}

for flag in --version -V; do
  run "$flag"
  expect "$flag status" 0 "$rc"
  expect "$flag text" "korvane $version" "$out"
  expect "$flag stderr" "" "$(cat "$err")"
done
for flag in --help -h; do
  run "$flag"
  expect "$flag status" 0 "$rc"
  [[ "$out" == "usage: korvane [--reset-layout] [--palette light|dark] [TARGET]"*"--version"* ]] && echo "ok: $flag text" || { echo "FAIL: $flag text: $out"; fail=1; }
  expect "$flag stderr" "" "$(cat "$err")"
done

# No display at all: a message and status 1, not Qt's abort.
run
expect "no display status" 1 "$rc"
[[ -z "$out" && "$(cat "$err")" == "korvane: no display to open the windows on"*"korvane-cli"* ]] \
  && echo "ok: no display told on stderr" || { echo "FAIL: no display: out [$out] err [$(cat "$err")]"; fail=1; }

# An unknown option is told before a display is needed: status 2 with or without one.
for args in "--bogus" "-bogus" "-style fusion --bogus" "-platform=offscreen -x"; do
  # shellcheck disable=SC2086
  run $args
  expect "unknown option without a display ($args)" 2 "$rc"
  [[ -z "$out" && "$(cat "$err")" == "korvane: unknown option '"*"usage: korvane"* ]] \
    && echo "ok: unknown option told ($args)" || { echo "FAIL: unknown option ($args): err [$(cat "$err")]"; fail=1; }
done

# A display that is set but cannot be opened: one line and status 1, never Qt's abort.
if [[ -n $(find /usr/lib -path '*platforms/libqxcb.so' -print -quit 2>/dev/null) ]]; then
  out=$(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4242 XDG_RUNTIME_DIR=$(mktemp -d) timeout 20 "$korvane" 2>"$err"); rc=$?
  expect "dead display status" 1 "$rc"
  [[ "$(cat "$err")" == "korvane: cannot open the display ':4242'; korvane-cli runs the ping and the scan without one" ]] \
    && echo "ok: dead display told in one line" || { echo "FAIL: dead display: err [$(cat "$err")]"; fail=1; }
fi

# An unknown option, once Qt has taken its own: status 2, the usage on standard error,
# no window (the offscreen platform lets it get that far without a display).
scratch=$(mktemp -d)
trap 'rm -rf "$err" "$scratch"' EXIT
out=$(QT_QPA_PLATFORM=offscreen XDG_DATA_HOME=$scratch XDG_RUNTIME_DIR=$scratch timeout 20 "$korvane" --bogus 2>"$err"); rc=$?
expect "unknown option status" 2 "$rc"
[[ -z "$out" && "$(cat "$err")" == "korvane: unknown option '--bogus'"*"usage: korvane"* ]] \
  && echo "ok: unknown option told on stderr" || { echo "FAIL: unknown option: out [$out] err [$(cat "$err")]"; fail=1; }
# A palette that is not one of the two: a usage error before any display is needed.
for args in "--palette purple" "--palette=" "--palette"; do
  # shellcheck disable=SC2086
  run $args
  expect "bad palette status ($args)" 2 "$rc"
  [[ -z "$out" && "$(cat "$err")" == "korvane: --palette takes light or dark, not '"*"usage: korvane"* ]] \
    && echo "ok: bad palette told ($args)" || { echo "FAIL: bad palette ($args): err [$(cat "$err")]"; fail=1; }
done

# The layout file: kept across a run, written anew at the end; --reset-layout forgets
# what it held. The window opens offscreen and is ended by SIGTERM.
layout_run() {  # layout_run [OPTIONS...]: one run of about two seconds
  QT_QPA_PLATFORM=offscreen XDG_DATA_HOME=$scratch XDG_RUNTIME_DIR=$scratch XDG_CONFIG_HOME=$scratch/config \
    ASAN_OPTIONS=detect_leaks=0 "$korvane" "$@" >/dev/null 2>"$err" &
  local pid=$! tries
  sleep 2
  kill -TERM "$pid"
  for tries in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
layout=$scratch/config/korvane/layout.ini
mkdir -p "$(dirname "$layout")"
for reset in no yes; do
  printf '[kept]\nmarker=1\n' >"$layout"
  if [[ $reset == yes ]]; then layout_run --reset-layout --palette dark; else layout_run --palette=light; fi
  grep -q '^\[FormMain\]' "$layout" && echo "ok: layout written at the end (reset $reset)" \
    || { echo "FAIL: no window layout in $layout (reset $reset): $(cat "$layout") $(cat "$err")"; fail=1; }
  if grep -q '^marker=1' "$layout"; then kept=yes; else kept=no; fi
  expect "layout file kept unless reset (reset $reset)" "$([[ $reset == yes ]] && echo no || echo yes)" "$kept"
done
exit $fail
