#!/usr/bin/env bash
# Namespace lab for the kernel's neighbour table read over rtnetlink, and for the request
# that makes the kernel resolve an address.
#
#   neighbour_lab.sh LAB_NEIGHBOURS
#
#   client C 198.51.100.1 fd00:5::1 (02:4b:56:00:15:01) ── veth ──
#       host H 198.51.100.2 and .3, fd00:5::2 (02:4b:56:00:15:02)
# C's table gets permanent entries of both families, a stale and an incomplete one, and
# H's MAC by one echo (a real ARP exchange). Needs root; exits 77 (skipped) without.
set -u

DRIVER=${1:?usage: neighbour_lab.sh LAB_NEIGHBOURS}

. "$(dirname "$0")/../lab_common.sh"
lab_require neighbour "ip ping timeout awk sort" "iproute2, iputils-ping, coreutils, mawk"

C=knc$$ H=knh$$

cleanup() {
  ip netns del "$C" 2>/dev/null
  ip netns del "$H" 2>/dev/null
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

setup() {
  lab_namespaces "$C" "$H" || return 1
  ip -n "$C" link add c-h address 02:4b:56:00:15:01 type veth peer name h-c netns "$H" || return 1
  ip -n "$H" link set h-c address 02:4b:56:00:15:02 || return 1
  # A confirmed entry stays REACHABLE for minutes, so the check below sees that state.
  ip netns exec "$C" sysctl -qw net.ipv4.neigh.c-h.base_reachable_time_ms=600000 || return 1
  ip -n "$C" addr add 198.51.100.1/24 dev c-h || return 1
  ip -n "$C" addr add fd00:5::1/64 dev c-h nodad || return 1
  ip -n "$H" addr add 198.51.100.2/24 dev h-c && ip -n "$H" addr add 198.51.100.3/24 dev h-c || return 1
  ip -n "$H" addr add fd00:5::2/64 dev h-c nodad || return 1
  ip -n "$C" link set c-h up && ip -n "$H" link set h-c up || return 1
  ip -n "$C" neigh add 198.51.100.44 lladdr 02:4b:56:00:15:44 dev c-h nud permanent || return 1
  ip -n "$C" -6 neigh add fd00:5::44 lladdr 02:4b:56:00:15:45 dev c-h nud permanent || return 1
  ip -n "$C" neigh add 198.51.100.7 lladdr 02:4b:56:00:15:07 dev c-h nud stale || return 1
  ip -n "$C" neigh add 198.51.100.8 dev c-h nud incomplete || return 1
  # One echo to the lab host: the kernel resolves its MAC by ARP.
  timeout 20 ip netns exec "$C" ping -n -q -c 1 -W 5 198.51.100.2 >/dev/null || return 1
}
setup || { echo "FAIL: lab setup"; exit 1; }

dump() { timeout 30 ip netns exec "$C" "$DRIVER" dump "$@"; }

# The lab's own entries of a dump (ADDRESS DEVICE MAC STATE), sorted.
lab_entries() { awk '$1 ~ /^(198\.51\.100\.|fd00:5::)/' | sort; }

# 1. The reader sees each kind of entry with its MAC and state.
got=$(dump | lab_entries)
want="198.51.100.2 c-h 02:4b:56:00:15:02 REACHABLE
198.51.100.44 c-h 02:4b:56:00:15:44 PERMANENT
198.51.100.7 c-h 02:4b:56:00:15:07 STALE
198.51.100.8 c-h - INCOMPLETE
fd00:5::44 c-h 02:4b:56:00:15:45 PERMANENT"
if [ "$got" = "$want" ]; then pass; else
  fail "the entries of both families"; echo "--- expected"; echo "$want"; echo "--- got"; echo "$got"
fi

# 2. A read of one family holds that family alone.
if [ "$(dump 4 | lab_entries)" = "$(printf '%s\n' "$want" | grep -v '^fd00')" ] &&
   [ "$(dump 6 | lab_entries)" = "fd00:5::44 c-h 02:4b:56:00:15:45 PERMANENT" ]; then pass; else
  fail "reads of one family"; dump 4; dump 6
fi

# 3. The same entries as iproute2 lists them (every state).
iproute=$(ip -n "$C" neigh show nud all | awk '{
    mac = "-"; dev = "?"
    for (i = 2; i < NF; i++) { if ($i == "dev") dev = $(i + 1); if ($i == "lladdr") mac = $(i + 1) }
    print $1, dev, mac, $NF }' | lab_entries)
if [ "$(dump | lab_entries)" = "$iproute" ]; then pass; else
  fail "the reading agrees with ip neigh"; echo "--- ip"; echo "$iproute"; echo "--- reader"; dump | lab_entries
fi

# wait_entry ADDRESS PATTERN: polls C's table (at most 50 times, 0.1 s apart) until the
# entry of ADDRESS matches PATTERN (a regular expression over the whole line).
wait_entry() {
  local i line
  for ((i = 0; i < 50; i++)); do
    line=$(dump 4 | awk -v a="$1" '$1 == a')
    if printf '%s\n' "$line" | grep -Eqx "$2"; then return 0; fi
    sleep 0.1
  done
  echo "entry of $1: ${line:-none}"
  return 1
}

# 4. Resolving a live peer's address that C never spoke to puts its MAC into the table.
if [ -n "$(dump 4 | awk '$1 == "198.51.100.3"')" ]; then
  fail "198.51.100.3 has an entry before it was resolved"
elif timeout 10 ip netns exec "$C" "$DRIVER" resolve 198.51.100.3 &&
     wait_entry 198.51.100.3 '198\.51\.100\.3 c-h 02:4b:56:00:15:02 REACHABLE'; then
  pass
else
  fail "resolving a live peer"
fi

# 5. An address nobody holds gets an entry without a MAC, which fails in the end.
if timeout 10 ip netns exec "$C" "$DRIVER" resolve 198.51.100.9 &&
   wait_entry 198.51.100.9 '198\.51\.100\.9 c-h - (INCOMPLETE|FAILED)'; then pass; else
  fail "resolving an address nobody holds"
fi

# 6. Addresses that would reach more than one host are refused, and make no entry.
for refused in 198.51.100.255 224.0.0.1 255.255.255.255 0.0.0.9; do
  if timeout 10 ip netns exec "$C" "$DRIVER" resolve "$refused" 2>/dev/null; then
    fail "resolve $refused was not refused"
  elif [ -n "$(dump 4 | awk -v a="$refused" '$1 == a')" ]; then
    fail "resolve $refused made an entry"
  else
    pass
  fi
done

# 7. IPv6 addresses are refused for now (status 1, not a usage error), the mapped form of
# a broadcast address too.
for refused in ::ffff:198.51.100.255 fe80::1; do
  rc=0
  timeout 10 ip netns exec "$C" "$DRIVER" resolve "$refused" 2>/dev/null || rc=$?
  if [ "$rc" -eq 1 ]; then pass; else fail "resolve $refused gave status $rc (expected 1: refused)"; fi
done

lab_summary neighbour
