# The scan lab's network, shared by tests/lab/scan/scan_lab.sh and bench/scan-lab.
# Source it, then call lab_setup; lab_cleanup removes everything (put it in a trap).
#
#   client C 10.77.1.1 ── veth ── host H:  answering 10.77.1.2-20, .100, .200, .254
#                                           (TTL 64; .3 and .100 reply with TTL 128)
#                                          silent    10.77.1.30-35 (echo dropped by nft)
#   every other address of 10.77.1.0/24 is unassigned
# C's own address answers too. Names come from /etc/netns/C/hosts; C's resolver points
# at its own loopback, where nothing listens, so unknown names fail at once and no
# lookup leaves the lab.
#
# Needs: LAB_C and LAB_H (namespace names, unique per run) set, and lab_common.sh sourced, before sourcing.

LAB_ANSWERING="1 $(seq -s ' ' 2 20) 100 200 254"
LAB_SILENT="$(seq -s ' ' 30 35)"
LAB_TTL128="3 100"
LAB_NAMED="1 2 3 4 5 6 7 8 9 10 100 254"  # the others answer without a name

lab_name() { [ "$1" = 1 ] && echo lab-client || echo "lab-host-$1"; }

lab_setup() {
  local a
  lab_namespaces "$LAB_C" "$LAB_H" || return 1
  ip -n "$LAB_C" link add c-h type veth peer name h-c netns "$LAB_H" || return 1
  ip -n "$LAB_C" addr add 10.77.1.1/24 dev c-h || return 1
  for a in $LAB_ANSWERING $LAB_SILENT; do
    [ "$a" = 1 ] && continue
    ip -n "$LAB_H" addr add "10.77.1.$a/24" dev h-c || return 1
  done
  ip -n "$LAB_C" link set c-h up && ip -n "$LAB_H" link set h-c up || return 1
  local ns
  for ns in "$LAB_C" "$LAB_H"; do
    ip netns exec "$ns" sysctl -qw net.ipv4.ip_default_ttl=64 || return 1
    # Port-unreachables for the NetBIOS queries come at once, however many.
    ip netns exec "$ns" sysctl -qw net.ipv4.icmp_ratelimit=0 || return 1
  done
  local silent ttl128
  silent=$(for a in $LAB_SILENT; do printf '10.77.1.%s, ' "$a"; done)
  ttl128=$(for a in $LAB_TTL128; do printf '10.77.1.%s, ' "$a"; done)
  ip netns exec "$LAB_H" nft -f - <<EOF || return 1
table ip lab {
  chain input {
    type filter hook input priority 0;
    ip daddr { ${silent%, } } icmp type echo-request drop
  }
  chain output {
    type filter hook output priority 0;
    ip saddr { ${ttl128%, } } icmp type echo-reply ip ttl set 128
  }
}
EOF
  {
    echo "127.0.0.1 localhost"
    for a in $LAB_NAMED; do echo "10.77.1.$a $(lab_name "$a")"; done
  } | lab_names "$LAB_C"
}

# The hardware address of a namespace's interface as the scanner writes it (AA-BB-...).
lab_mac() { ip -n "$1" link show "$2" | awk '/link\/ether/ { print toupper($2) }' | tr ':' '-'; }

lab_cleanup() {
  ip netns del "$LAB_C" 2>/dev/null
  ip netns del "$LAB_H" 2>/dev/null
  lab_names_cleanup "$LAB_C"
  return 0
}

# The expected line of row K (address 10.77.1.K) of a scan of 10.77.1.1-254, as an
# extended regular expression. MAC addresses come from the lookups at completion: the
# client's own row gets its interface's address; every address the host holds (answering
# or silent: ARP answers either way) gets the host's from the neighbour table; unassigned
# addresses get none.
lab_expected_line() {
  local k=$1 a ttl=64 name="" mac
  mac=$(lab_mac "$LAB_H" h-c)
  [ "$k" = 1 ] && mac=$(lab_mac "$LAB_C" c-h)
  for a in $LAB_ANSWERING; do
    if [ "$a" = "$k" ]; then
      for a in $LAB_TTL128; do [ "$a" = "$k" ] && ttl=128; done
      for a in $LAB_NAMED; do [ "$a" = "$k" ] && name=$(lab_name "$k"); done
      echo "^$k,10\\.77\\.1\\.$k,[0-9]+,$name,$mac,$ttl\$"
      return
    fi
  done
  for a in $LAB_SILENT; do
    [ "$a" = "$k" ] && { echo "^$k,10\\.77\\.1\\.$k,Dead,,$mac,\$"; return; }
  done
  echo "^$k,10\\.77\\.1\\.$k,Dead,,,\$"
}
