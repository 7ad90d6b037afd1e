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

# ---------------------------------------------------------------------------------------
# The liveness lab: hosts that ignore echo, on the link and behind a router.
#
#   client C: bridge c-br 10.77.3.1/24 ── E: 10.77.3.2-101 answer echo
#                                      └─ Q: 10.77.3.102-201 ignore echo
#                                            (icmp_echo_ignore_all=1), answer ARP
#             c-r 10.77.4.1/24 ── router R 10.77.4.2 / 10.77.6.1 ── T: 10.77.6.2 and
#                                                                    10.77.5.0/24 hosts
#   R holds no address of 10.77.5.0/24 (the route to it names only the link), so nothing
#   there answers echo. T drops every echo. 10.77.5.10-19 listen on TCP 443;
#   10.77.5.20-29 listen nowhere (the kernel answers RST); R refuses 10.77.5.30 with an
#   admin-prohibited and drops the rest of 10.77.5.0/24 silently (no unreachable comes
#   back).
#
# Needs: LAB_C, LAB_E, LAB_Q, LAB_R, LAB_T set (namespace names, unique per run).

LIVE_ECHO="$(seq -s ' ' 2 101)"          # 10.77.3.K answering echo
LIVE_QUIET="$(seq -s ' ' 102 201)"       # 10.77.3.K ignoring echo
LIVE_TCP_OPEN="$(seq -s ' ' 10 19)"      # 10.77.5.K with TCP 443 open
LIVE_TCP_RST="$(seq -s ' ' 20 29)"       # 10.77.5.K answering RST
LIVE_PROHIBITED=30                       # 10.77.5.30: R answers admin-prohibited
LIVE_LISTENER=""

lab_liveness_setup() {
  local a ns
  lab_namespaces "$LAB_C" "$LAB_E" "$LAB_Q" "$LAB_R" "$LAB_T" || return 1
  for ns in "$LAB_C" "$LAB_E" "$LAB_Q" "$LAB_R" "$LAB_T"; do
    ip netns exec "$ns" sysctl -qw net.ipv4.ip_default_ttl=64 || return 1
    ip netns exec "$ns" sysctl -qw net.ipv4.icmp_ratelimit=0 || return 1
  done
  # The link: a bridge in the client, one port to each host namespace.
  ip -n "$LAB_C" link add c-br type bridge || return 1
  ip -n "$LAB_C" link add c-e type veth peer name e-c netns "$LAB_E" || return 1
  ip -n "$LAB_C" link add c-q type veth peer name q-c netns "$LAB_Q" || return 1
  ip -n "$LAB_C" link set c-e master c-br && ip -n "$LAB_C" link set c-q master c-br || return 1
  ip -n "$LAB_C" addr add 10.77.3.1/24 dev c-br || return 1
  local batch
  batch=$(for a in $LIVE_ECHO; do echo "address add 10.77.3.$a/24 dev e-c"; done)
  ip -n "$LAB_E" -batch - <<<"$batch" || return 1
  batch=$(for a in $LIVE_QUIET; do echo "address add 10.77.3.$a/24 dev q-c"; done)
  ip -n "$LAB_Q" -batch - <<<"$batch" || return 1
  ip netns exec "$LAB_Q" sysctl -qw net.ipv4.icmp_echo_ignore_all=1 || return 1
  # Every address of E and Q answers ARP on its own (no cross-answers from siblings).
  for ns in "$LAB_E" "$LAB_Q"; do
    ip netns exec "$ns" sysctl -qw net.ipv4.conf.all.arp_ignore=1 || return 1
  done
  for a in c-br c-e c-q; do ip -n "$LAB_C" link set "$a" up || return 1; done
  ip -n "$LAB_E" link set e-c up && ip -n "$LAB_Q" link set q-c up || return 1

  # The routed part.
  ip -n "$LAB_C" link add c-r type veth peer name r-c netns "$LAB_R" || return 1
  ip -n "$LAB_R" link add r-t type veth peer name t-r netns "$LAB_T" || return 1
  ip -n "$LAB_C" addr add 10.77.4.1/24 dev c-r && ip -n "$LAB_R" addr add 10.77.4.2/24 dev r-c || return 1
  ip -n "$LAB_R" addr add 10.77.6.1/24 dev r-t && ip -n "$LAB_T" addr add 10.77.6.2/24 dev t-r || return 1
  batch=$(for a in $LIVE_TCP_OPEN $LIVE_TCP_RST $LIVE_PROHIBITED; do echo "address add 10.77.5.$a/32 dev t-r"; done)
  ip -n "$LAB_T" -batch - <<<"$batch" || return 1
  ip -n "$LAB_C" link set c-r up && ip -n "$LAB_R" link set r-c up && ip -n "$LAB_R" link set r-t up || return 1
  ip -n "$LAB_T" link set t-r up || return 1
  ip -n "$LAB_C" route add 10.77.5.0/24 via 10.77.4.2 || return 1
  ip -n "$LAB_R" route add 10.77.5.0/24 dev r-t || return 1
  ip -n "$LAB_T" route add default via 10.77.6.1 || return 1
  ip netns exec "$LAB_R" sysctl -qw net.ipv4.ip_forward=1 || return 1
  local assigned
  assigned=$(for a in $LIVE_TCP_OPEN $LIVE_TCP_RST $LIVE_PROHIBITED; do printf '10.77.5.%s, ' "$a"; done)
  ip netns exec "$LAB_R" nft -f - <<EOT || return 1
table ip lab {
  chain forward {
    type filter hook forward priority 0;
    ip daddr 10.77.5.$LIVE_PROHIBITED reject with icmp type admin-prohibited
    ip daddr 10.77.5.0/24 ip daddr != { ${assigned%, } } drop
  }
}
EOT
  ip netns exec "$LAB_T" nft -f - <<'EOT' || return 1
table ip lab {
  chain input {
    type filter hook input priority 0;
    icmp type echo-request drop
  }
}
EOT
  # Names from the client's own hosts file; no lookup leaves the lab.
  {
    echo "127.0.0.1 localhost"
    echo "10.77.3.2 echo-host"
    echo "10.77.3.102 quiet-host"
    echo "10.77.5.10 web-host"
  } | lab_names "$LAB_C" || return 1
  local listen
  listen=$(for a in $LIVE_TCP_OPEN; do printf '"10.77.5.%s",' "$a"; done)
  ip netns exec "$LAB_T" python3 -c "
import socket, time
held = [socket.create_server((a, 443), backlog=64) for a in [${listen%,}]]
time.sleep(900)
" &
  LIVE_LISTENER=$!
  # Bounded wait until the listener is up.
  local i
  for i in $(seq 1 50); do
    ip netns exec "$LAB_T" ss -ltn 2>/dev/null | grep -q '10.77.5.19:443' && return 0
    sleep 0.1
  done
  echo "the TCP listener of the liveness lab did not start" >&2
  return 1
}

lab_liveness_cleanup() {
  [ -n "$LIVE_LISTENER" ] && kill "$LIVE_LISTENER" 2>/dev/null && wait "$LIVE_LISTENER" 2>/dev/null
  LIVE_LISTENER=""
  local ns
  for ns in "$LAB_C" "$LAB_E" "$LAB_Q" "$LAB_R" "$LAB_T"; do ip netns del "$ns" 2>/dev/null; done
  lab_names_cleanup "$LAB_C"
  return 0
}

# ---------------------------------------------------------------------------------------
# The IPv6 lab:
#
#   client C6 fd77:1::1/64 ── veth ── H6: fd77:1::2-21 answer echo (hop limit 64;
#                                         fd77:1::3 answers with hop limit 128),
#                                         fd77:1::30 drops echo;
#                                         H6 routes fd77:2::/64: fd77:2::5 is refused
#                                         with admin-prohibited, fd77:2::6 with
#                                         address-unreachable
#
# Needs: LAB_C6 and LAB_H6 set (namespace names, unique per run). Addresses are added
# without duplicate address detection, so they answer at once.

V6_ANSWERING="$(printf '%x ' $(seq 2 33) | sed 's/ $//')"   # fd77:1::2 .. fd77:1::21 (hex)
V6_HOP128=3
V6_SILENT=30

lab_v6_setup() {
  local a ns batch
  lab_namespaces "$LAB_C6" "$LAB_H6" || return 1
  for ns in "$LAB_C6" "$LAB_H6"; do
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.accept_dad=0 net.ipv6.conf.default.accept_dad=0 || return 1
    ip netns exec "$ns" sysctl -qw net.ipv6.icmp.ratelimit=0 || return 1
    ip netns exec "$ns" sysctl -qw net.ipv6.conf.all.hop_limit=64 net.ipv6.conf.default.hop_limit=64 || return 1
  done
  ip -n "$LAB_C6" link add c6-h type veth peer name h6-c netns "$LAB_H6" || return 1
  ip -n "$LAB_C6" addr add fd77:1::1/64 dev c6-h nodad || return 1
  batch=$(for a in $V6_ANSWERING $V6_SILENT; do echo "address add fd77:1::$a/64 dev h6-c nodad"; done)
  ip -n "$LAB_H6" -batch - <<<"$batch" || return 1
  ip -n "$LAB_C6" link set c6-h up && ip -n "$LAB_H6" link set h6-c up || return 1
  ip -n "$LAB_C6" -6 route add fd77:2::/64 via fd77:1::2 || return 1
  ip netns exec "$LAB_H6" sysctl -qw net.ipv6.conf.all.forwarding=1 || return 1
  # fd77:2::/64 goes back towards the client, which does not forward: only the two
  # refused addresses get an answer.
  ip -n "$LAB_H6" -6 route add fd77:2::/64 via fd77:1::1 || return 1
  ip netns exec "$LAB_H6" nft -f - <<EOT || return 1
table ip6 lab {
  chain input {
    type filter hook input priority 0;
    ip6 daddr fd77:1::$V6_SILENT icmpv6 type echo-request drop
  }
  chain output {
    type filter hook output priority 0;
    ip6 saddr fd77:1::$V6_HOP128 icmpv6 type echo-reply ip6 hoplimit set 128
  }
  chain forward {
    type filter hook forward priority 0;
    ip6 daddr fd77:2::5 reject with icmpv6 type admin-prohibited
    ip6 daddr fd77:2::6 reject with icmpv6 type addr-unreachable
  }
}
EOT
  # A fresh link may drop the first packets while it comes up: wait (bounded) until an
  # echo gets through.
  local i
  for i in $(seq 1 50); do
    ip netns exec "$LAB_C6" ping -6 -c 1 -W 1 fd77:1::2 >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "the IPv6 lab's link did not come up" >&2
  return 1
}

lab_v6_cleanup() {
  ip netns del "$LAB_C6" 2>/dev/null
  ip netns del "$LAB_H6" 2>/dev/null
  return 0
}
