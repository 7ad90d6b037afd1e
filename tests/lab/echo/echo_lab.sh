#!/usr/bin/env bash
# Namespace lab for the ICMP probe and the resolver.
#
#   echo_lab.sh LAB_ECHO LAB_RESOLVE [KORVANE_CLI]
#
# Builds a small private network out of network namespaces and veth pairs, sends real
# echoes inside it and checks what the probe reports. Every packet stays inside the
# namespaces made here (or on their loopback). Needs root; exits 77 (skipped) without.
#
#   client C ── 192.0.2.0/24 ──── H64   192.0.2.2 answers with TTL 64 (not 99-byte echoes)
#            │                          192.0.2.3 never answers (echo dropped by nft)
#            ├─ 198.51.100.0/24 ─ H128  198.51.100.2 answers with TTL 128
#            └─ 203.0.113.0/24 ── router R 203.0.113.254, C's default route:
#                                  198.18.0.1-5 rejected by nft with ICMP errors
#                                  (99-byte echoes to 198.18.0.1 dropped silently),
#                                  198.18.0.9 reached with TTL 1 (time exceeded)
#   E: loopback only
set -u

ECHO=${1:?usage: echo_lab.sh LAB_ECHO LAB_RESOLVE [KORVANE_CLI]}
RESOLVE=${2:?usage: echo_lab.sh LAB_ECHO LAB_RESOLVE [KORVANE_CLI]}
CLI=${3:-}

. "$(dirname "$0")/../lab_common.sh"
lab_require echo "ip nft setpriv ping timeout" "iproute2, nftables, util-linux, iputils-ping, coreutils"

# Echoes with this payload size go unanswered by H64 (192.0.2.2) and by the router for
# 198.18.0.1, while echoes of other sizes to them are answered: a probe that took the
# answer to someone else's echo for its own would report a reply or an error.
IGNORED_SIZE=99
IGNORED_LENGTH=$((20 + 8 + IGNORED_SIZE))

C=kvc$$ H64=kvh64$$ H128=kvh128$$ R=kvr$$ E=kve$$
NAMESPACES="$C $H64 $H128 $R $E"
BACKGROUND=()

cleanup() {
  local pid ns
  for pid in "${BACKGROUND[@]}"; do kill "$pid" 2>/dev/null; done
  wait 2>/dev/null
  for ns in $NAMESPACES; do ip netns del "$ns" 2>/dev/null; done
  lab_names_cleanup "$C"
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Runs a command in C, as root or as the unprivileged user "nobody" (no capabilities).
in_client() { lab_exec "$C" "$@"; }

# Field of a lab-echo line: field LINE NAME
field() { sed -n "s/.* $2=\([^ ]*\).*/\1/p; s/^$2=\([^ ]*\).*/\1/p" <<<"$1" | head -n1; }

# expect_line WHAT LINE TERM... : every TERM ("name=value") must be in the line.
expect_line() {
  local what=$1 line=$2; shift 2
  local term bad=""
  for term in "$@"; do
    [[ " $line " == *" $term "* ]] || bad="$bad [$term]"
  done
  if [ -z "$bad" ]; then pass; else fail "$what: expected$bad in: ${line:-<no output>}"; fi
}

setup() {
  # shellcheck disable=SC2086
  lab_namespaces $NAMESPACES || return 1
  # Interfaces are made inside the namespaces, so no name can clash with the host's.
  # C's link to H64 comes first, so it is listed before the default-route interface.
  ip -n "$C" link add c-h64 type veth peer name h-c netns "$H64" &&
    ip -n "$C" link add c-h128 type veth peer name h-c netns "$H128" &&
    ip -n "$C" link add c-r type veth peer name r-c netns "$R" &&
    ip -n "$R" link add r-s0 type veth peer name r-s1 || return 1

  ip -n "$C" addr add 192.0.2.1/24 dev c-h64 &&
    ip -n "$C" addr add 198.51.100.1/24 dev c-h128 &&
    ip -n "$C" addr add 203.0.113.1/24 dev c-r &&
    ip -n "$H64" addr add 192.0.2.2/24 dev h-c &&
    ip -n "$H64" addr add 192.0.2.3/24 dev h-c &&
    ip -n "$H128" addr add 198.51.100.2/24 dev h-c &&
    ip -n "$R" addr add 203.0.113.254/24 dev r-c || return 1
  local link
  for link in "$C c-h64" "$C c-h128" "$C c-r" "$H64 h-c" "$H128 h-c" "$R r-c" "$R r-s0" "$R r-s1"; do
    set -- $link
    ip -n "$1" link set "$2" up || return 1
  done
  ip -n "$C" route add default via 203.0.113.254 &&
    ip -n "$C" route add 198.18.0.9/32 via 203.0.113.254 hoplimit 1 &&
    ip -n "$R" route add 198.18.0.0/24 dev r-s0 || return 1

  ip netns exec "$H64" sysctl -qw net.ipv4.ip_default_ttl=64 &&
    ip netns exec "$H128" sysctl -qw net.ipv4.ip_default_ttl=128 &&
    ip netns exec "$C" sysctl -qw net.ipv4.ip_default_ttl=64 &&
    ip netns exec "$R" sysctl -qw net.ipv4.ip_forward=1 &&
    ip netns exec "$R" sysctl -qw net.ipv4.icmp_ratelimit=0 || return 1

  ip netns exec "$H64" nft -f - <<EOF || return 1
table ip lab {
  chain input {
    type filter hook input priority 0;
    ip daddr 192.0.2.3 icmp type echo-request drop
    ip daddr 192.0.2.2 icmp type echo-request ip length $IGNORED_LENGTH drop
  }
}
EOF
  ip netns exec "$R" nft -f - <<EOF || return 1
table ip lab {
  chain forward {
    type filter hook forward priority 0;
    ip daddr 198.18.0.1 ip length $IGNORED_LENGTH drop
    ip daddr 198.18.0.1 reject with icmp type host-unreachable
    ip daddr 198.18.0.2 reject with icmp type net-unreachable
    ip daddr 198.18.0.3 reject with icmp type prot-unreachable
    ip daddr 198.18.0.4 reject with icmp type port-unreachable
    ip daddr 198.18.0.5 reject with icmp type admin-prohibited
  }
}
EOF
  # Counts every IPv4 packet C sends, to prove that a bad address text sends none.
  ip netns exec "$C" nft -f - <<'EOF' || return 1
table ip count {
  counter sent { }
  chain output {
    type filter hook output priority 0;
    counter name sent
  }
}
EOF

  # Names for processes started with "ip netns exec C": the hosts file, and a resolver
  # on C's own loopback where nothing listens, so unknown names fail at once.
  lab_names "$C" <<'EOF' || return 1
127.0.0.1 localhost
192.0.2.2 kv-h64
198.51.100.2 kv-h128
198.18.0.7 kv-multi-a
192.0.2.2 kv-multi-a
192.0.2.2 kv-multi-b
198.18.0.7 kv-multi-b
fd77:1::2 kv-v6host
EOF
}

set_ping_range() { ip netns exec "$C" sysctl -qw net.ipv4.ping_group_range="$1"; }

sent_packets() {
  ip netns exec "$C" nft list counter ip count sent | sed -n 's/.*packets \([0-9]*\).*/\1/p'
}

# ---------------------------------------------------------------------------------------
# Echo outcomes that do not depend on the socket kind: check_outcomes WHO KIND
check_outcomes() {
  local who=$1 kind=$2 tag="$1/$2" line
  # Replies: 127.0.0.1 and both hosts, TTL exactly as each sender set it.
  local target ttl
  for pair in "127.0.0.1 64" "192.0.2.2 64" "198.51.100.2 128"; do
    set -- $pair
    target=$1 ttl=$2
    line=$(in_client "$who" "$ECHO" --kind "$kind" --timeout 2000 "$target")
    expect_line "$tag reply from $target" "$line" status=0 "text=ip success" "from=$target" "ttl=$ttl" \
      bytes=32 data=same
  done

  # Empty and largest payloads come back whole (32,000 bytes travels in fragments).
  local size
  for target in 127.0.0.1 192.0.2.2 198.51.100.2; do
    for size in 0 32000; do
      line=$(in_client "$who" "$ECHO" --kind "$kind" --timeout 3000 --size "$size" "$target")
      expect_line "$tag $size-byte echo to $target" "$line" status=0 "from=$target" "bytes=$size" data=same
    done
  done

  # Silent host: time-out after the full wait, and the record keeps the last reply's
  # RTT and TTL (H128's 128, so a leftover is plain to see).
  local out first second
  out=$(in_client "$who" "$ECHO" --kind "$kind" --timeout 700 198.51.100.2 192.0.2.3)
  first=$(sed -n 1p <<<"$out") second=$(sed -n 2p <<<"$out")
  expect_line "$tag reply before the silent host" "$first" status=0 ttl=128
  expect_line "$tag silent host" "$second" status=11010 "text=Request  timed  out." \
    "rtt=$(field "$first" rtt)" "ttl=$(field "$first" ttl)" "from=$(field "$first" from)"
  local elapsed
  elapsed=$(field "$second" elapsed)
  if [[ "$elapsed" =~ ^[0-9]+$ ]] && [ "$elapsed" -ge 700 ] && [ "$elapsed" -lt 3700 ]; then
    pass
  else
    fail "$tag silent host: time-out of 700 ms ended after '${elapsed}' ms (expected 700 ms or a little more)"
  fi

  # Real ICMP errors from the router, each mapped to its status; never a time-out.
  # (Not the router's own "no route" error: the kernel limits those to one a second per
  # sender whatever icmp_ratelimit says, so after the others it would stay silent.)
  local row status text
  for row in "198.18.0.1|11003|ip dest host unreachable" \
              "198.18.0.2|11002|ip dest net unreachable" \
              "198.18.0.3|11004|ip dest port unreachable" \
              "198.18.0.4|11005|ip dest port unreachable" \
              "198.18.0.5|11003|ip dest host unreachable" \
              "198.18.0.9|11013|ip ttl expired transit"; do
    IFS='|' read -r target status text <<<"$row"
    line=$(in_client "$who" "$ECHO" --kind "$kind" --timeout 2000 "$target")
    expect_line "$tag ICMP error for $target" "$line" "status=$status" "text=$text" from=203.0.113.254
  done
}

# Echoes of other programs and other probes in flight at the same time are never taken
# for ours: check_crowd WHO KIND
check_crowd() {
  local who=$1 kind=$2 tag="$1/$2"
  local dir
  dir=$(mktemp -d)
  # Replies from H64 (other identifiers, other sizes) and errors from R, 100 a second.
  in_client root ping -n -q -i 0.01 -c 300 -w 8 -s 56 192.0.2.2 >"$dir/flood-reply" 2>&1 &
  BACKGROUND+=($!)
  local flood1=$!
  # No -w here: with a deadline ping stops at the first error. -c bounds it.
  in_client root ping -n -q -i 0.01 -c 300 198.18.0.1 >"$dir/flood-error" 2>&1 &
  BACKGROUND+=($!)
  local flood2=$!
  # Two probes in parallel to different hosts, sizes that differ from the floods.
  local args64=() args128=() i
  for i in $(seq 25); do args64+=(192.0.2.2); args128+=(198.51.100.2); done
  in_client "$who" "$ECHO" --kind "$kind" --timeout 2000 --size 111 "${args64[@]}" >"$dir/p64" &
  local p1=$!
  in_client "$who" "$ECHO" --kind "$kind" --timeout 2000 --size 222 "${args128[@]}" >"$dir/p128" &
  local p2=$!
  # Unanswered echoes to the very hosts that answer the floods.
  in_client "$who" "$ECHO" --kind "$kind" --timeout 1500 --size $IGNORED_SIZE 192.0.2.2 >"$dir/no-reply" &
  local p3=$!
  in_client "$who" "$ECHO" --kind "$kind" --timeout 1500 --size $IGNORED_SIZE 198.18.0.1 >"$dir/no-error" &
  local p4=$!
  wait "$p1" "$p2" "$p3" "$p4"
  wait "$flood1" "$flood2"

  local line bad=0 count=0
  while IFS= read -r line; do
    count=$((count + 1))
    [[ " $line " == *" status=0 "*" from=192.0.2.2 "*" ttl=64 bytes=111 data=same "* ]] || bad=$((bad + 1))
  done <"$dir/p64"
  [ "$count" -eq 25 ] && [ "$bad" -eq 0 ] && pass ||
    fail "$tag parallel echoes to 192.0.2.2: $bad of $count lines wrong: $(cat "$dir/p64")"
  bad=0 count=0
  while IFS= read -r line; do
    count=$((count + 1))
    [[ " $line " == *" status=0 "*" from=198.51.100.2 "*" ttl=128 bytes=222 data=same "* ]] || bad=$((bad + 1))
  done <"$dir/p128"
  [ "$count" -eq 25 ] && [ "$bad" -eq 0 ] && pass ||
    fail "$tag parallel echoes to 198.51.100.2: $bad of $count lines wrong: $(cat "$dir/p128")"
  expect_line "$tag unanswered echo among a flood of replies from the same host" "$(cat "$dir/no-reply")" \
    status=11010
  expect_line "$tag unanswered echo among a flood of errors about the same address" "$(cat "$dir/no-error")" \
    status=11010
  # The floods really ran: replies came back, and errors came back.
  grep -Eq '^300 packets transmitted, [1-9][0-9]* received' "$dir/flood-reply" && pass ||
    fail "$tag the reply flood did not run in full: $(cat "$dir/flood-reply")"
  grep -Eq '^300 packets transmitted, .*\+[1-9][0-9]* errors' "$dir/flood-error" && pass ||
    fail "$tag the error flood did not run in full: $(cat "$dir/flood-error")"
  rm -rf "$dir"
  BACKGROUND=()
}

# An unassigned address on C's own link: ARP gives up and C's own kernel reports host
# unreachable about three seconds later. Both kinds at once, each must get its own.
check_arp_failure() {
  local dir
  dir=$(mktemp -d)
  set_ping_range "0 2147483647"
  in_client nobody "$ECHO" --kind dgram --timeout 6000 192.0.2.99 >"$dir/dgram" &
  local p1=$!
  in_client root "$ECHO" --kind raw --timeout 6000 192.0.2.99 >"$dir/raw" &
  local p2=$!
  wait "$p1" "$p2"
  expect_line "nobody/dgram unassigned on-link address" "$(cat "$dir/dgram")" status=11003 from=192.0.2.1
  expect_line "root/raw unassigned on-link address" "$(cat "$dir/raw")" status=11003 from=192.0.2.1
  rm -rf "$dir"
}

check_sockets() {
  local line
  # A new namespace refuses the datagram socket even to root; raw still works for root.
  set_ping_range "1 0"
  line=$(in_client root "$ECHO" --kind dgram --timeout 1000 127.0.0.1)
  expect_line "root/dgram with ping_group_range '1 0'" "$line" status=11050 "text=ip general failure"
  line=$(in_client root "$ECHO" --kind auto --timeout 1000 127.0.0.1)
  expect_line "root/auto falls back to raw" "$line" status=0 from=127.0.0.1 ttl=64
  # Unprivileged with the range closed: no socket at all; a plain failure and advice.
  local kind out
  for kind in auto dgram raw; do
    out=$(in_client nobody "$ECHO" --kind "$kind" --reason --timeout 1000 127.0.0.1)
    expect_line "nobody/$kind without any ICMP socket" "$(sed -n 2p <<<"$out")" status=11050 \
      "text=ip general failure"
  done
  out=$(in_client nobody "$ECHO" --kind auto --reason 127.0.0.1)
  line=$(sed -n 1p <<<"$out")
  if [[ "$line" == "reason=Korvane cannot open an ICMP socket: "*"CAP_NET_RAW"*"ping_group_range"*. ]]; then
    pass
  else
    fail "nobody/auto: expected the one-sentence advice (capability and sysctl), got: $line"
  fi
  out=$(in_client nobody "$ECHO" --kind dgram --reason 127.0.0.1)
  line=$(sed -n 1p <<<"$out")
  [[ "$line" == "reason=Korvane cannot open an unprivileged ICMP socket: "*"ping_group_range"*. ]] && pass ||
    fail "nobody/dgram: expected advice about ping_group_range, got: $line"
  # With the range open the same user gets a working datagram socket and no advice.
  set_ping_range "0 2147483647"
  out=$(in_client nobody "$ECHO" --kind auto --reason 127.0.0.1)
  expect_line "nobody/auto with the range open" "$(tr '\n' ' ' <<<"$out")" reason= status=0
}

check_bad_text() {
  set_ping_range "1 0"
  local before after control text out
  # Control: one good echo is one counted packet, so the counter does see our echoes.
  before=$(sent_packets)
  in_client root "$ECHO" --kind raw --timeout 1000 203.0.113.254 >/dev/null
  after=$(sent_packets)
  if [ "$((after - before))" -eq 1 ]; then pass; else
    fail "packet counter: one echo counted as $((after - before)) packets"
  fi
  before=$(sent_packets)
  for text in 1.2.3.300 203.0.113.300 255.255.255.255 192.0.2.256 1.2.3 abc.def.ghi; do
    out=$(in_client root "$ECHO" --timeout 1000 "$text")
    expect_line "bad address text '$text'" "$out" status=-1 "text=inet_addr: bad IP format"
  done
  after=$(sent_packets)
  if [ "$after" -eq "$before" ]; then pass; else
    fail "bad address texts sent $((after - before)) packets (expected none)"
  fi
}

check_names() {
  local row name expected line
  for row in "kv-h64|192.0.2.2" "kv-h128|198.51.100.2" "kv-multi-a|198.18.0.7" "kv-multi-b|192.0.2.2" \
              "localhost|127.0.0.1" "kv-nosuch|" "kv-nosuch.invalid|" "010.000.002.001|10.0.2.1" \
              "|203.0.113.1"; do
    IFS='|' read -r name expected <<<"$row"
    line=$(timeout 10 ip netns exec "$C" "$RESOLVE" "$name")
    expect_line "resolve '$name'" "$line" "address=$expected"
  done
  line=$(timeout 10 ip netns exec "$C" "$RESOLVE" --reverse 192.0.2.2)
  expect_line "reverse name of 192.0.2.2" "$line" name=kv-h64
  line=$(timeout 10 ip netns exec "$C" "$RESOLVE" --reverse 192.0.2.77)
  expect_line "reverse name of an address with none" "$line" name=
  line=$(timeout 10 ip netns exec "$C" "$RESOLVE" --reverse fd77:1::2)
  expect_line "reverse name of an IPv6 address" "$line" name=kv-v6host
  line=$(timeout 10 ip netns exec "$C" "$RESOLVE" --reverse fd77:1::9)
  expect_line "reverse name of an IPv6 address with none" "$line" name=
  # The local address prefers the default route's interface over an earlier one; a
  # host without a default route uses its first address; loopback alone gives 127.0.0.1.
  for row in "$C|203.0.113.1" "$H64|192.0.2.2" "$E|127.0.0.1"; do
    IFS='|' read -r name expected <<<"$row"
    line=$(timeout 10 ip netns exec "$name" "$RESOLVE" --local)
    expect_line "local address in ${name%%[0-9]*}" "$line" "local=$expected"
  done
}

check_cli() {
  if [ -z "$CLI" ] || [ ! -x "$CLI" ]; then
    echo "note: korvane-cli not built; its lab checks were not run"
    return
  fi
  set_ping_range "1 0"
  local out rc
  out=$(timeout 30 ip netns exec "$C" "$CLI" ping kv-h64 -c 2 -W 1000 2>&1)
  rc=$?
  if [ "$rc" -eq 0 ] && grep -q 'Pinging  192\.0\.2\.2  with ' <<<"$out" && grep -q 'TTL=64' <<<"$out"; then
    pass
  else
    fail "korvane-cli ping kv-h64 (exit $rc) should resolve through the hosts file and get replies: $out"
  fi
  out=$(timeout 30 ip netns exec "$C" "$CLI" ping kv-nosuch.invalid -c 2 -W 1000 2>&1)
  rc=$?
  if [ "$rc" -eq 1 ] && grep -qx '  Unknow  host  kv-nosuch\.invalid \.' <<<"$out"; then
    pass
  else
    fail "korvane-cli ping of an unknown name (exit $rc, expected 1 and the unknown-host line): $out"
  fi
}

# The ping log against real outcomes: a host that answers, one that never does, and a
# router that sends host-unreachable. Each mode keeps only its lines, then the closing
# block; the unreachable line counts as a success for the filter.
check_cli_log() {
  [ -n "$CLI" ] && [ -x "$CLI" ] || return
  local dir mode want got
  dir=$(mktemp -d)
  for mode in all timeouts successes; do
    for target in 192.0.2.2 192.0.2.3 198.18.0.2; do
      timeout 30 ip netns exec "$C" "$CLI" ping "$target" -c 2 -i 100 -W 300 \
        --log "$dir/$mode.txt" --log-mode "$mode" >/dev/null 2>&1
    done
    case $mode in
      all) want="TTL=64 TTL=64 timed timed unreachable unreachable" ;;
      timeouts) want="timed timed" ;;
      successes) want="TTL=64 TTL=64 unreachable unreachable" ;;
    esac
    got=$(grep -v -e '^-' -e '^[A-Z]' -e '^ ' "$dir/$mode.txt" | tr -d '\r' |
          sed -E 's/.*(TTL=64|timed|unreachable).*/\1/' | tr '\n' ' ' | sed 's/ $//')
    if [ "$got" = "$want" ] && [ "$(grep -c '^-\{62\}' "$dir/$mode.txt")" -eq 3 ] &&
       [ "$(grep -c $'\r$' "$dir/$mode.txt")" -eq "$(wc -l <"$dir/$mode.txt")" ]; then
      pass
    else
      fail "korvane-cli --log-mode $mode kept [$got], expected [$want] and three closing blocks with CR LF"
    fi
  done
  rm -rf "$dir"
}

if ! setup; then
  echo "FAIL: could not build the lab network"
  exit 1
fi

check_sockets
check_bad_text
set_ping_range "0 2147483647"
check_outcomes nobody dgram
check_crowd nobody dgram
set_ping_range "1 0"
check_outcomes root raw
check_crowd root raw
check_arp_failure
check_names
check_cli
check_cli_log

lab_summary echo
