#!/usr/bin/env bash
# korvane-cli as a distribution installs it: CAP_NET_RAW as a file capability in the
# permitted set only (cap_net_raw+p), run by an unprivileged user where unprivileged ICMP
# sockets are off. A fresh network namespace has them off (ping_group_range "1 0") and
# only its own loopback, so nothing leaves the machine.
set -u
cli=${1:?path to korvane-cli}
source "$(dirname "$0")/capability_common.sh"
cp "$cli" "$dir/plain" && chmod 755 "$dir/plain"
capable_copy "$cli" capable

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

# The capability serves only to open the raw sockets at start: during the session the
# process holds none, and nothing it starts can gain one from a file.
as_nobody "$dir/capable" ping 127.0.0.1 -c 30 -i 100 >/dev/null 2>&1 &
runner=$!
eff="" prm="" nnp=""
# Sampled until the program has gone past its start (the first samples may see it just
# after exec, before main has run); a capability that stays is seen for the whole 5 s.
for _ in $(seq 1 50); do
  sleep 0.1
  pid=$(pgrep -P "$runner" -x capable | head -1)
  [ -n "$pid" ] || continue
  eff=$(awk '/^CapEff/ {print $2}' "/proc/$pid/status" 2>/dev/null)
  prm=$(awk '/^CapPrm/ {print $2}' "/proc/$pid/status" 2>/dev/null)
  nnp=$(awk '/^NoNewPrivs/ {print $2}' "/proc/$pid/status" 2>/dev/null)
  [ "$prm" = "0000000000000000" ] && [ "$nnp" = 1 ] && break
done
kill "$runner" 2>/dev/null; wait "$runner" 2>/dev/null
[ "$prm" = "0000000000000000" ] && ok "permitted set empty during the session" || bad "permitted set during the session: [$prm]"
[ "$nnp" = "1" ] && ok "no_new_privs set" || bad "NoNewPrivs during the session: [$nnp]"
[ "$eff" = "0000000000000000" ] && ok "effective set empty during the session" || bad "effective set during the session: [$eff]"
exit $fail
