#!/usr/bin/env bash
# korvane-cli report-listen with real workers, without network or privileges: a worker
# given the address 0.0.0.0 sends no echo and reports the row as "Dead".
#
#   report_listen_test.sh KORVANE_CLI WORKER
set -u
CLI=${1:?usage: report_listen_test.sh KORVANE_CLI WORKER}
WORKER=${2:?usage}

WORK=$(mktemp -d)
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
LISTENERS=()
cleanup() {
  local pid
  for pid in "${LISTENERS[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT

fail=0
check() {  # check WHAT EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then return 0; fi
  echo "FAIL: $1: expected '$2', got '$3'"
  fail=1
}

# Usage errors: status 2 and the usage text, no socket.
for args in "" "0" "abc" "2147483648" "-5" "+7" "1 2"; do
  # shellcheck disable=SC2086
  err=$(timeout 10 "$CLI" report-listen $args 2>&1 >/dev/null)
  check "exit status of report-listen '$args'" 2 $?
  [[ "$err" == *"usage: korvane-cli report-listen HANDLE"* ]] || { echo "FAIL: no usage text for '$args'"; fail=1; }
done
[ -z "$(ls -A "$XDG_RUNTIME_DIR")" ] || { echo "FAIL: a usage error left files: $(ls -R "$XDG_RUNTIME_DIR")"; fail=1; }

socket=$XDG_RUNTIME_DIR/korvane/report-4242
timeout 60 "$CLI" report-listen 4242 >"$WORK/out" 2>"$WORK/err" &
listener=$!
LISTENERS+=($listener)
for _ in $(seq 200); do [ -S "$socket" ] && break; sleep 0.05; done
[ -S "$socket" ] || { echo "FAIL: report-listen did not bind $socket: $(cat "$WORK/err")"; exit 1; }
check "report directory mode" 700 "$(stat -c %a "$XDG_RUNTIME_DIR/korvane")"

# A second listener for the same handle must not take it over.
timeout 10 "$CLI" report-listen 4242 >/dev/null 2>"$WORK/err2"
check "second listener on a handle in use" 1 $?
[ -S "$socket" ] || { echo "FAIL: the second listener removed the first one's socket"; fail=1; }

# One worker with three slots, and one copy's command line: four reports in order.
timeout 30 "$WORKER" "4242,0.0.0.0,5,0.0.0.0,6,0.0.0.0,7,0"
check "worker exit status" 0 $?
timeout 30 "$WORKER" "4242,0.0.0.0,8,,,,,A(7)"
check "worker (copy's command line) exit status" 0 $?
for _ in $(seq 200); do [ "$(wc -l <"$WORK/out")" -ge 4 ] && break; sleep 0.05; done
kill -INT "$listener"
wait "$listener"
check "report-listen exit status after SIGINT" 0 $?
check "printed reports" "5,Dead|6,Dead|7,Dead|8,Dead|" "$(tr '\n' '|' <"$WORK/out")"
[ -e "$socket" ] && { echo "FAIL: report-listen left its socket behind"; fail=1; }

# Without a receiver the worker fails, says why and exits 1.
timeout 30 "$WORKER" "4242,0.0.0.0,9,,,,,0" 2>"$WORK/werr"
check "worker without a receiver" 1 $?
grep -q "report-4242" "$WORK/werr" || { echo "FAIL: no reason given: $(cat "$WORK/werr")"; fail=1; }
timeout 30 "$WORKER" "4242,0.0.0.0,9" 2>"$WORK/werr"
check "worker with three fields" 1 $?

[ "$fail" -eq 0 ] && echo "report-listen: all checks passed"
exit "$fail"
