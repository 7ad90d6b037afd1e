#!/usr/bin/env bash
# korvane-cli as a user runs it: exit codes, usage errors and the exact transcript and
# summary texts. Echoes go to loopback only.
set -u
cli=${1:?path to korvane-cli}
fail=0
check() {  # check NAME EXPECTED ACTUAL
  if [[ "$2" != "$3" ]]; then
    echo "FAIL: $1"; echo "  expected: [$2]"; echo "  actual:   [$3]"; fail=1
  else
    echo "ok: $1"
  fi
}
run() { out=$("$cli" "$@" 2>/tmp/korvane-cli-err.$$); rc=$?; err=$(cat /tmp/korvane-cli-err.$$); }

# Usage errors: status 2 and a usage text on stderr, nothing sent.
for args in "" "ping" "ping 127.0.0.1 -c" "ping 127.0.0.1 -c 0" "ping 127.0.0.1 -c abc" \
            "ping 127.0.0.1 -s 32001" "ping 127.0.0.1 -s -1" "ping 127.0.0.1 -W 0" \
            "ping 127.0.0.1 -i 1.5" "ping 127.0.0.1 --bogus" "ping 127.0.0.1 127.0.0.2" "frobnicate" \
            "ping 127.0.0.1 --log-mode all" "ping 127.0.0.1 --log /tmp/x --log-mode some" \
            "ping 127.0.0.1 --rotate 16,32,64" "ping 127.0.0.1 --rotate 16,32,64,99999" "ping 127.0.0.1 --log"; do
  # shellcheck disable=SC2086
  run $args
  check "usage error status for '$args'" 2 "$rc"
  [[ "$err" == *"usage: korvane-cli ping"* ]] || { echo "FAIL: no usage text for '$args'"; fail=1; }
done

# An unknown option is named as it was typed, dashes and all.
for args in "ping 127.0.0.1 --bogus" "ping 127.0.0.1 --bogus=1" "--bogus" "report-listen 5 -z"; do
  # shellcheck disable=SC2086
  run $args
  opt=${args##* }
  check "unknown option named for '$args'" "unknown option '${opt%%=*}'" "$(grep -o "unknown option '[^']*'" <<<"$err")"
done

# An empty or blank target (an unset variable in a script) is a usage error, not a ping
# of this machine.
for target in "" " " "	"; do
  run ping "$target" -c 1 -i 20
  check "usage error status for target '$target'" 2 "$rc"
  [[ -z "$out" && "$err" == *"TARGET is empty"*"usage: korvane-cli ping"* ]] || { echo "FAIL: empty target '$target': $err"; fail=1; }
done

# Help and version: standard output, nothing on stderr, status 0.
for args in "--help" "-h" "ping --help" "ping -h" "ping 127.0.0.1 --help" "report-listen --help" "report-listen -h"; do
  # shellcheck disable=SC2086
  run $args
  check "help status for '$args'" 0 "$rc"
  check "help stderr for '$args'" "" "$err"
done
run --help
[[ "$out" == "usage: korvane-cli ping TARGET"* && "$out" == *"korvane-cli scan FIRST LAST"* ]] || { echo "FAIL: --help text: $out"; fail=1; }
run ping --help
[[ "$out" == "usage: korvane-cli ping TARGET"* && "$out" == *"--rotate A,B,C,D"* ]] || { echo "FAIL: ping --help text: $out"; fail=1; }
[[ "$out" == *"--json "*"-q, --quiet "*"rtt min/avg/max/mdev"* ]] || { echo "FAIL: ping --help lacks --json / -q: $out"; fail=1; }
run report-listen --help
check "report-listen --help text" "usage: korvane-cli report-listen HANDLE   (HANDLE: 1 to 2147483647)" "$out"
version=$(sed -n 's/^project([^)]* VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")
for flag in --version -V; do
  run $flag
  check "$flag status" 0 "$rc"
  check "$flag text" "korvane-cli $version" "$out"
  check "$flag stderr" "" "$err"
done
run
[[ -z "$out" && "$err" == "usage: korvane-cli ping"* ]] || { echo "FAIL: no arguments: usage belongs on stderr only"; fail=1; }

# A text that is written like an address but is none: no echo is sent, every line
# says so, and no reply means status 1.
run ping 1.2.3.300 -c 2 -i 50
check "bad address status" 1 "$rc"
expected=$(printf '%s\n' " " "    Pinging  1.2.3.300  with 32 bytes of data:" "      .")
check "bad address header" "$expected" "$(head -n 3 <<<"$out")"
lines=$(sed -n '4,5p' <<<"$out" | sed -E 's/^( *[0-9]+\.   )[0-9]{2}\/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}/\1STAMP/')
check "bad address lines" "$(printf '%s\n' "    1.   STAMP  inet_addr: bad IP format" "    2.   STAMP  inet_addr: bad IP format")" "$lines"
check "bad address summary loss" "Loss Rate:   100.00 %" "$(grep '^Loss Rate' <<<"$out")"
check "bad address min time" "Min Time:   9999 ms" "$(grep '^Min Time' <<<"$out")"
check "no rtt line without a reply" 0 "$(grep -c '^rtt' <<<"$out")"
bad_address_out=$out

# --metrics: the Prometheus text file, written before the first echo and after each.
metrics_dir=$(mktemp -d)
metrics_py=/usr/bin/python3  # Debian's, with its prometheus_client
check_metrics() {  # check_metrics NAME FILE [EXPECTATION...]: the parser's and promtool's (if here) verdict
  local name=$1 file=$2
  shift 2
  if "$metrics_py" -c 'import prometheus_client' 2>/dev/null; then
    "$metrics_py" "$(dirname "$0")/metrics_check.py" "$file" "$@" || { echo "FAIL: metrics of $name"; fail=1; }
  elif [[ -n ${KORVANE_REQUIRE_READERS:-} ]]; then
    echo "FAIL: python3-prometheus-client is missing"; fail=1
  fi
  command -v promtool >/dev/null || return 0
  promtool check metrics <"$file" >/dev/null 2>&1 || { echo "FAIL: promtool on $name"; promtool check metrics <"$file"; fail=1; }
}
run ping 1.2.3.300 -c 2 -i 20 --metrics "$metrics_dir/bad.prom"
check "metrics failure status" 1 "$rc"
check_metrics "failed echoes" "$metrics_dir/bad.prom" up=0 sent=2 count=0 last=absent
check "metrics families" 10 "$(grep -cE '^# (HELP|TYPE) korvane_(target_up|ping_(sent_total|rtt_seconds|last_rtt_seconds|last_ttl)) ' "$metrics_dir/bad.prom")"
run ping 1.2.3.300 -c 1 --metrics /nonexistent-folder/x/m.prom
check "unwritable metrics status" 1 "$rc"
check "unwritable metrics sends nothing" "" "$out"
[[ "$err" == *"/nonexistent-folder/x/m.prom"* ]] || { echo "FAIL: no message for an unwritable metrics file: $err"; fail=1; }

# -q: the same header and summary, no echo lines.
run ping 1.2.3.300 -c 2 -i 50 -q
check "quiet status" 1 "$rc"
check "quiet output" "$(sed '4,5d' <<<"$bad_address_out")" "$out"

# --json: one object per echo, then the summary; nothing else on standard output.
json_check=$(dirname "$0")/ping_json_check.py
if command -v python3 >/dev/null; then
  run ping 1.2.3.300 -c 2 -i 20 --json
  check "json failure status" 1 "$rc"
  problems=$(python3 "$json_check" 2 1.2.3.300 32 failed -1 "inet_addr: bad IP format" <<<"$out" 2>&1) ||
    { echo "FAIL: json of failed echoes: $problems"; echo "$out"; fail=1; }
  run ping 1.2.3.300 -c 2 -i 20 --json -q
  check "json quiet prints the summary only" 1 "$(wc -l <<<"$out")"
  [[ "$out" == '{"type":"summary",'* ]] || { echo "FAIL: json quiet: $out"; fail=1; }
else
  echo "SKIP: json checks (no python3)"
fi

# The log: the lines the mode lets through, CR LF, leading spaces removed, the padding to
# 100 characters kept, then the closing block; a second session appends.
log=$(mktemp -d)/ping.txt
"$cli" ping 1.2.3.300 -c 2 -i 20 --log "$log" --log-mode successes >/dev/null 2>&1
"$cli" ping 1.2.3.300 -c 1 -i 20 --log "$log" --log-mode timeouts >/dev/null 2>&1
check "log line count" $((2 + 16 + 16)) "$(grep -c $'\r$' "$log")"
check "log total lines" $((2 + 16 + 16)) "$(wc -l <"$log")"
first=$(head -n 1 "$log" | tr -d '\r')
check "log line length" 96 "${#first}"
[[ "$first" =~ ^1\.\ \ \ [0-9/]{5}\ [0-9:]{8}\ \ inet_addr:\ bad\ IP\ format\ +$ ]] || { echo "FAIL: log line [$first]"; fail=1; }
check "log closing dashes" "--------------------------------------------------------------" "$(sed -n 3p "$log" | tr -d '\r')"
check "log second session has no lines" "--------------------------------------------------------------" "$(sed -n 19p "$log" | tr -d '\r')"
check "log ends with three blank lines" "$(printf ' \n \n ')" "$(tail -n 3 "$log" | tr -d '\r')"
rm -rf "$(dirname "$log")"
run ping 1.2.3.300 -c 1 --log /nonexistent-folder/x/log.txt
check "unwritable log status" 1 "$rc"
[[ "$err" == *"/nonexistent-folder/x/log.txt"* ]] || { echo "FAIL: no message for an unwritable log: $err"; fail=1; }

# Loopback: three replies, exact texts, status 0.
run ping 127.0.0.1 -c 3 -i 100 -s 0
if [[ "$err" == *"cannot open an ICMP socket"* ]]; then
  echo "SKIP: loopback echo (no ICMP permission here: $err)"
else
  check "loopback status" 0 "$rc"
  check "loopback header" "    Pinging  127.0.0.1  with 0 bytes of data:" "$(sed -n 2p <<<"$out")"
  n=$(grep -cE '^    [1-3]\.   [0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}  127\.0\.0\.1  time(<1|=[0-9]+)ms  TTL=64$' <<<"$out")
  check "loopback reply lines" 3 "$n"
  summary=$(sed -n '7,$p' <<<"$out")
  expected=$(printf '%s\n' "--------------------------------------------------------------" "Host:" \
    "IP:   127.0.0.1" "" "Sent:   3" "Received:   3" "Lost:   0" "Loss Rate:   0.00 %" "")
  check "loopback summary head" "$expected" "$(head -n 9 <<<"$summary")"
  [[ "$(sed -n 10p <<<"$summary")" =~ ^Min\ Time:\ \ \ [0-9]+\ ms$ ]] || { echo "FAIL: min time line"; fail=1; }
  check "loopback avg ttl" "Avg TTL:   64" "$(tail -n 2 <<<"$summary" | head -n 1)"
  check "loopback line count" 20 "$(wc -l <<<"$out")"
  # The microsecond figures last, as ping(8) ends; min <= avg <= max.
  rtt=$(tail -n 1 <<<"$out")
  if [[ "$rtt" =~ ^rtt\ min/avg/max/mdev\ =\ ([0-9]+\.[0-9]{3})/([0-9]+\.[0-9]{3})/([0-9]+\.[0-9]{3})/([0-9]+\.[0-9]{3})\ ms$ ]]; then
    awk -v a="${BASH_REMATCH[1]}" -v b="${BASH_REMATCH[2]}" -v c="${BASH_REMATCH[3]}" \
      'BEGIN { exit !(a <= b && b <= c) }' || { echo "FAIL: rtt figures out of order: $rtt"; fail=1; }
  else
    echo "FAIL: rtt line [$rtt]"; fail=1
  fi
  loopback_out=$out

  # -q: header, summary and the rtt line; no echo lines.
  run ping 127.0.0.1 -c 3 -i 50 -s 0 -q
  check "loopback quiet status" 0 "$rc"
  check "loopback quiet line count" 17 "$(wc -l <<<"$out")"
  check "loopback quiet header" "$(head -n 3 <<<"$loopback_out")" "$(head -n 3 <<<"$out")"
  check "loopback quiet summary" "$(sed -n '7,15p' <<<"$loopback_out")" "$(sed -n '4,12p' <<<"$out")"
  [[ "$(tail -n 1 <<<"$out")" == "rtt min/avg/max/mdev = "* ]] || { echo "FAIL: quiet rtt line"; fail=1; }

  # --metrics with replies: rewritten after every echo (the count seen while it runs).
  "$cli" ping 127.0.0.1 -c 4 -i 300 --metrics "$metrics_dir/m.prom" >/dev/null 2>&1 &
  pid=$!
  seen=""
  for _ in $(seq 100); do
    sent=$(sed -n 's/^korvane_ping_sent_total{target="127.0.0.1"} //p' "$metrics_dir/m.prom" 2>/dev/null)
    [[ -n "$sent" && "$seen" != *"$sent"* ]] && seen+="$sent"
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  wait "$pid"; rc=$?
  check "metrics loopback status" 0 "$rc"
  [[ "$seen" == *1*2*3* ]] || { echo "FAIL: metrics not rewritten per echo (saw $seen)"; fail=1; }
  check_metrics "replies" "$metrics_dir/m.prom" up=1 sent=4 count=4 last=present
  [[ "$(grep '^korvane_ping_last_rtt_seconds{' "$metrics_dir/m.prom")" =~ ^korvane_ping_last_rtt_seconds\{target=\"127\.0\.0\.1\"\}\ 0\.[0-9]{6}$ ]] ||
    { echo "FAIL: metrics last rtt: $(cat "$metrics_dir/m.prom")"; fail=1; }
  check "metrics leaves no temporary file" "m.prom" "$(ls "$metrics_dir" | grep -v bad.prom)"

  # --json with replies, field by field.
  if command -v python3 >/dev/null; then
    run ping 127.0.0.1 -c 5 -i 50 -s 24 --json
    check "json loopback status" 0 "$rc"
    problems=$(python3 "$json_check" 5 127.0.0.1 24 reply <<<"$out" 2>&1) ||
      { echo "FAIL: json of replies: $problems"; echo "$out"; fail=1; }
  fi

  # Under a comma-decimal locale the outputs for machines keep their "." (./test makes
  # the locales; without them this part is skipped, unless the readers are required).
  for loc in de_DE.UTF-8 tr_TR.UTF-8; do
    if ! locale -a 2>/dev/null | grep -qix "${loc%.UTF-8}.utf8"; then
      [[ -n ${KORVANE_REQUIRE_READERS:-} ]] && { echo "FAIL: the locale $loc is missing"; fail=1; }
      continue
    fi
    out=$(LC_ALL=$loc LANG=$loc "$cli" ping 127.0.0.1 -c 3 -i 50 --json --metrics "$metrics_dir/$loc.prom" 2>/dev/null)
    check "json under $loc status" 0 "$?"
    problems=$(python3 "$json_check" 3 127.0.0.1 32 reply <<<"$out" 2>&1) ||
      { echo "FAIL: json under $loc: $problems"; echo "$out"; fail=1; }
    check_metrics "$loc" "$metrics_dir/$loc.prom" up=1 sent=3 count=3 last=present
    out=$(LC_ALL=$loc LANG=$loc "$cli" ping 127.0.0.1 -c 2 -i 50 2>/dev/null)
    [[ "$(tail -n 1 <<<"$out")" =~ ^rtt\ min/avg/max/mdev\ =\ [0-9]+\.[0-9]{3}/[0-9]+\.[0-9]{3}/ ]] ||
      { echo "FAIL: rtt line under $loc: $(tail -n 1 <<<"$out")"; fail=1; }
  done

  # Rotating payloads: four echoes each, a blank line and a size header between.
  run ping 127.0.0.1 -c 6 -i 50 --rotate 16,32,64,1024
  check "rotation header" "    Pinging  127.0.0.1  with 16 bytes of data:" "$(sed -n 2p <<<"$out")"
  check "rotation step" "$(printf '%s\n' "    " "           Pinging  with -- 32 bytes :")" "$(sed -n '8,9p' <<<"$out")"
  [[ "$(sed -n 10p <<<"$out")" == "    5."* ]] || { echo "FAIL: echo 5 after the rotation step"; fail=1; }

  # SIGINT acts like Stop: the summary still comes, and the status is 130 as for any
  # program SIGINT ended (143 for SIGTERM).
  # The signal goes once the first echo is printed: before the handler is in place a
  # background job ignores SIGINT, and a slow start must not lose it.
  for sig in INT TERM; do
    "$cli" ping 127.0.0.1 -i 100 >/tmp/korvane-cli-int.$$ 2>&1 &
    pid=$!
    for _ in $(seq 300); do grep -q '^    1\.' /tmp/korvane-cli-int.$$ && break; sleep 0.1; done
    kill -"$sig" "$pid"
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$pid" 2>/dev/null && { echo "FAIL: still running 10 s after SIG$sig"; kill -KILL "$pid"; fail=1; }
    wait "$pid"; rc=$?
    check "SIG$sig status" "$([ "$sig" = INT ] && echo 130 || echo 143)" "$rc"
    grep -q '^Sent:   [1-9]' /tmp/korvane-cli-int.$$ || { echo "FAIL: no summary after SIG$sig"; cat /tmp/korvane-cli-int.$$; fail=1; }
  done
  rm -f /tmp/korvane-cli-int.$$
fi
# IPv6: text with a colon is an IPv6 address, never read by the dotted rules; -4 and -6
# choose the family. The texts are the IPv4 ones with the IPv6 address in its place.
for args in "::1 -4 -c 1" "127.0.0.1 -6 -c 1" "1::2::3 -c 1" "::ffff:127.0.0.1 -c 1" "fe80::1%nosuchif0 -c 1"; do
  # shellcheck disable=SC2086
  run ping $args
  check "'ping $args' status" 1 "$rc"
  check "'ping $args' says unknown host" "  Unknow  host  ${args%% *} ." "$(tail -n 1 <<<"$out")"
done
run ping 127.0.0.1 -4 -6
check "-4 with -6 is a usage error" 2 "$rc"
if [[ "$(cat /proc/sys/net/ipv6/conf/lo/disable_ipv6 2>/dev/null)" != 0 ]]; then
  echo "SKIP: IPv6 echo to ::1 (IPv6 is off on the loopback here)"
else
  run ping ::1 -c 2 -i 100
  if [[ "$err" == *"cannot open"* ]]; then
    echo "SKIP: IPv6 echo to ::1 (no ICMP permission here: $err)"
  else
    hops=$(cat /proc/sys/net/ipv6/conf/lo/hop_limit)
    check "::1 status" 0 "$rc"
    check "::1 header" "    Pinging  ::1  with 32 bytes of data:" "$(sed -n 2p <<<"$out")"
    n=$(grep -cE "^    [12]\.   [0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}  ::1  time(<1|=[0-9]+)ms  TTL=$hops\$" <<<"$out")
    check "::1 reply lines (the hop limit as TTL)" 2 "$n"
    check "::1 summary address" "IP:   ::1" "$(grep '^IP:' <<<"$out")"
    run ping ::1 -6 -c 1 --json
    check "::1 json status" 0 "$rc"
    OUT=$out python3 - "$hops" <<'PYEOF2' || { echo "FAIL: ::1 json: $out"; fail=1; }
import json, os, sys
rows = [json.loads(line) for line in os.environ["OUT"].splitlines()]
echo, summary = rows[0], rows[-1]
ok = (echo["address"] == "::1" and echo["target"] == "::1" and echo["ttl"] == int(sys.argv[1])
      and echo["status"] == 0 and summary["received"] == 1)
sys.exit(0 if ok else 1)
PYEOF2
  fi
fi

# A write that fails (a full disk, a closed standard output) is told and fails the
# command, whatever else went well.
for what in "--version" "ping --help" "ping 127.0.0.1 -c 1 -i 50"; do
  # shellcheck disable=SC2086
  "$cli" $what >/dev/full 2>/tmp/korvane-cli-err.$$; rc=$?
  check "'$what' to /dev/full status" 1 "$rc"
  check "'$what' to /dev/full message" "korvane-cli: write error: No space left on device" "$(tail -n 1 /tmp/korvane-cli-err.$$)"
  # shellcheck disable=SC2086
  "$cli" $what >&- 2>/tmp/korvane-cli-err.$$; rc=$?
  check "'$what' to a closed output status" 1 "$rc"
  check "'$what' to a closed output message" "korvane-cli: write error: Bad file descriptor" "$(tail -n 1 /tmp/korvane-cli-err.$$)"
done
rm -rf "$metrics_dir"
rm -f /tmp/korvane-cli-err.$$
exit $fail
