#!/usr/bin/env bash
# Namespace lab for the scan worker: real echoes, names and NetBIOS node status in a
# private network, reports to receivers outside it (the report socket is a file path,
# so it reaches across network namespaces).
#
#   worker_lab.sh WORKER REPORT_SINK UDP_RESPONDER [KORVANE_CLI]
#
#   client C 192.0.2.1 ── veth ── host H: 192.0.2.2 kv-named  (NetBIOS responder)
#                                         192.0.2.3 no name
#                                         192.0.2.4 no hosts entry: its reverse lookup
#                                                   goes to a DNS fixture that holds it
#                                         192.0.2.5-7 never answer (echo dropped by nft)
# C's own loopback carries the DNS fixture. Needs root; exits 77 (skipped) without.
set -u

WORKER=${1:?usage: worker_lab.sh WORKER REPORT_SINK UDP_RESPONDER [KORVANE_CLI]}
SINK=${2:?usage}
RESPONDER=${3:?usage}
CLI=${4:-}

. "$(dirname "$0")/../lab_common.sh"
lab_require worker "ip nft timeout" "iproute2, nftables, coreutils"

C=kwc$$ H=kwh$$
MAC=02-4B-56-00-13-7A
WORK=$(mktemp -d)
export XDG_RUNTIME_DIR=$WORK/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_RUNTIME_DIR/korvane"
BACKGROUND=()

cleanup() {
  local pid
  for pid in "${BACKGROUND[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  ip netns del "$C" 2>/dev/null
  ip netns del "$H" 2>/dev/null
  rm -rf "$WORK"
  lab_names_cleanup "$C"
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

setup() {
  lab_namespaces "$C" "$H" || return 1
  ip -n "$C" link add c-h type veth peer name h-c netns "$H" || return 1
  ip -n "$C" addr add 192.0.2.1/24 dev c-h || return 1
  local a
  for a in 2 3 4 5 6 7; do ip -n "$H" addr add 192.0.2.$a/24 dev h-c || return 1; done
  ip -n "$C" link set c-h up && ip -n "$H" link set h-c up || return 1
  ip netns exec "$H" sysctl -qw net.ipv4.ip_default_ttl=64 || return 1
  ip netns exec "$H" nft -f - <<'EOF' || return 1
table ip lab {
  chain input {
    type filter hook input priority 0;
    ip daddr 192.0.2.5-192.0.2.7 icmp type echo-request drop
  }
}
EOF
  # Counts the NetBIOS queries that leave C.
  ip netns exec "$C" nft -f - <<'EOF' || return 1
table ip count {
  counter netbios { }
  chain output {
    type filter hook output priority 0;
    udp dport 137 counter name netbios
  }
}
EOF
  # One attempt with a long wait: the held lookup stays held while the test looks.
  printf '127.0.0.1 localhost\n192.0.2.2 kv-named\n' | lab_names "$C" "options timeout:20 attempts:1"
}

netbios_queries() {
  ip netns exec "$C" nft list counter ip count netbios | sed -n 's/.*packets \([0-9]*\).*/\1/p'
}

# Starts a sink for HANDLE expecting COUNT reports; its output goes to $WORK/sink-HANDLE.
start_sink() {
  local handle=$1 count=$2 path="$XDG_RUNTIME_DIR/korvane/report-$1"
  "$SINK" "$path" 40 "$count" >"$WORK/sink-$handle" 2>&1 &
  BACKGROUND+=($!)
  SINK_PID=$!
  local i
  for i in $(seq 100); do [ -S "$path" ] && return 0; sleep 0.05; done
  fail "the report sink for $handle did not start"
}

# Runs the worker in C in the foreground (bounded), keeping stderr and the exit status.
run_worker() {
  timeout 60 ip netns exec "$C" "$WORKER" "$@" 2>"$WORK/worker-err"
}

# Field of a sink line: the pid, or the text.
pid_of() { sed -n 's/^pid=\([0-9-]*\) .*/\1/p' <<<"$1"; }
text_of() { sed -n 's/^pid=[0-9-]* tag=[0-9]* text=//p' <<<"$1"; }
# The sink line for a row.
line_for_row() { grep -E "text=$2," "$WORK/sink-$1" | head -n1; }

wait_sink() { wait "$SINK_PID" 2>/dev/null; }

# ---------------------------------------------------------------------------------------
check_command_lines() {
  local rc
  run_worker "101,192.0.2.3,1"
  rc=$?
  if [ "$rc" -ne 0 ] && [ "$rc" -ne 124 ] && grep -q "needs 8" "$WORK/worker-err"; then pass; else
    fail "a three-field command line should end with an error: exit $rc, stderr: $(cat "$WORK/worker-err")"
  fi
  run_worker
  rc=$?
  [ "$rc" -eq 2 ] && grep -q usage "$WORK/worker-err" && pass ||
    fail "no command line: exit $rc (expected 2 and the usage), stderr: $(cat "$WORK/worker-err")"
  # A handle nobody receives on: the report cannot be delivered, and that is a failure.
  run_worker "102,192.0.2.3,1,,,,,0"
  rc=$?
  [ "$rc" -eq 1 ] && grep -q "report-102" "$WORK/worker-err" && pass ||
    fail "a report to a missing receiver: exit $rc (expected 1), stderr: $(cat "$WORK/worker-err")"
}

check_name_and_mac() {
  ip netns exec "$H" "$RESPONDER" nbstat 192.0.2.2 "$MAC" 60 >"$WORK/responder" 2>&1 &
  BACKGROUND+=($!)
  RESPONDER_PID=$!
  local i
  for i in $(seq 100); do grep -q ready "$WORK/responder" 2>/dev/null && break; sleep 0.05; done
  grep -q ready "$WORK/responder" || fail "the NetBIOS responder did not start: $(cat "$WORK/responder")"
  start_sink 201 1
  local before after line text
  before=$(netbios_queries)
  run_worker "201,192.0.2.2,7,,,,,350" || fail "worker for a named live host: exit $?: $(cat "$WORK/worker-err")"
  wait_sink
  after=$(netbios_queries)
  line=$(line_for_row 201 7)
  text=$(text_of "$line")
  [[ "$text" =~ ^7,[0-9]+,64,kv-named,$MAC$ ]] && pass ||
    fail "named live host with a NetBIOS responder: got '${text}' (expected 7,<ms>,64,kv-named,$MAC)"
  [ "$((after - before))" -eq 1 ] && pass || fail "named live host: $((after - before)) NetBIOS queries (expected 1)"
}

# Samba's nmbd answers with a unit ID of six zero bytes: no MAC in the report, so the
# scanner's neighbour table can fill it. Replaces the responder of check_name_and_mac.
check_zero_mac() {
  kill "$RESPONDER_PID" 2>/dev/null
  wait "$RESPONDER_PID" 2>/dev/null
  ip netns exec "$H" "$RESPONDER" nbstat 192.0.2.2 00-00-00-00-00-00 60 >"$WORK/responder-zero" 2>&1 &
  BACKGROUND+=($!)
  RESPONDER_PID=$!
  local i text
  for i in $(seq 100); do grep -q ready "$WORK/responder-zero" 2>/dev/null && break; sleep 0.05; done
  grep -q ready "$WORK/responder-zero" || fail "the zero-MAC NetBIOS responder did not start: $(cat "$WORK/responder-zero")"
  start_sink 209 1
  run_worker "209,192.0.2.2,9,,,,,350" || fail "worker for a host answering a zero MAC: exit $?: $(cat "$WORK/worker-err")"
  wait_sink
  text=$(text_of "$(line_for_row 209 9)")
  [[ "$text" =~ ^9,[0-9]+,64,kv-named,$ ]] && pass ||
    fail "NetBIOS answer with a zero MAC: got '${text}' (expected 9,<ms>,64,kv-named, without a MAC)"
  grep -q request "$WORK/responder-zero" && pass || fail "the zero-MAC responder was never asked"
}

check_no_name() {
  start_sink 202 1
  local before after text
  before=$(netbios_queries)
  run_worker "202,192.0.2.3,8,,,,,350" || fail "worker for a live host without name: exit $?: $(cat "$WORK/worker-err")"
  wait_sink
  after=$(netbios_queries)
  text=$(text_of "$(line_for_row 202 8)")
  [[ "$text" =~ ^8,[0-9]+,64,,$ ]] && pass || fail "live host without a name: got '$text' (expected 8,<ms>,64,,)"
  [ "$after" -eq "$before" ] && pass ||
    fail "live host without a name: $((after - before)) NetBIOS queries were sent (expected none)"
}

check_first_of_three_answers() {
  start_sink 203 3
  run_worker "203,192.0.2.3,10,192.0.2.5,11,192.0.2.2,12,350" &
  local worker=$!
  wait "$worker" || fail "worker for a triple: exit $?: $(cat "$WORK/worker-err")"
  wait_sink
  local l10 l11 l12 p10 p11 p12
  l10=$(line_for_row 203 10) l11=$(line_for_row 203 11) l12=$(line_for_row 203 12)
  p10=$(pid_of "$l10") p11=$(pid_of "$l11") p12=$(pid_of "$l12")
  [[ "$(text_of "$l10")" =~ ^10,[0-9]+,64,,$ ]] && [ "$(text_of "$l11")" = "11,Dead" ] &&
    [[ "$(text_of "$l12")" =~ ^12,[0-9]+,64,kv-named,$MAC$ ]] && pass ||
    fail "triple whose first address answers: $(tr '\n' '|' <"$WORK/sink-203")"
  # timeout runs the worker as its child, so compare senders with each other.
  if [ -n "$p10" ] && [ -n "$p11" ] && [ "$p11" = "$p12" ] && [ "$p10" != "$p11" ]; then pass; else
    fail "triple: row 10 should come from the worker, rows 11 and 12 from one copy (pids $p10 / $p11 / $p12)"
  fi
  [ "$(wc -l <"$WORK/sink-203")" -eq 3 ] && pass || fail "triple: $(wc -l <"$WORK/sink-203") reports (expected 3)"
}

check_three_silent() {
  start_sink 204 3
  run_worker "204,192.0.2.5,20,192.0.2.6,21,192.0.2.7,22,0" || fail "silent triple: exit $?: $(cat "$WORK/worker-err")"
  wait_sink
  local texts pids
  texts=$(sed -n 's/.* text=//p' "$WORK/sink-204" | tr '\n' ' ')
  pids=$(sed -n 's/^pid=\([0-9]*\) .*/\1/p' "$WORK/sink-204" | sort -u | wc -l)
  [ "$texts" = "20,Dead 21,Dead 22,Dead " ] && [ "$pids" -eq 1 ] && pass ||
    fail "three silent addresses: '$texts' from $pids processes (expected three Dead reports from one worker)"
}

# The copy starts before the lookups: while this worker's reverse lookup is held by the
# DNS fixture, its copy probes and reports (its address has a hosts entry, so it asks no
# DNS); and the copy, ending first, leaves no zombie.
check_hand_off_before_lookup() {
  local release=$WORK/release-dns
  ip netns exec "$C" "$RESPONDER" dns-hold 127.0.0.1 "$release" 40 >"$WORK/dns" 2>&1 &
  BACKGROUND+=($!)
  local i
  for i in $(seq 100); do grep -q ready "$WORK/dns" 2>/dev/null && break; sleep 0.05; done
  grep -q ready "$WORK/dns" || fail "the DNS fixture did not start: $(cat "$WORK/dns")"
  start_sink 205 2
  ip netns exec "$C" "$WORKER" "205,192.0.2.4,30,192.0.2.2,31,,,0" 2>"$WORK/worker-err" &
  local worker=$!
  BACKGROUND+=($worker)
  local line="" copy
  for i in $(seq 200); do
    line=$(line_for_row 205 31)
    [ -n "$line" ] && break
    sleep 0.05
  done
  copy=$(pid_of "$line")
  if [[ "$(text_of "$line")" =~ ^31,[0-9]+,64,kv-named,$MAC$ ]] && [ -z "$(line_for_row 205 30)" ] && kill -0 "$worker" 2>/dev/null; then pass; else
    fail "the copy should report row 31 while the worker's lookup is still held: $(tr '\n' '|' <"$WORK/sink-205")"
  fi
  # The copy has ended (its report was its last act); it must be gone, not a zombie.
  local state="" seen=""
  for i in $(seq 100); do
    state=$(sed -n 's/^State:[[:space:]]*\([A-Z]\).*/\1/p' "/proc/$copy/status" 2>/dev/null)
    [ -z "$state" ] && break
    seen="$seen$state"
    sleep 0.05
  done
  if [ -n "$copy" ] && [ -z "$state" ] && [[ "$seen" != *Z* ]] && kill -0 "$worker" 2>/dev/null; then pass; else
    fail "the finished copy (pid $copy) stayed as a process in state '$(tr -s 'A-Z' <<<"$seen")' while the worker ran"
  fi
  touch "$release"
  wait "$worker"
  local rc=$?
  wait_sink
  [ "$rc" -eq 0 ] && [[ "$(text_of "$(line_for_row 205 30)")" =~ ^30,[0-9]+,64,,$ ]] && pass ||
    fail "after the lookup was released: exit $rc, reports $(tr '\n' '|' <"$WORK/sink-205")"
}

# Many workers at once: each address's report says what that address did, never what
# another worker's echo met.
check_crowd() {
  local -a kinds=(3 5 2 6 3 7 2 5 3 6 2 7)  # last octets: 2, 3 answer; 5, 6, 7 never do
  local workers=10 expected=30
  start_sink 206 $expected
  local w k row pids=()
  for w in $(seq 0 $((workers - 1))); do
    local args="206"
    for k in 0 1 2; do
      row=$((w * 3 + k))
      args="$args,192.0.2.${kinds[$((row % 12))]},$row"
    done
    ip netns exec "$C" "$WORKER" "$args,0" 2>>"$WORK/crowd-err" &
    pids+=($!)
  done
  for w in "${pids[@]}"; do wait "$w"; done
  wait_sink
  local bad=0 text octet
  for row in $(seq 0 $((expected - 1))); do
    text=$(text_of "$(line_for_row 206 $row)")
    octet=${kinds[$((row % 12))]}
    if [ "$octet" -le 3 ]; then [[ "$text" =~ ^$row,[0-9]+,64, ]] || bad=$((bad + 1))
    else [ "$text" = "$row,Dead" ] || bad=$((bad + 1)); fi
  done
  [ "$bad" -eq 0 ] && [ "$(wc -l <"$WORK/sink-206")" -eq $expected ] && pass ||
    fail "$workers workers at once: $bad wrong rows, $(wc -l <"$WORK/sink-206") reports: $(tr '\n' '|' <"$WORK/sink-206") $(cat "$WORK/crowd-err")"
}

check_cli_listener() {
  if [ -z "$CLI" ] || [ ! -x "$CLI" ]; then
    echo "note: korvane-cli not built; report-listen was not run in the lab"
    return
  fi
  "$CLI" report-listen 207 >"$WORK/listen" 2>"$WORK/listen-err" &
  local listener=$!
  BACKGROUND+=($listener)
  local i path="$XDG_RUNTIME_DIR/korvane/report-207"
  for i in $(seq 100); do [ -S "$path" ] && break; sleep 0.05; done
  run_worker "207,192.0.2.3,40,192.0.2.6,41,,,0" || fail "worker to report-listen: exit $?"
  for i in $(seq 100); do [ "$(wc -l <"$WORK/listen")" -ge 2 ] && break; sleep 0.05; done
  kill -TERM "$listener"
  wait "$listener"
  local rc=$?
  [ "$rc" -eq 0 ] && [ ! -e "$path" ] && pass || fail "report-listen after SIGTERM: exit $rc, socket left: $([ -e "$path" ] && echo yes)"
  [[ "$(tr '\n' ' ' <"$WORK/listen")" =~ ^40,[0-9]+,64,,\ 41,Dead\ $ ]] && pass ||
    fail "report-listen printed: $(tr '\n' '|' <"$WORK/listen")"
}

if ! setup; then
  echo "FAIL: could not build the lab network"
  exit 1
fi
# As root in a new namespace the datagram ICMP socket is refused, so the worker uses the raw one.
check_command_lines
check_name_and_mac
check_no_name
check_first_of_three_answers
check_three_silent
check_hand_off_before_lookup
check_crowd
check_cli_listener
check_zero_mac

lab_summary worker
