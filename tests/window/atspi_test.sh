#!/usr/bin/env bash
# What a screen reader reads of the two windows, over AT-SPI on a virtual display: the
# transcript's lines and the statistics during a ping of 127.0.0.1, the grid's cells as
# a table after a scan of 127.0.0.1-3. Runs in a network namespace with loopback only,
# on a session bus and an accessibility bus of its own.
#   atspi_test.sh KORVANE      (root: for the namespace; else skipped)
set -u
korvane=${1:?path to korvane}
here=$(cd "$(dirname "$0")" && pwd)
[[ $(id -u) -eq 0 ]] || { echo "skip: needs root for a network namespace"; exit 77; }
for tool in Xvfb xdotool dbus-run-session /usr/libexec/at-spi-bus-launcher; do
  command -v "$tool" >/dev/null || { echo "FAIL: missing $tool"; exit 1; }
done
/usr/bin/python3 -c 'import pyatspi' || { echo "FAIL: python3-pyatspi missing"; exit 1; }

if [[ "${1:-}" != --inside ]] && [[ -z "${KORVANE_ATSPI_INSIDE:-}" ]]; then
  export KORVANE_ATSPI_INSIDE=1
  exec unshare -n -- dbus-run-session -- bash "$0" "$korvane"
fi

ip link set lo up
work=$(mktemp -d /tmp/kvatspi.XXXXXX)
pids=()
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/run"
export HOME=$work XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/run
export QT_ACCESSIBILITY=1 QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 ASAN_OPTIONS=detect_leaks=0

exec 3< <(exec Xvfb -displayfd 1 -screen 0 1280x900x24 -nolisten tcp 2>/dev/null)
pids+=($!)
read -r -t 15 display <&3 || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=:$display
/usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
pids+=($!)
sleep 1
QT_QPA_PLATFORM=xcb "$korvane" 127.0.0.1 >"$work/korvane.log" 2>&1 &
pids=($! "${pids[@]}")
main=$(timeout 30 xdotool search --sync --onlyvisible --name '^Korvane' | head -n 1)
[[ -n "$main" ]] || { echo "FAIL: no window"; cat "$work/korvane.log"; exit 1; }
xdotool windowfocus --sync "$main"  # no window manager: the keys' window is made active here
sleep 4  # a few echoes

fail=0
check() {  # check WHAT PATTERN FILE
  if grep -qE -- "$2" "$3"; then echo "ok: $1"; else echo "FAIL: $1 (no /$2/)"; fail=1; fi
}
/usr/bin/python3 "$here/atspi_dump.py" >"$work/ping.txt" || { echo "FAIL: no dump"; exit 1; }
check "the transcript is a text with its lines" "text \[Ping transcript\] text=.*Pinging  127\.0\.0\.1 .*\\\\n +1\. +[0-9/]+ [0-9:]+  127\.0\.0\.1  time" "$work/ping.txt"
check "the statistics read" "text \[Statistics\] text='[0-9]+\\\\n" "$work/ping.txt"
check "the target field is named" "text \[Target address or host name\] text='127\.0\.0\.1'" "$work/ping.txt"

# The scanner: Alt+2, the range typed, Enter twice starts the scan.
xdotool key F8
sleep 0.5
xdotool key alt+2
scan=$(timeout 10 xdotool search --sync --onlyvisible --name '^Korvane' | grep -v "^$main\$" | head -n 1)
[[ -n "$scan" ]] || { echo "FAIL: Alt+2 showed no scanner"; exit 1; }
xdotool windowfocus --sync "$scan"
sleep 1
xdotool key ctrl+a && xdotool type --delay 20 127.0.0.1 && xdotool key Return
xdotool key ctrl+a && xdotool type --delay 20 127.0.0.3 && xdotool key Return
sleep 8
/usr/bin/python3 "$here/atspi_dump.py" >"$work/scan.txt" || { echo "FAIL: no dump"; exit 1; }
check "the grid is a table" "table [0-9]+x6" "$work/scan.txt"
check "the grid's cells read" "row 1\.	127\.0\.0\.1	[0-9]+ ms	" "$work/scan.txt"
if ((fail)) || [[ -n "${KORVANE_ATSPI_SHOW:-}" ]]; then echo "--- ping window"; cat "$work/ping.txt"; echo "--- scanner"; cat "$work/scan.txt"; fi
exit $fail
