#!/usr/bin/env bash
# Namespace lab for IPv6 echo: korvane-cli ping of IPv6 hosts that answer with hop
# limits 64 and 128, one that drops echo, and addresses a router refuses with
# administratively-prohibited and address-unreachable; as root (raw ICMPv6 socket) and
# as nobody (the datagram socket that ping_group_range allows).
#
#   ipv6_lab.sh KORVANE_CLI
#
# Needs root; exits 77 (skipped) without.
set -u

CLI=${1:?usage: ipv6_lab.sh KORVANE_CLI}
HERE=$(cd "$(dirname "$0")" && pwd)

. "$HERE/../lab_common.sh"
lab_require ipv6 "ip nft timeout setpriv python3 ping" "iproute2, nftables, coreutils, util-linux, python3, iputils-ping"
if [ "$(cat /proc/sys/net/ipv6/conf/default/disable_ipv6 2>/dev/null)" != 0 ]; then
  echo "SKIP: IPv6 is off on this machine"
  exit 77
fi

LAB_C6=kv6c$$ LAB_H6=kv6h$$ LAB_C=unused LAB_H=unused
. "$HERE/lab_network.sh"

WORK=$(mktemp -d)
chmod 755 "$WORK"
cleanup() {
  lab_v6_cleanup
  rm -rf "$WORK"
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

lab_v6_setup || { echo "FAIL: the IPv6 lab could not be set up"; exit 1; }
ip netns exec "$LAB_C6" sysctl -qw net.ipv4.ping_group_range="0 2147483647"

# ping WHO ARGS...: korvane-cli ping in the client as root or nobody; output in $out.
ping6() {
  local who=$1; shift
  out=$(HOME=$WORK XDG_RUNTIME_DIR=$WORK lab_exec "$LAB_C6" "$who" "$CLI" ping "$@" 2>&1)
  rc=$?
}

for who in root nobody; do
  # The line of each echo: the IPv4 texts with the IPv6 address in its place.
  while IFS='|' read -r target want; do
    ping6 "$who" "$target" -c 1 -W 1000
    line=$(sed -n 4p <<<"$out")
    if [[ "$line" =~ ^\ \ \ \ 1\.\ \ \ [0-9]{2}/[0-9]{2}\ [0-9:]{8}\ \ $want$ ]]; then pass; else
      fail "$who: ping $target: line '$line', expected /$want/"
    fi
  done <<'CASES'
fd77:1::2|fd77:1::2  time(<1|=[0-9]+)ms  TTL=64
fd77:1::3|fd77:1::3  time(<1|=[0-9]+)ms  TTL=128
fd77:1::30|Request  timed  out\.
fd77:2::5|ip dest host unreachable
fd77:2::6|ip dest host unreachable
CASES
  # The JSON Lines read by python's json: address as inet_ntop writes it, the hop limit
  # as ttl, and the status code of the nearest IPv4 error.
  # Under a comma-decimal locale too: the figures stay as python's json reads them.
  LC_ALL=de_DE.UTF-8 ping6 "$who" FD77:1:0::3 -c 1 -W 1000 --json
  OUT=$out python3 - <<'PYEOF' && pass || fail "$who: json of fd77:1::3: $out"
import json, os
echo = json.loads(os.environ["OUT"].splitlines()[0])
assert echo["address"] == "fd77:1::3" and echo["ttl"] == 128 and echo["status"] == 0, echo
assert echo["icmp_type"] is None and echo["icmp_code"] is None, echo
PYEOF
  # The exact ICMPv6 error beside the nearest IPv4 status: 1/1 administratively
  # prohibited, 1/3 address unreachable.
  for refused in "5 1" "6 3"; do
    ping6 "$who" "fd77:2::${refused% *}" -c 1 -W 1000 --json
    OUT=$out CODE=${refused#* } python3 - <<'PYEOF' && pass || fail "$who: json of fd77:2::${refused% *}: $out"
import json, os
echo = json.loads(os.environ["OUT"].splitlines()[0])
assert echo["status"] == 11003 and echo["rtt_ms"] is None and echo["ttl"] is None, echo
assert echo["icmp_type"] == 1 and echo["icmp_code"] == int(os.environ["CODE"]), echo
PYEOF
  done
  # -4 refuses an IPv6 address, -6 an IPv4 one.
  ping6 "$who" fd77:1::2 -4 -c 1
  [ "$rc" -eq 1 ] && grep -q "Unknow  host  fd77:1::2 ." <<<"$out" && pass || fail "$who: -4 with an IPv6 address: $out"
done

lab_summary ipv6
