#!/usr/bin/env bash
# korvane-cli as a distribution installs it: CAP_NET_RAW as a file capability in the
# permitted set only (cap_net_raw+p), run by an unprivileged user where unprivileged ICMP
# sockets are off. A fresh network namespace has them off (ping_group_range "1 0") and
# only its own loopback, so nothing leaves the machine.
set -u
cli=${1:?path to korvane-cli}
if [ "$(id -u)" -ne 0 ]; then
  echo "SKIP: giving a file capability and switching users needs root (CI runs as root)."
  exit 77
fi
for tool in setcap unshare setpriv ip; do
  command -v "$tool" >/dev/null || { echo "FAIL: needs $tool (packages libcap2-bin, util-linux, iproute2)"; exit 1; }
done
fail=0
ok() { echo "ok: $*"; }
bad() { echo "FAIL: $*"; fail=1; }

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
chmod 755 "$dir"
mkdir -m 700 "$dir/home" && chown 65534:65534 "$dir/home"
cp "$cli" "$dir/plain" && cp "$cli" "$dir/capable" && chmod 755 "$dir/plain" "$dir/capable"
if ! setcap cap_net_raw+p "$dir/capable" 2>"$dir/setcap.err"; then
  echo "SKIP: this file system keeps no file capabilities: $(cat "$dir/setcap.err")"
  exit 77
fi

# as_nobody CMD...: in a new network namespace with its loopback up, as user 65534.
as_nobody() {
  unshare -n sh -c 'ip link set lo up && exec "$@"' sh \
    setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
    env HOME="$dir/home" XDG_DATA_HOME="$dir/home" XDG_RUNTIME_DIR="$dir/home" "$@"
}

[ "$(unshare -n cat /proc/sys/net/ipv4/ping_group_range | tr -s '\t ' ' ')" = "1 0" ] \
  && ok "a new namespace has unprivileged ICMP sockets off" \
  || bad "a new namespace allows unprivileged ICMP: this test would prove nothing"

# Without the capability the echoes cannot be sent: the check below can fail.
out=$(as_nobody "$dir/plain" ping 127.0.0.1 -c 2 -i 50 2>&1); rc=$?
[ "$rc" -ne 0 ] && [[ "$out" != *"Received = 2"* ]] && ok "no capability: no replies (status $rc)" \
  || bad "no capability, yet: status $rc: $out"

# With it, both echoes come back.
out=$(as_nobody "$dir/capable" ping 127.0.0.1 -c 2 -i 50 2>&1); rc=$?
[ "$rc" -eq 0 ] && [[ "$out" == *"Received:   2"* ]] && ok "cap_net_raw+p: replies" \
  || bad "cap_net_raw+p: status $rc: $out"

# The fast sweep opens its own socket the same way.
out=$(as_nobody "$dir/capable" scan 127.0.0.1 127.0.0.3 --sweep 2>&1); rc=$?
[ "$rc" -eq 0 ] && [ "$(grep -c '^[123],127\.0\.0\.[123],[0-9]*,.*,64$' <<<"$out")" -eq 3 ] && ok "cap_net_raw+p: sweep replies" \
  || bad "cap_net_raw+p sweep: status $rc: $out"

# The scan workers are programs of their own that no file capability reaches: a worker
# scan is refused with what to do instead of showing every address as dead.
out=$(as_nobody "$dir/capable" scan 127.0.0.1 127.0.0.3 2>&1); rc=$?
[ "$rc" -eq 1 ] && [[ "$out" == *"scan workers cannot send ICMP echoes"*"--sweep"* ]] && [[ "$out" != *Dead* ]] \
  && ok "worker scan refused with its reason" || bad "worker scan without ICMP for workers: status $rc: $out"

# The capability is effective only while the socket opens: during the session the
# process runs without it.
as_nobody "$dir/capable" ping 127.0.0.1 -c 30 -i 100 >/dev/null 2>&1 &
runner=$!
eff="" prm=""
for _ in $(seq 1 50); do
  pid=$(pgrep -P "$runner" -x capable | head -1)
  if [ -n "$pid" ]; then
    eff=$(awk '/^CapEff/ {print $2}' "/proc/$pid/status" 2>/dev/null)
    prm=$(awk '/^CapPrm/ {print $2}' "/proc/$pid/status" 2>/dev/null)
    [ -n "$eff" ] && break
  fi
  sleep 0.1
done
kill "$runner" 2>/dev/null; wait "$runner" 2>/dev/null
[ "$prm" = "0000000000002000" ] && ok "the session holds CAP_NET_RAW permitted" || bad "permitted set during the session: [$prm]"
[ "$eff" = "0000000000000000" ] && ok "effective set empty during the session" || bad "effective set during the session: [$eff]"
exit $fail
