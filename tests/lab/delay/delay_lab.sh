#!/usr/bin/env bash
# Namespace lab for round-trip times: korvane-cli ping against iputils ping on paths with
# a known delay, one session with replies, time-outs and unreachables whose JSON,
# metrics and log are checked field by field, and one whose replies all come too late.
#
#   delay_lab.sh LAB_DELAY_ECHO KORVANE_CLI
#
#   client C ── 198.51.100.0/24 ── router R ── 203.0.113.0/24 ── host H
#                                  (.254 both)                   (default TTL 77)
#   H's kernel answers no echo; lab-delay-echo answers from user space:
#     203.0.113.2 after 2 ms, .20 after 20 ms, .200 after 200 ms, .9 after 3 ms,
#     .250 after 250 ms (later than the late session waits);
#     203.0.113.50 is not answered at all (proves the kernel stays silent).
#   For .9 by payload size: 32-byte echoes rejected by R with host-unreachable,
#     64-byte ones dropped by H, 128-byte ones rejected by R with net-unreachable.
#
# Every packet stays inside the namespaces made here. Needs root; exits 77 without.
set -u

DELAY_ECHO=${1:?usage: delay_lab.sh LAB_DELAY_ECHO KORVANE_CLI}
CLI=${2:?usage: delay_lab.sh LAB_DELAY_ECHO KORVANE_CLI}
HERE=$(cd "$(dirname "$0")" && pwd)

. "$HERE/../lab_common.sh"
lab_require delay "ip nft setpriv ping timeout python3" \
  "iproute2, nftables, util-linux, iputils-ping, coreutils, python3"

ECHOES=15             # per program and path; odd, so a median is one echo's time
INTERVAL_MS=200
DELAYS="2 20 200"
HOST_TTL=77           # replies arrive with one less, through R
MIXED=203.0.113.9 MIXED_DELAY=3

C=kvdc$$ R=kvdr$$ H=kvdh$$
NAMESPACES="$C $R $H"
WORK=$(mktemp -d)
RESPONDER=""

cleanup() {
  [ -n "$RESPONDER" ] && kill "$RESPONDER" 2>/dev/null && wait "$RESPONDER" 2>/dev/null
  local ns
  for ns in $NAMESPACES; do ip netns del "$ns" 2>/dev/null; done
  lab_names_cleanup "$C"
  rm -rf "$WORK"
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

setup() {
  # shellcheck disable=SC2086
  lab_namespaces $NAMESPACES || return 1
  ip -n "$C" link add c-r type veth peer name r-c netns "$R" &&
    ip -n "$R" link add r-h type veth peer name h-r netns "$H" || return 1
  ip -n "$C" addr add 198.51.100.1/24 dev c-r &&
    ip -n "$R" addr add 198.51.100.254/24 dev r-c &&
    ip -n "$R" addr add 203.0.113.254/24 dev r-h || return 1
  local a
  for a in 2 9 20 50 200 250; do ip -n "$H" addr add "203.0.113.$a/24" dev h-r || return 1; done
  ip -n "$C" link set c-r up && ip -n "$R" link set r-c up && ip -n "$R" link set r-h up &&
    ip -n "$H" link set h-r up || return 1
  ip -n "$C" route add default via 198.51.100.254 &&
    ip -n "$H" route add default via 203.0.113.254 || return 1
  ip netns exec "$R" sysctl -qw net.ipv4.ip_forward=1 &&
    ip netns exec "$R" sysctl -qw net.ipv4.icmp_ratelimit=0 &&
    ip netns exec "$H" sysctl -qw net.ipv4.icmp_echo_ignore_all=1 &&
    ip netns exec "$H" sysctl -qw net.ipv4.ip_default_ttl=$HOST_TTL || return 1
  ip netns exec "$R" nft -f - <<EOF || return 1
table ip lab {
  chain forward {
    type filter hook forward priority 0;
    ip daddr $MIXED ip length $((20 + 8 + 32)) reject with icmp type host-unreachable
    ip daddr $MIXED ip length $((20 + 8 + 128)) reject with icmp type net-unreachable
  }
}
EOF
  ip netns exec "$H" nft -f - <<EOF || return 1
table ip lab {
  chain input {
    type filter hook input priority 0;
    ip daddr $MIXED ip length $((20 + 8 + 64)) drop
  }
}
EOF
  # Real-time priority where allowed: the responder answers on time also while the
  # machine is busy. Long enough for the whole lab; stopped at the end in any case.
  local realtime=()
  chrt -f 10 true 2>/dev/null && realtime=(chrt -f 10)
  ip netns exec "$H" "${realtime[@]}" "$DELAY_ECHO" --for 200 203.0.113.2=2 203.0.113.20=20 203.0.113.200=200 \
    203.0.113.250=250 "$MIXED=$MIXED_DELAY" >"$WORK/responder.out" 2>&1 &
  RESPONDER=$!
  local _
  for _ in $(seq 50); do
    grep -qx ready "$WORK/responder.out" 2>/dev/null && break
    kill -0 "$RESPONDER" 2>/dev/null || break
    sleep 0.1
  done
  grep -qx ready "$WORK/responder.out" || { cat "$WORK/responder.out"; return 1; }
  # A name for the mixed session, so that its target (as given) and address differ.
  printf '127.0.0.1 localhost\n%s kv-delayed\n' "$MIXED" | lab_names "$C" || return 1
  # Files the unprivileged runs write.
  chown 65534:65534 "$WORK" && chmod 0755 "$WORK" &&
    cp "$(command -v ping)" "$WORK/ping" && chmod 0755 "$WORK/ping"
}

set_ping_range() { ip netns exec "$C" sysctl -qw net.ipv4.ping_group_range="$1"; }

# in_client KIND COMMAND...: dgram runs as "nobody" with the ping range open and no
# capability; raw runs as root with the range closed, so only raw is left.
in_client() {
  local kind=$1; shift
  if [ "$kind" = dgram ]; then lab_exec "$C" nobody "$@"; else lab_exec "$C" root "$@"; fi
}

# iputils ping for a kind. Its file capability would give "nobody" a raw socket, so dgram
# runs use a copy without it (cp drops the capability).
iputils() { if [ "$1" = dgram ]; then echo "$WORK/ping"; else command -v ping; fi; }

use_kind() { if [ "$1" = dgram ]; then set_ping_range "0 2147483647"; else set_ping_range "1 0"; fi; }

# The lab itself: H's kernel must answer nothing, and each kind must really be the one
# its name says, or the comparisons below would prove nothing.
check_lab() {
  local out
  out=$(timeout 10 ip netns exec "$C" ping -n -c 2 -i 0.2 -W 1 203.0.113.50 2>&1)
  grep -q ' 0 received' <<<"$out" && pass || fail "H's kernel answered an echo itself: $out"
  set_ping_range "1 0"
  out=$(in_client dgram "$(iputils dgram)" -n -c 1 -W 1 203.0.113.2 2>&1)
  [[ "$out" != *" 1 received"* ]] && pass ||
    fail "dgram runs can reach the network without the datagram socket: $out"
  # Neighbours learnt before anything is timed.
  timeout 10 ip netns exec "$C" ping -n -q -c 1 -W 2 203.0.113.2 >/dev/null 2>&1
  # Twenty echoes pending at once on the 200 ms path: each still answered after 200 ms,
  # not after the ones before it (a responder that slept per echo would take seconds).
  out=$(timeout 10 ip netns exec "$C" ping -n -q -c 40 -i 0.01 -W 2 203.0.113.200 2>&1)
  if [[ "$out" =~ \ 40\ received.*rtt\ min/avg/max/mdev\ =\ (20[0-9]\.[0-9]+)/[0-9.]+/(2[0-4][0-9]\.[0-9]+)/ ]]; then
    pass
  else
    fail "40 echoes 10 ms apart to the 200 ms path: not all answered after 200-249 ms: $out"
  fi
}

# compare KIND DELAY: three runs side by side on one path (transcript; --json with --log;
# iputils), then rtt_compare.py.
compare() {
  local kind=$1 delay=$2 target=203.0.113.$2 dir=$WORK/$1-$2
  mkdir -p "$dir" && chown 65534:65534 "$dir"
  use_kind "$kind"
  in_client "$kind" "$CLI" ping "$target" -c $ECHOES -i $INTERVAL_MS -W 1000 >"$dir/transcript" 2>&1 &
  local p1=$!
  in_client "$kind" "$CLI" ping "$target" -c $ECHOES -i $INTERVAL_MS -W 1000 --json --log "$dir/log" \
    >"$dir/json" 2>"$dir/json.err" &
  local p2=$!
  in_client "$kind" "$(iputils "$kind")" -n -c $ECHOES -i "$(printf '%d.%03d' $((INTERVAL_MS / 1000)) $((INTERVAL_MS % 1000)))" -W 1 "$target" >"$dir/iputils" 2>&1 &
  local p3=$!
  wait "$p1" "$p2" "$p3"
  local out
  if out=$(python3 "$HERE/rtt_compare.py" "$kind $delay ms" "$delay" $ECHOES "$dir/transcript" "$dir/json" \
             "$dir/log" "$dir/iputils" 2>&1); then
    pass
    echo "$out"
  else
    fail "$out"
    echo "--- korvane-cli:"; cat "$dir/transcript"; echo "--- json:"; cat "$dir/json" "$dir/json.err"
    echo "--- iputils:"; cat "$dir/iputils"
  fi
}

# One session to MIXED over four payload sizes, four echoes each, five steps:
# replies, host-unreachable, time-outs, net-unreachable, replies. TARGET: MIXED or its name.
mixed_session() {
  local kind=$1 target=$2 dir=$WORK/$1-mixed
  mkdir -p "$dir" && chown 65534:65534 "$dir"
  use_kind "$kind"
  in_client "$kind" "$CLI" ping "$target" -c 20 -i 100 -W 400 --rotate 16,32,64,128 --json \
    --metrics "$dir/metrics.prom" --log "$dir/log" >"$dir/json" 2>"$dir/err"
  local rc=$?
  [ "$rc" -eq 0 ] && pass || fail "$kind mixed session: exit $rc (replies came, so 0): $(cat "$dir/err")"
  local expect=() size status
  for size in 16 32 64 128 16; do
    case $size in 16) status=0 ;; 32) status=11003 ;; 64) status=11010 ;; 128) status=11002 ;; esac
    expect+=("$size:$status" "$size:$status" "$size:$status" "$size:$status")
  done
  local out
  if out=$(python3 "$HERE/session_check.py" "$target" "$MIXED" $((HOST_TTL - 1)) $MIXED_DELAY "$dir/json" \
             "$dir/metrics.prom" "$dir/log" "${expect[@]}" 2>&1); then
    pass
    echo "$kind mixed session to $target: $out"
  else
    fail "$kind mixed session: $out"
    echo "--- json:"; cat "$dir/json" "$dir/err"; echo "--- metrics:"; cat "$dir/metrics.prom"
    echo "--- log:"; cat "$dir/log"
  fi
}

# Every reply comes after its echo's wait, while the next echo waits: none may be taken
# for the next one's reply. All time-outs, in JSON, metrics and log alike.
late_session() {
  local kind=$1 dir=$WORK/$1-late
  mkdir -p "$dir" && chown 65534:65534 "$dir"
  use_kind "$kind"
  in_client "$kind" "$CLI" ping 203.0.113.250 -c 6 -i 100 -W 150 --json --metrics "$dir/metrics.prom" \
    --log "$dir/log" >"$dir/json" 2>"$dir/err"
  local rc=$? out
  [ "$rc" -eq 1 ] && pass || fail "$kind late session: exit $rc (no reply in time, so 1): $(cat "$dir/err")"
  if out=$(python3 "$HERE/session_check.py" 203.0.113.250 203.0.113.250 0 0 "$dir/json" "$dir/metrics.prom" \
             "$dir/log" 32:11010 32:11010 32:11010 32:11010 32:11010 32:11010 2>&1); then
    pass
    echo "$kind late replies: $out"
  else
    fail "$kind late replies: $out"
    echo "--- json:"; cat "$dir/json" "$dir/err"; echo "--- metrics:"; cat "$dir/metrics.prom"
  fi
}

if ! setup; then
  echo "FAIL: could not build the lab network"
  exit 1
fi

check_lab
for kind in dgram raw; do
  for delay in $DELAYS; do compare "$kind" "$delay"; done
done
mixed_session dgram kv-delayed
mixed_session raw "$MIXED"
late_session dgram
late_session raw

kill "$RESPONDER" 2>/dev/null
wait "$RESPONDER" 2>/dev/null
RESPONDER=""
echo "responder: $(tail -n1 "$WORK/responder.out")"
lab_summary delay
