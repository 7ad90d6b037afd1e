#!/usr/bin/env bash
# Namespace lab for the scanner: korvane-cli scan of a /24 with answering, silent and
# unassigned addresses, with the worker of this same build (installed into a fresh data
# folder). The report socket is a file, so reports from the lab reach korvane-cli.
#
#   scan_lab.sh KORVANE_CLI
#
# Needs root; exits 77 (skipped) without.
set -u

CLI=${1:?usage: scan_lab.sh KORVANE_CLI}

. "$(dirname "$0")/../lab_common.sh"
lab_require scan "ip nft timeout" "iproute2, nftables, coreutils"

LAB_C=ksc$$ LAB_H=ksh$$
. "$(dirname "$0")/lab_network.sh"
. "$(dirname "$0")/sweep_checks.sh"

WORK=$(mktemp -d)
export XDG_DATA_HOME=$WORK/data XDG_RUNTIME_DIR=$WORK/runtime
mkdir -p "$XDG_DATA_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
SCAN_PID=""

cleanup() {
  [ -n "$SCAN_PID" ] && kill "$SCAN_PID" 2>/dev/null && wait "$SCAN_PID" 2>/dev/null
  lab_cleanup
  rm -rf "$WORK"
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# scan OUT ARGS...: korvane-cli scan in the client namespace (bounded); stdout to OUT,
# stderr to OUT.err; returns its exit status.
scan() {
  local out=$1; shift
  timeout 120 ip netns exec "$LAB_C" "$CLI" scan "$@" >"$out" 2>"$out.err"
}

# check_full_result WHAT FILE: the header, then rows 1..254 as the lab dictates.
check_full_result() {
  local what=$1 file=$2 k line expected bad=0
  mapfile -t lines <"$file"
  if [ "${lines[0]:-}" != "No,IP,Ping,Host Name,MAC Address,TTL" ]; then
    fail "$what: header is '${lines[0]:-<none>}'"
    return
  fi
  if [ "${#lines[@]}" -ne 255 ]; then
    fail "$what: ${#lines[@]} lines, expected the header and 254 rows"
    bad=1
  fi
  for k in $(seq 1 254); do
    line=${lines[$k]:-}
    expected=$(lab_expected_line "$k")
    if ! [[ "$line" =~ $expected ]]; then
      fail "$what: row $k is '$line', expected /$expected/"
      bad=$((bad + 1))
      [ "$bad" -ge 10 ] && { echo "  (more rows differ)"; return; }
    fi
  done
  [ "$bad" -eq 0 ] && pass
}

# The result without the round-trip times, which may differ from run to run.
without_times() { sed -E 's/^([0-9]+,[0-9.]+,)[0-9]+,/\1MS,/' "$1"; }

check_complete_scans() {
  local rc
  scan "$WORK/first" 10.77.1.1 10.77.1.254 --speed 100
  rc=$?
  [ "$rc" -eq 0 ] && pass || fail "first scan: exit $rc, stderr: $(cat "$WORK/first.err")"
  check_full_result "first scan" "$WORK/first"
  [ -x "$XDG_RUNTIME_DIR/korvane/Brolvek432.exe" ] && pass ||
    fail "the worker was not installed into the runtime folder"

  scan "$WORK/second" 10.77.1.1 10.77.1.254 --speed 100
  rc=$?
  [ "$rc" -eq 0 ] && pass || fail "second scan: exit $rc, stderr: $(cat "$WORK/second.err")"
  if diff <(without_times "$WORK/first") <(without_times "$WORK/second") >"$WORK/diff"; then pass; else
    fail "two scans in a row differ: $(head -20 "$WORK/diff")"
  fi
  # Not a terminal: no progress line, nothing at all on stderr.
  [ ! -s "$WORK/first.err" ] && pass || fail "stderr of a scan into files: $(cat "$WORK/first.err")"
}

check_filter() {
  local rc k=0 a expected line
  scan "$WORK/active" 10.77.1.1 10.77.1.254 --speed 100 --filter active
  rc=$?
  [ "$rc" -eq 0 ] && pass || fail "active scan: exit $rc, stderr: $(cat "$WORK/active.err")"
  mapfile -t lines <"$WORK/active"
  local count
  count=$(wc -w <<<"$LAB_ANSWERING")
  [ "${#lines[@]}" -eq $((count + 1)) ] && pass ||
    fail "--filter active: ${#lines[@]} lines, expected the header and $count rows"
  for a in $LAB_ANSWERING; do
    k=$((k + 1))
    # The answering rows, numbered from 1 in scan order.
    expected=$(lab_expected_line "$a" | sed -E "s/^\\^$a,/^$k,/")
    line=${lines[$k]:-}
    [[ "$line" =~ $expected ]] || fail "--filter active: row $k is '$line', expected /$expected/"
  done
}

# Ctrl+C during the dispatch: no further addresses, the result after the grace period.
check_interrupt() {
  local rc i
  # Not under timeout(1), which would pass the signal on twice (to the child and to its
  # group): a second Ctrl+C means "quit now". The waits below are bounded instead.
  ip netns exec "$LAB_C" "$CLI" scan 10.77.1.1 10.77.1.254 --speed 0 \
    >"$WORK/stopped" 2>"$WORK/stopped.err" &
  SCAN_PID=$!
  # Once its report socket is there the scan is about to start (bounded wait).
  for i in $(seq 100); do
    compgen -G "$XDG_RUNTIME_DIR/korvane/report-*" >/dev/null && break
    sleep 0.1
  done
  sleep 2  # a few addresses into the dispatch, which takes 25 s at speed 0
  kill -INT "$SCAN_PID"
  for i in $(seq 600); do kill -0 "$SCAN_PID" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$SCAN_PID" 2>/dev/null && { fail "the interrupted scan did not end within 60 s"; kill -KILL "$SCAN_PID"; }
  wait "$SCAN_PID"
  rc=$?
  SCAN_PID=""
  [ "$rc" -eq 130 ] && pass || fail "interrupted scan: exit $rc (expected 130), stderr: $(cat "$WORK/stopped.err")"
  grep -q "stopping" "$WORK/stopped.err" && pass || fail "no stop note on stderr: $(cat "$WORK/stopped.err")"
  mapfile -t lines <"$WORK/stopped"
  [ "${#lines[@]}" -eq 255 ] && pass || fail "interrupted scan: ${#lines[@]} lines, expected 255"
  [[ "${lines[1]:-}" =~ $(lab_expected_line 1) ]] && pass || fail "interrupted scan: row 1 is '${lines[1]:-}'"
  # A row never handed out has no ping time and no name; the neighbour table may still
  # give it a MAC (the lab's earlier scans filled it).
  [[ "${lines[254]:-}" =~ ^254,10\.77\.1\.254,,,[0-9A-F-]*,$ ]] && pass ||
    fail "interrupted scan: the last row was dispatched after the stop: '${lines[254]:-}'"
  local k reported=0
  for k in $(seq 1 254); do
    line=${lines[$k]:-}
    [[ "$line" =~ ^$k,10\.77\.1\.$k,,,[0-9A-F-]*,$ ]] && continue
    reported=$((reported + 1))
    [[ "$line" =~ $(lab_expected_line "$k") ]] || fail "interrupted scan: row $k is '$line'"
  done
  [ "$reported" -gt 0 ] && [ "$reported" -lt 254 ] && pass ||
    fail "interrupted scan: $reported rows reported"
}

check_nothing_left() {
  local left
  left=$(find "$XDG_RUNTIME_DIR/korvane" -mindepth 1 ! -name Brolvek432.exe 2>/dev/null)
  [ -z "$left" ] && pass || fail "report sockets left behind: $left"
  # Workers of this lab run from this runtime folder. A stopped scan may complete while
  # workers it started still probe (they end on their own, within seconds); none may
  # be left running for longer.
  local i
  for i in $(seq 200); do
    left=$(pgrep -f "$XDG_RUNTIME_DIR/korvane/Brolvek432.exe" || true)
    [ -z "$left" ] && break
    sleep 0.1
  done
  [ -z "$left" ] && pass || fail "workers still running 20 s after the last scan: $left"
}

if ! lab_setup; then
  echo "FAIL: the lab could not be set up"
  exit 1
fi
check_complete_scans
check_filter
check_interrupt
check_sweep
check_nothing_left

lab_summary scan
