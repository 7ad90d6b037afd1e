# The sweep over the scan lab, on both kinds of ICMP socket: the same result lines as
# the worker scan, and in JSON the reason of every row without a reply. Sourced by
# scan_lab.sh after lab_setup (needs scan, check_full_result, pass/fail, $WORK).

check_sweep_kind() {
  local kind=$1 rc a k line
  scan "$WORK/sweep-$kind" 10.77.1.1 10.77.1.254 --sweep
  rc=$?
  [ "$rc" -eq 0 ] && pass || fail "sweep ($kind socket): exit $rc, stderr: $(cat "$WORK/sweep-$kind.err")"
  check_full_result "sweep ($kind socket)" "$WORK/sweep-$kind"
  scan "$WORK/sweep-$kind.json" 10.77.1.1-10.77.1.254 --sweep --rate 2000 --json
  rc=$?
  [ "$rc" -eq 0 ] && pass || fail "sweep json ($kind socket): exit $rc"
  mapfile -t lines <"$WORK/sweep-$kind.json"
  [ "${#lines[@]}" -eq 255 ] && pass || fail "sweep json ($kind socket): ${#lines[@]} lines"
  for k in $(seq 1 254); do
    line=${lines[$((k - 1))]:-}
    local answering=0
    for a in $LAB_ANSWERING; do [ "$a" = "$k" ] && answering=1; done
    if [ "$answering" = 1 ]; then
      [[ "$line" == *'"alive":true'*'"reason":"echo reply"}' ]] || fail "sweep json ($kind): row $k: $line"
    else
      # Silent and unassigned addresses alike: the host-unreachable for an unassigned one
      # comes after ARP gave up (3 s), past both echoes' time-outs, so it is ignored.
      [[ "$line" == *'"alive":false'*'"reason":"timeout"}' ]] || fail "sweep json ($kind): row $k: $line"
    fi
  done
}

# A host whose filter answers with "administratively prohibited" says so, apart from a
# plain unreachable one; on both kinds of socket.
check_sweep_prohibited() {
  local kind=$1 rc line
  ip netns exec "$LAB_H" nft -f - <<EOF || { fail "prohibited: nft"; return; }
table ip lab-prohibit {
  chain input {
    type filter hook input priority -10;
    ip daddr 10.77.1.31 icmp type echo-request reject with icmp type admin-prohibited
  }
}
EOF
  scan "$WORK/prohibited-$kind.json" 10.77.1.31 10.77.1.31 --sweep --json
  rc=$?
  ip netns exec "$LAB_H" nft delete table ip lab-prohibit
  line=$(head -n 1 "$WORK/prohibited-$kind.json")
  [ "$rc" -eq 0 ] && [[ "$line" == *'"alive":false'*'"reason":"administratively prohibited"}' ]] && pass \
    || fail "prohibited ($kind socket): exit $rc: $line"
}

check_sweep() {
  # A new namespace refuses the datagram socket: the sweep takes the raw one.
  check_sweep_kind raw
  check_sweep_prohibited raw
  ip netns exec "$LAB_C" sysctl -qw net.ipv4.ping_group_range="0 2147483647"
  check_sweep_kind datagram
  check_sweep_prohibited datagram
  ip netns exec "$LAB_C" sysctl -qw net.ipv4.ping_group_range="1 0"
}
