#!/usr/bin/env bash
# SIGTERM, SIGINT and SIGHUP end the desktop program whatever dialog is open: with a
# message box open during the start (the list file is a folder), with a warning box open
# and a session running behind it (as root, in a private network namespace: a list file
# that is a symbolic link, which the ping's start will not write), and with no dialog.
# Each time it ends with 128 + the signal's number; a window that ran removes its report
# socket (its own shutdown ran). Without the handling of the dialogs' own event loops it
# ran on for good in the box. The offscreen platform: no display needed. The only echoes
# go to 127.0.0.1 inside a namespace of their own.
#
#   korvane_signal_test.sh KORVANE
set -u
korvane=$(realpath "${1:?path to korvane}")
fail=0
work=$(mktemp -d)
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null
  rm -rf "$work"
  return 0
}
trap cleanup EXIT
ok() { echo "ok: $1"; }
bad() { echo "FAIL: $1"; fail=1; }

# start NAME [PREFIX...] :: [ARGS...]: korvane (after PREFIX, a command that runs it) in
# a fresh data and runtime folder, set up by the caller's `prepare` function, offscreen.
start() {
  local name=$1; shift
  local prefix=()
  while [ $# -gt 0 ] && [ "$1" != "::" ]; do prefix+=("$1"); shift; done
  shift
  case=$work/$name
  mkdir -p "$case/data/DervikDataBas" && chmod 700 "$case/data" "$case/data/DervikDataBas"
  mkdir -m 700 "$case/run"
  prepare "$case"
  # No window manager, no session bus: only Qt's own platform.
  env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS QT_QPA_PLATFORM=offscreen \
    XDG_DATA_HOME="$case/data" XDG_RUNTIME_DIR="$case/run" \
    "${prefix[@]}" "$korvane" "$@" >"$case/out" 2>"$case/err" &
  pid=$!
}

# ended WHAT SIGNAL STATUS: the program is still running after its start (it waits in
# the dialog or the window), takes the signal and ends within 10 s with STATUS.
ended() {
  local what=$1 sig=$2 want=$3
  sleep 3
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"; bad "$what: ended before the signal (status $?): $(head -c 300 "$case/err")"; pid=""; return
  fi
  # The window's report socket is made once the window runs; during a start-up box it
  # is not there yet.
  local had_socket=""
  [ -n "$(find "$case/run" -name 'report-*' 2>/dev/null)" ] && had_socket=yes
  [ -z "${need_socket:-}" ] || [ -n "$had_socket" ] || bad "$what: no report socket while it runs"
  kill -"$sig" "$pid"
  local tries=0
  while kill -0 "$pid" 2>/dev/null && [ $tries -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done
  if kill -0 "$pid" 2>/dev/null; then
    bad "$what: still running 10 s after SIG$sig"
    kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; pid=""; return
  fi
  wait "$pid"; local rc=$?; pid=""
  [ "$rc" -eq "$want" ] && ok "$what: SIG$sig ends it with status $rc" || bad "$what: SIG$sig: status $rc, expected $want"
  if [ -n "$had_socket" ]; then
    local left
    left=$(find "$case/run" -name 'report-*' 2>/dev/null)
    [ -z "$left" ] && ok "$what: its report socket is removed" || bad "$what: left behind: $left"
  fi
}

# A folder where the list file should be: a message box opens while the window loads,
# before the main event loop runs.
prepare() { mkdir "$1/data/DervikDataBas/MiravoIPsList.txt"; }
for sig_status in TERM:143 INT:130 HUP:129; do
  start "folder-${sig_status%%:*}" ::
  ended "message box at the start" "${sig_status%%:*}" "${sig_status##*:}"
done

# No dialog: the window runs.
prepare() { printf '10.0.0.1\r\n \r\n' >"$1/data/DervikDataBas/MiravoIPsList.txt"; }
for sig_status in TERM:143 HUP:129; do
  start "plain-${sig_status%%:*}" ::
  need_socket=yes ended "window without a dialog" "${sig_status%%:*}" "${sig_status##*:}"
done

# A warning box with a session running behind it: a ping started on the command line
# saves its target, and a list file that is a symbolic link is never written, so the
# refusal opens a box while the session's echoes go on.
if [ "$(id -u)" -eq 0 ] && unshare --net true 2>/dev/null; then
  prepare() {
    printf '10.0.0.1\r\n \r\n' >"$1/real-list.txt"
    ln -s "$1/real-list.txt" "$1/data/DervikDataBas/MiravoIPsList.txt"
  }
  for sig_status in TERM:143 HUP:129; do
    start "link-${sig_status%%:*}" unshare --net -- sh -c 'ip link set lo up && exec "$@"' netns :: 127.0.0.1
    ended "warning box of a linked list file, a session running" "${sig_status%%:*}" "${sig_status##*:}"
    [ "$(cat "$case/real-list.txt")" = $'10.0.0.1\r\n \r' ] && ok "the linked list file is unchanged" ||
      bad "the linked list file was written"
  done
else
  echo "skip: the linked list file with a running session needs root (a private network namespace)"
fi
exit $fail
