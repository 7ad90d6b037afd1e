#!/usr/bin/env bash
# korvane-cli scan as a user runs it, for everything that probes no address: usage
# errors, rejected ranges, a range without addresses, a worker file that cannot be
# started. (Real scans run in the namespace lab, scan_lab.sh.)
#
#   cli_scan_test.sh KORVANE_CLI
set -u

CLI=${1:?usage: cli_scan_test.sh KORVANE_CLI}
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export XDG_DATA_HOME=$WORK/data XDG_RUNTIME_DIR=$WORK/runtime
mkdir -p "$XDG_DATA_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
WORKER="$XDG_DATA_HOME/DervikDataBas/Brolvek432.exe"

PASSED=0 FAILED=0
pass() { PASSED=$((PASSED + 1)); }
fail() { FAILED=$((FAILED + 1)); echo "FAIL: $*"; }

# run ARGS...: sets RC, OUT, ERR (bounded).
run() {
  timeout 60 "$CLI" scan "$@" >"$WORK/out" 2>"$WORK/err"
  RC=$?
  OUT=$(cat "$WORK/out")
  ERR=$(cat "$WORK/err")
}

# Usage errors: status 2, the usage text, nothing printed or installed.
while IFS= read -r args; do
  eval "run $args"
  [ "$RC" -eq 2 ] && pass || fail "usage error '$args': exit $RC"
  [[ "$ERR" == *"usage: korvane-cli scan FIRST LAST"* ]] && pass || fail "usage error '$args': no usage text: $ERR"
  [ -z "$OUT" ] && pass || fail "usage error '$args': printed '$OUT'"
done <<'EOF'

10.0.0.1
10.0.0.1 10.0.0.2 10.0.0.3
10.0.0.1 10.0.0.2 --speed 101
10.0.0.1 10.0.0.2 --speed -1
10.0.0.1 10.0.0.2 --speed fast
10.0.0.1 10.0.0.2 --speed
10.0.0.1 10.0.0.2 --thread-rate 1001
10.0.0.1 10.0.0.2 --filter alive
10.0.0.1 10.0.0.2 --bogus
EOF
[ ! -e "$WORKER" ] && pass || fail "a usage error installed the worker"

# --help (and -h): the usage on standard output, status 0, nothing else done.
for flag in --help -h; do
  run "$flag"
  [ "$RC" -eq 0 ] && pass || fail "$flag: exit $RC"
  [[ "$OUT" == "usage: korvane-cli scan FIRST LAST"*"--stall-report"* ]] && pass || fail "$flag: printed '$OUT'"
  [ -z "$ERR" ] && pass || fail "$flag: stderr '$ERR'"
done
[ ! -e "$WORKER" ] && pass || fail "--help installed the worker"

# Rejected ranges and a range without addresses: status 2 and the exact message.
while IFS='|' read -r first last message; do
  run "$first" "$last"
  [ "$RC" -eq 2 ] && pass || fail "range '$first' '$last': exit $RC (expected 2), stderr: $ERR"
  [ "$ERR" = "korvane-cli scan: $message" ] && pass ||
    fail "range '$first' '$last': stderr '$ERR', expected 'korvane-cli scan: $message'"
  [ -z "$OUT" ] && pass || fail "range '$first' '$last': printed '$OUT'"
done <<'EOF'
host-a|10.0.0.1|host-a  is an invalid IP address  
10.0.0.1|10.0.0|10.0.0  is an invalid IP address  
10.0.0.1|10.0.0.256|10.0.0.256  is an invalid IP address  
10.0.0.0|10.0.128.255|10.0.0.0 to 10.0.128.255 holds 33024 addresses; a scan can take at most 32768.
0.0.0.0|255.255.255.255|0.0.0.0 to 255.255.255.255 holds 4294967296 addresses; a scan can take at most 32768.
192.168.1.250|192.168.2.5|No address in this range: a part of the first address is above the same part of the last
10.1.1.200|10.1.1.100|No address in this range: a part of the first address is above the same part of the last
EOF

# The worker is put into the data folder at start, as the window does.
[ -x "$WORKER" ] && pass || fail "the worker was not installed into $WORKER"

# A worker file that cannot be started (an existing file is never rewritten): the launch
# failure with " ()", status 1, and no result.
rm -f "$WORKER"
printf 'not a program\n' >"$WORKER"
chmod 644 "$WORKER"
run 127.0.0.1 127.0.0.1
[ "$RC" -eq 1 ] && pass || fail "unstartable worker: exit $RC (expected 1), stderr: $ERR"
[[ "$ERR" == *"Cannot start the scan worker $WORKER: Permission denied ()" ]] && pass ||
  fail "unstartable worker: stderr '$ERR'"
[ -z "$OUT" ] && pass || fail "unstartable worker: printed '$OUT'"

# Every run removed its report socket.
left=$(find "$XDG_RUNTIME_DIR/korvane" -mindepth 1 2>/dev/null)
[ -z "$left" ] && pass || fail "report sockets left behind: $left"

echo "cli scan: $PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
