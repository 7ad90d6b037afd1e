#!/usr/bin/env bash
# Namespace lab for the end-of-scan MAC lookups: the kernel's real neighbour table, the real
# interfaces and local address, in a private network.
#
#   lookups_lab.sh LOOKUPS_LAB_DRIVER
#
#   client C 198.51.100.1 (02:4b:56:00:14:01) ── veth ── host H 198.51.100.2 (02:4b:56:00:14:02)
# C learns H's MAC by one echo (a real ARP exchange); C's table also gets a stale, a
# permanent, an incomplete, a failed and a no-arp entry. Needs root; exits 77 (skipped) without.
set -u

DRIVER=${1:?usage: lookups_lab.sh LOOKUPS_LAB_DRIVER}

. "$(dirname "$0")/../lab_common.sh"
lab_require lookups "ip ping timeout" "iproute2, iputils-ping, coreutils"

C=klc$$ H=klh$$

cleanup() {
  ip netns del "$C" 2>/dev/null
  ip netns del "$H" 2>/dev/null
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

setup() {
  lab_namespaces "$C" "$H" || return 1
  ip -n "$C" link add c-h address 02:4b:56:00:14:01 type veth peer name h-c netns "$H" || return 1
  ip -n "$H" link set h-c address 02:4b:56:00:14:02 || return 1
  ip -n "$C" addr add 198.51.100.1/24 dev c-h && ip -n "$H" addr add 198.51.100.2/24 dev h-c || return 1
  ip -n "$C" link set c-h up && ip -n "$H" link set h-c up || return 1
  ip -n "$C" neigh add 198.51.100.3 lladdr 02:4b:56:00:14:03 dev c-h nud stale || return 1
  ip -n "$C" neigh add 198.51.100.4 lladdr 02:4b:56:00:14:04 dev c-h nud permanent || return 1
  ip -n "$C" neigh add 198.51.100.5 dev c-h nud incomplete || return 1
  ip -n "$C" neigh add 198.51.100.6 lladdr 02:4b:56:00:14:06 dev c-h nud failed || return 1
  ip -n "$C" neigh add 198.51.100.7 lladdr 02:4b:56:00:14:07 dev c-h nud permanent || return 1
  # Not listed by "ip neigh show", so it gives no MAC either.
  ip -n "$C" neigh add 198.51.100.10 lladdr 02:4b:56:00:14:10 dev c-h nud noarp || return 1
  # One echo to the lab host: the kernel resolves its MAC by ARP.
  timeout 20 ip netns exec "$C" ping -n -q -c 1 -W 5 198.51.100.2 >/dev/null || return 1
}
setup || { echo "FAIL: lab setup"; exit 1; }

expect_output() {  # name, expected text, driver arguments...
  local name=$1 expected=$2
  shift 2
  local got
  got=$(timeout 60 ip netns exec "$C" "$DRIVER" "$@")
  if [ "$got" = "$expected" ]; then pass; else
    fail "$name"
    echo "--- expected"; echo "$expected"; echo "--- got"; echo "$got"
  fi
}

# The finished caption's seconds depend on the clock, so the caption is checked by its form.
run_with_local() {
  local got
  got=$(timeout 60 ip netns exec "$C" "$DRIVER" 198.51.100.1 198.51.100.2 198.51.100.3 198.51.100.4 \
        198.51.100.5 198.51.100.6 198.51.100.7=00-1A-2B-3C-4D-5E 198.51.100.9 198.51.100.10)
  local rows
  rows=$(printf '%s\n' "$got" | head -n 9)
  local want="198.51.100.1,02-4B-56-00-14-01
198.51.100.2,02-4B-56-00-14-02
198.51.100.3,02-4B-56-00-14-03
198.51.100.4,02-4B-56-00-14-04
198.51.100.5,
198.51.100.6,
198.51.100.7,00-1A-2B-3C-4D-5E
198.51.100.9,
198.51.100.10,"
  if [ "$rows" = "$want" ]; then pass; else
    fail "rows of a scan with the lab's own address"; echo "--- expected"; echo "$want"; echo "--- got"; echo "$got"
  fi
  # A redraw after the neighbour table, one after the local MAC, then the caption.
  if [ "$(printf '%s\n' "$got" | sed -n 10,11p)" = "grid
grid" ] && printf '%s\n' "$got" | sed -n 12p | grep -Eq '^status:Scanning finished:   [0-9]+  Second    $' &&
     [ "$(printf '%s\n' "$got" | wc -l)" -eq 12 ]; then
    pass
  else
    fail "caption and redraw of a scan with the lab's own address"; echo "$got"
  fi
}
run_with_local

expect_output "a scan without the lab's own address shows no caption" \
"198.51.100.2,02-4B-56-00-14-02
198.51.100.4,02-4B-56-00-14-04
grid" 198.51.100.2 198.51.100.4

lab_summary lookups
