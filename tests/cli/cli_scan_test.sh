#!/usr/bin/env bash
# korvane-cli scan as a user runs it, for everything that probes no address: usage
# errors, rejected ranges, a range without addresses, a worker file that cannot be
# started, planted workers that end, stop or report junk without probing anything, and
# the socket files after a stop by signal. (Real scans run in the namespace lab, scan_lab.sh.)
#
#   cli_scan_test.sh KORVANE_CLI
set -u

CLI=${1:?usage: cli_scan_test.sh KORVANE_CLI}
. "$(dirname "$0")/scan_common.sh"
WORKER="$XDG_RUNTIME_DIR/korvane/Brolvek432.exe"

# Usage errors: status 2, the usage text, nothing printed or installed.
expect_usage_errors <<'EOF'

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

# A RANGE argument that is refused: status 2, the exact message, and nothing installed.
while IFS='|' read -r range message; do
  run "$range"
  [ "$RC" -eq 2 ] && pass || fail "range '$range': exit $RC (expected 2), stderr: $ERR"
  [ "$ERR" = "korvane-cli scan: $message" ] && pass ||
    fail "range '$range': stderr '$ERR', expected 'korvane-cli scan: $message'"
  [ -z "$OUT" ] && pass || fail "range '$range': printed '$OUT'"
done <<'EOF'
10.0.0.0/16|10.0.0.0/16 holds 65534 addresses; a scan can take at most 32768.
0.0.0.0/0|0.0.0.0/0 holds 4294967294 addresses; a scan can take at most 32768.
10.0.0.0/33|"33" is no prefix length (0 to 32)
10.0.0.9-3|the range "10.0.0.9-3" ends below its start (10.0.0.3 < 10.0.0.9)
10.0.0.1-10.0.0.256|"10.0.0.256" is not an IPv4 address
EOF
[ ! -e "$WORKER" ] && pass || fail "a refused RANGE installed the worker"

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

# The worker is put into the runtime folder at start, as the window does; nothing goes
# into the data folder.
[ -x "$WORKER" ] && pass || fail "the worker was not installed into $WORKER"
[ -z "$(ls -A "$XDG_DATA_HOME")" ] && pass || fail "the scan wrote into the data folder: $(ls -A "$XDG_DATA_HOME")"

# The shipped worker, for the planted workers below that pass it other rows.
cp "$WORKER" "$WORK/real-worker"

# A worker file that cannot be started (an existing file is never rewritten): the launch
# failure, without the window's empty " ()", status 1, and no result.
rm -f "$WORKER"
printf 'not a program\n' >"$WORKER"
chmod 644 "$WORKER"
run 127.0.0.1 127.0.0.1
[ "$RC" -eq 1 ] && pass || fail "unstartable worker: exit $RC (expected 1), stderr: $ERR"
[[ "$ERR" == *"Cannot start the scan worker $WORKER: Permission denied" && "$ERR" != *"()"* ]] && pass ||
  fail "unstartable worker: stderr '$ERR'"
[ -z "$OUT" ] && pass || fail "unstartable worker: printed '$OUT'"

# plant SCRIPT: the worker file becomes a shell script (its one argument in "$1").
plant() {
  rm -f "$WORKER"
  printf '#!/bin/sh\n%s\n' "$1" >"$WORKER"
  chmod 700 "$WORKER"
}

# Workers that end without reporting (status 1, killed) cannot hang the scan: the row is
# closed as Lost a second after the end, the result printed, status 0.
while IFS= read -r script; do
  plant "$script"
  started=$SECONDS
  run 127.0.0.1 127.0.0.1
  [ "$RC" -eq 0 ] && pass || fail "lost worker '$script': exit $RC, stderr: $ERR"
  [ "$OUT" = "$(printf 'No,IP,Ping,Host Name,MAC Address,TTL\n1,127.0.0.1,Lost,,,')" ] && pass ||
    fail "lost worker '$script': printed '$OUT'"
  [[ "$ERR" == *"1 row marked Lost"* ]] && pass || fail "lost worker '$script': stderr '$ERR'"
  [[ "$ERR" != *"worker trouble"* ]] && pass || fail "a worker's stderr reached the terminal: $ERR"
  [ $((SECONDS - started)) -le 10 ] && pass || fail "lost worker '$script': took $((SECONDS - started)) s"
done <<'EOF'
exit 1
kill -9 $$
echo "worker trouble" >&2; exit 1
EOF

# A worker that stops and never ends: its row is closed once a worker's life (30 s) is
# over, and the scan completes then.
plant "echo \$\$ >'$WORK/stopped'; kill -STOP \$\$"
started=$SECONDS
run 127.0.0.1 127.0.0.1
took=$((SECONDS - started))
[ -s "$WORK/stopped" ] && kill -9 "$(cat "$WORK/stopped")" 2>/dev/null
[ "$RC" -eq 0 ] && pass || fail "stopped worker: exit $RC, stderr: $ERR"
[[ "$OUT" == *"1,127.0.0.1,Lost,,,"* ]] && pass || fail "stopped worker: printed '$OUT'"
[ "$took" -ge 29 ] && [ "$took" -le 40 ] && pass || fail "stopped worker: completed after $took s"

# Reports for rows that are not in the table, and repeats, do not count: the worker
# (address 0.0.0.0 sends nothing, so each slot reports Dead) reports rows 5 and 9 of a
# one-address scan before its own row 0.
plant "exec '$WORK/real-worker' \"\${1%%,*},0.0.0.0,5,0.0.0.0,9,0.0.0.0,0,0\""
run 127.0.0.1 127.0.0.1
[ "$RC" -eq 0 ] && pass || fail "junk reports: exit $RC, stderr: $ERR"
[[ "$OUT" == *"1,127.0.0.1,Dead,,,"* ]] && pass || fail "junk reports: printed '$OUT'"
[[ "$ERR" == *"2 reports ignored"* ]] && pass || fail "junk reports: stderr '$ERR'"

# SIGTERM (143) and SIGINT twice (130) during a scan: the report socket file is removed.
plant "sleep 5"
for sig in TERM INT; do
  timeout 60 "$CLI" scan 127.0.0.1 127.0.0.3 >"$WORK/out" 2>"$WORK/err" &
  pid=$!
  for _ in $(seq 50); do [ -n "$(find "$XDG_RUNTIME_DIR/korvane" -name 'report-*' 2>/dev/null)" ] && break; sleep 0.1; done
  kill -"$sig" "$pid"
  if [ "$sig" = INT ]; then sleep 0.3; kill -INT "$pid" 2>/dev/null; fi
  wait "$pid"
  RC=$?
  expected=143
  [ "$sig" = INT ] && expected=130
  [ "$RC" -eq "$expected" ] && pass || fail "SIG$sig: exit $RC (expected $expected)"
  left=$(find "$XDG_RUNTIME_DIR/korvane" -name 'report-*' 2>/dev/null)
  [ -z "$left" ] && pass || fail "SIG$sig left report sockets behind: $left"
done

# A socket file that a killed receiver left behind is cleaned at the next start.
"$CLI" report-listen 4242 >/dev/null 2>&1 &
pid=$!
for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/korvane/report-4242" ] && break; sleep 0.1; done
kill -9 "$pid"
wait "$pid" 2>/dev/null
[ -S "$XDG_RUNTIME_DIR/korvane/report-4242" ] && pass || fail "report-listen made no socket to leave behind"
plant "exit 0"
run 10.0.0.1 10.0.0.1
[ ! -e "$XDG_RUNTIME_DIR/korvane/report-4242" ] && pass || fail "a stale report socket was not cleaned at start"

# A RANGE runs continuously across parts, and a CIDR block leaves out its network and
# broadcast addresses. The planted worker only notes its command line (nothing is probed)
# and ends without reporting, so each row comes back Lost.
while IFS='|' read -r range addresses; do
  plant "echo \"\$1\" >>'$WORK/launched'; exit 1"
  rm -f "$WORK/launched"
  run "$range"
  [ "$RC" -eq 0 ] && pass || fail "range '$range': exit $RC, stderr: $ERR"
  expected="No,IP,Ping,Host Name,MAC Address,TTL"
  n=0
  for a in $addresses; do n=$((n + 1)); expected+=$'\n'"$n,$a,Lost,,,"; done
  [ "$OUT" = "$expected" ] && pass || fail "range '$range': printed '$OUT', expected '$expected'"
  handed=$(cut -d, -f2 "$WORK/launched" 2>/dev/null | sort | tr '\n' ' ')
  want=$(tr ' ' '\n' <<<"$addresses" | sort | tr '\n' ' ')
  [ "$handed" = "$want" ] && pass || fail "range '$range': workers got '$handed', expected '$want'"
done <<'EOF'
10.77.1.254-10.77.2.1|10.77.1.254 10.77.1.255 10.77.2.0 10.77.2.1
10.77.1.8/30|10.77.1.9 10.77.1.10
10.77.1.8/31|10.77.1.8 10.77.1.9
 10.77.1.5 - 6 |10.77.1.5 10.77.1.6
EOF

# --json: one object per row, then the summary; nothing else on standard output. Rows
# without a report are neither alive nor dead (the planted worker ends without one).
json_check=$(dirname "$0")/scan_json_check.py
plant "exit 1"
run 10.77.1.255-10.77.2.0 --json
[ "$RC" -eq 0 ] && pass || fail "json lost rows: exit $RC, stderr: $ERR"
problems=$(python3 "$json_check" lost 10.77.1.255 10.77.2.0 <<<"$OUT" 2>&1) && pass ||
  fail "json lost rows: $problems; printed '$OUT'"

# A real scan of loopback addresses (they all answer), with the shipped worker.
rm -f "$WORKER"
cp "$WORK/real-worker" "$WORKER"
chmod 700 "$WORKER"
run 127.0.0.1-127.0.0.3 --json --speed 100
[ "$RC" -eq 0 ] && pass || fail "json loopback scan: exit $RC, stderr: $ERR"
problems=$(python3 "$json_check" alive 127.0.0.1 127.0.0.2 127.0.0.3 <<<"$OUT" 2>&1) && pass ||
  fail "json loopback scan: $problems; printed '$OUT'"
# Another user's report directory (made there first) does not stop the scan: korvane-cli
# makes a private one and tells its workers through their environment. The worker goes
# to the cache folder then, since the runtime folder's korvane is not ours either; the
# private directory is removed at the end, and the other user's is left as it was.
if [ "$(id -u)" -eq 0 ]; then
  mkdir -m 700 "$WORK/runtime2" "$WORK/runtime2/korvane" && chown 65534:65534 "$WORK/runtime2/korvane"
  before=$(ls -d /tmp/korvane-0-* 2>/dev/null)
  XDG_RUNTIME_DIR=$WORK/runtime2 XDG_CACHE_HOME=$WORK/cache run 127.0.0.1-127.0.0.3 --json --speed 100
  [ "$RC" -eq 0 ] && pass || fail "another user's report directory: exit $RC, stderr: $ERR"
  problems=$(python3 "$json_check" alive 127.0.0.1 127.0.0.2 127.0.0.3 <<<"$OUT" 2>&1) && pass ||
    fail "another user's report directory: $problems; printed '$OUT'"
  [ -x "$WORK/cache/korvane/Brolvek432.exe" ] && pass || fail "the worker is not in the cache folder"
  [ "$(stat -c %u:%a "$WORK/runtime2/korvane")" = "65534:700" ] && [ -z "$(ls -A "$WORK/runtime2/korvane")" ] &&
    pass || fail "the other user's report directory was touched"
  [ "$(ls -d /tmp/korvane-0-* 2>/dev/null)" = "$before" ] && pass || fail "a private report directory was left"
else
  echo "note: another user's report directory needs root (chown); not run"
fi
# With a filter, only the kept rows are printed; the summary still counts the whole scan.
run 127.0.0.1 127.0.0.2 --json --speed 100 --filter inactive
[ "$RC" -eq 0 ] && pass || fail "json filtered scan: exit $RC, stderr: $ERR"
[[ "$OUT" == '{"type":"summary","total":2,"alive":2,"dead":0,"lost":0,"elapsed_s":'* && "$OUT" != *$'\n'* ]] && pass ||
  fail "json filtered scan: printed '$OUT'"

# --vendor: a Vendor column from the registries in $KORVANE_IEEE_DATA (quoted when it
# holds a comma); --json names the same vendors; the text export keeps its six columns.
# The planted worker reports a MAC for each of its addresses without probing anything.
mkdir -p "$WORK/ieee"
printf 'Registry,Assignment,Organization Name,Organization Address\r\nMA-L,001122,"Fake Vendor, Inc","1 Road, Town"\r\n' >"$WORK/ieee/oui.csv"
cat >"$WORK/report.py" <<'PY'
import os, socket, struct, sys
fields = sys.argv[1].split(",")
macs = {"10.77.1.1": "00-11-22-33-44-55", "10.77.1.2": "02-00-00-00-00-01", "10.77.1.3": ""}
path = os.path.join(os.environ["XDG_RUNTIME_DIR"], "korvane", "report-" + fields[0])
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
for address, row in zip(fields[1:-1:2], fields[2:-1:2]):
    if address:
        text = f"{row},1,64,,{macs[address]}".encode() + b"\0"
        s.sendto(struct.pack("<II", 3, len(text)) + text, path)
PY
plant "exec python3 '$WORK/report.py' \"\$1\""
export KORVANE_IEEE_DATA=$WORK/ieee
run 10.77.1.1-3 --vendor --csv "$WORK/vendor.csv"
[ "$RC" -eq 0 ] && pass || fail "--vendor: exit $RC, stderr: $ERR"
expected='No,IP,Ping,Host Name,MAC Address,TTL,Vendor
1,10.77.1.1,1,,00-11-22-33-44-55,64,"Fake Vendor, Inc"
2,10.77.1.2,1,,02-00-00-00-00-01,64,(locally administered)
3,10.77.1.3,1,,,64,'
[ "$OUT" = "$expected" ] && pass || fail "--vendor: printed '$OUT', expected '$expected'"
[ "$(head -n 1 "$WORK/vendor.csv" 2>/dev/null | tr -d '\r')" = "No,IP,Ping,Host Name,MAC Address,TTL" ] && pass ||
  fail "--vendor changed the text export: $(head -n 2 "$WORK/vendor.csv" 2>&1)"
run 10.77.1.1-3 --json
vendors=$(python3 -c 'import json,sys; print([json.loads(l).get("vendor") for l in sys.stdin][:3])' <<<"$OUT")
[ "$vendors" = "['Fake Vendor, Inc', '(locally administered)', None]" ] && pass || fail "--json vendors: $vendors; printed '$OUT'"
# Without the registries, no vendors (and no failure).
export KORVANE_IEEE_DATA=$WORK/no-such-folder
run 10.77.1.1-2 --vendor
[[ "$RC" -eq 0 && "$OUT" == *$'\n'"1,10.77.1.1,1,,00-11-22-33-44-55,64,"$'\n'* ]] && pass ||
  fail "--vendor without registries: exit $RC, printed '$OUT'"
unset KORVANE_IEEE_DATA

# Names from a hostile network (a Latin-1 byte, ESC and C1 sequences, a formula, a CR, a
# name longer than a report holds, none at all) reach every writer as clean UTF-8: the
# JSON parses, the .xlsx opens in openpyxl with numbers in Ping and TTL, the comma-
# separated text holds no control character and no formula.
cat >"$WORK/report.py" <<'PY'
import os, socket, struct, sys
fields = sys.argv[1].split(",")
names = [b"caf\xe9", b"\x1b[2Jevil", b"=1+1", b"a\rb", b"", b"\xc2\x9b2J", b"-cmd", "\u00e9".encode() * 130]
path = os.path.join(os.environ["XDG_RUNTIME_DIR"], "korvane", "report-" + fields[0])
s = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
for address, row in zip(fields[1:-1:2], fields[2:-1:2]):
    if address:
        text = row.encode() + b",2,64," + names[int(row)] + b",00-11-22-33-44-55\0"
        s.sendto(struct.pack("<II", 3, len(text)) + text, path)
PY
run 10.77.1.1-8 --json --csv "$WORK/hostile.csv" --xlsx "$WORK/hostile.xlsx"
[ "$RC" -eq 0 ] && pass || fail "hostile names: exit $RC, stderr: $ERR"
printf '%s\n' "$OUT" >"$WORK/hostile.json"
if /usr/bin/python3 -c 'import openpyxl' 2>/dev/null; then
  problems=$(/usr/bin/python3 "$(dirname "$0")/hostile_names_check.py" "$WORK/hostile.json" "$WORK/hostile.csv" \
    "$WORK/hostile.xlsx" 2>&1) && pass || fail "hostile names: $problems"
elif [ -n "${KORVANE_REQUIRE_READERS:-}" ]; then
  fail "python3-openpyxl is missing"
fi
run 10.77.1.1-8
[[ "$OUT" != *$'\e'* && "$OUT" != *$'\r'* ]] && pass || fail "hostile names reach the terminal: $(cat -v <<<"$OUT")"

# A result that cannot be written fails the scan, with the reason.
timeout 60 "$CLI" scan 127.0.0.1 127.0.0.2 --speed 100 >/dev/full 2>"$WORK/err"
RC=$?
[[ $RC -eq 1 && "$(tail -n 1 "$WORK/err")" == "korvane-cli: write error: No space left on device" ]] && pass ||
  fail "scan to /dev/full: exit $RC, stderr: $(cat "$WORK/err")"

# The progress line's escape sequences go only to a terminal that takes them: not with
# TERM=dumb, not with --plain (a pseudo-terminal from script(1) stands in for one).
if command -v script >/dev/null; then
  progress() { script -qec "TERM=$1 timeout 60 '$CLI' scan 127.0.0.1 127.0.0.3 --speed 100 $2 >/dev/null" /dev/null; }
  [[ "$(progress xterm "")" == *$'\e[K'* ]] && pass || fail "no progress line on a terminal: $(progress xterm "" | cat -v)"
  [[ "$(progress dumb "")" != *$'\e'* ]] && pass || fail "escape sequences with TERM=dumb: $(progress dumb "" | cat -v)"
  [[ "$(progress xterm --plain)" != *$'\e'* ]] && pass || fail "escape sequences with --plain"
fi

# Every run removed its report socket.
left=$(find "$XDG_RUNTIME_DIR/korvane" -mindepth 1 ! -name "$(basename "$WORKER")" 2>/dev/null)
[ -z "$left" ] && pass || fail "report sockets left behind: $left"

echo "cli scan: $PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
