#!/usr/bin/env bash
# korvane-cli scan --sweep as a user runs it, on loopback only (127.0.0.1-127.0.0.5
# answer there): the comma-separated result, --json with its "reason", --rate and its
# usage errors. Skipped where no ICMP socket can be opened.
#
#   cli_sweep_test.sh KORVANE_CLI
set -u

CLI=${1:?usage: cli_sweep_test.sh KORVANE_CLI}
. "$(dirname "$0")/scan_common.sh"

# Usage errors: status 2, the usage text, nothing printed.
expect_usage_errors <<'LIST'
127.0.0.1 127.0.0.2 --sweep --rate 0
127.0.0.1 127.0.0.2 --sweep --rate 100001
127.0.0.1 127.0.0.2 --sweep --rate fast
127.0.0.1 127.0.0.2 --sweep --rate
127.0.0.1 127.0.0.2 --rate 500
127.0.0.1 127.0.0.2 --sweep=yes
LIST
[[ "$("$CLI" scan --help)" == *"--sweep"*"--rate N"* ]] && pass || fail "--help names --sweep and --rate"

run 127.0.0.1 127.0.0.2 --sweep
if [ "$RC" -eq 1 ] && [[ "$ERR" == *"cannot open"* ]]; then
  echo "SKIP: no ICMP socket here: $ERR"
  exit 0
fi

# The comma-separated result: the header, then a reply line per address, TTL 64.
run 127.0.0.1 127.0.0.5 --sweep --rate 2000
[ "$RC" -eq 0 ] && pass || fail "sweep: exit $RC, stderr: $ERR"
mapfile -t lines <<<"$OUT"
[ "${lines[0]}" = "No,IP,Ping,Host Name,MAC Address,TTL" ] && pass || fail "sweep header: '${lines[0]}'"
[ "${#lines[@]}" -eq 6 ] && pass || fail "sweep: ${#lines[@]} lines: $OUT"
for k in 1 2 3 4 5; do
  [[ "${lines[$k]}" =~ ^$k,127\.0\.0\.$k,[0-9]+,[^,]*,[^,]*,64$ ]] && pass || fail "sweep line $k: '${lines[$k]}'"
done
# No worker was started for it: no report of one, nothing Lost; none was even written
# into its folder, and no report socket was opened.
[[ "$ERR" != *"Lost"* ]] && pass || fail "sweep: $ERR"
[ -z "$(find "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" -type f -o -type s)" ] && pass \
  || fail "sweep left files: $(find "$XDG_DATA_HOME" "$XDG_RUNTIME_DIR" -type f -o -type s)"

# CIDR and --json: a row per address with "reason" last ("echo reply" for a reply), then the summary.
json_check=$(dirname "$0")/scan_json_check.py
run 127.0.0.1-127.0.0.5 --sweep --json
[ "$RC" -eq 0 ] && pass || fail "sweep json: exit $RC, stderr: $ERR"
problems=$(python3 "$json_check" sweep-alive 127.0.0.1 127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5 <<<"$OUT" 2>&1) &&
  pass || fail "sweep json: $problems; printed '$OUT'"
# The worker scan's rows say "reason" too.
run 127.0.0.1 127.0.0.1 --json --speed 100
[[ "$OUT" == *'"reason":"echo reply"}'* ]] && pass || fail "worker scan json without its reason: $OUT"

# Under a comma-decimal locale the JSON keeps its "." (./test makes the locales).
for loc in de_DE.UTF-8 tr_TR.UTF-8; do
  if ! locale -a 2>/dev/null | grep -qix "${loc%.UTF-8}.utf8"; then
    [[ -z ${KORVANE_REQUIRE_READERS:-} ]] || fail "the locale $loc is missing"
    continue
  fi
  OUT=$(LC_ALL=$loc LANG=$loc timeout 60 "$CLI" scan 127.0.0.1-127.0.0.5 --sweep --json 2>/dev/null)
  problems=$(python3 "$json_check" sweep-alive 127.0.0.1 127.0.0.2 127.0.0.3 127.0.0.4 127.0.0.5 <<<"$OUT" 2>&1) &&
    pass || fail "sweep json under $loc: $problems; printed '$OUT'"
done

# Filters read the same table.
run 127.0.0.1 127.0.0.3 --sweep --filter inactive
[ "$RC" -eq 0 ] && [ "$OUT" = "No,IP,Ping,Host Name,MAC Address,TTL" ] && pass ||
  fail "sweep inactive filter: exit $RC, '$OUT'"

echo "cli_sweep_test: $PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
