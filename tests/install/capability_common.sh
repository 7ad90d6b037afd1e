# Sourced by the file-capability tests: root check, a 755 scratch folder with a home for
# user 65534, copies of a program with and without cap_net_raw+p, and as_nobody, which
# runs a command as that user in a new network namespace (loopback only, unprivileged
# ICMP sockets off), so nothing leaves the machine and only the capability can help.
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

# capable_copy PROGRAM NAME: $dir/NAME, a copy of PROGRAM holding cap_net_raw+p.
capable_copy() {
  cp "$1" "$dir/$2" && chmod 755 "$dir/$2"
  if ! setcap cap_net_raw+p "$dir/$2" 2>"$dir/setcap.err"; then
    echo "SKIP: this file system keeps no file capabilities: $(cat "$dir/setcap.err")"
    exit 77
  fi
}

as_nobody() {
  unshare -n sh -c 'ip link set lo up && exec "$@"' sh \
    setpriv --reuid=65534 --regid=65534 --clear-groups --inh-caps=-all \
    env HOME="$dir/home" XDG_DATA_HOME="$dir/home" XDG_RUNTIME_DIR="$dir/home" "$@"
}

[ "$(unshare -n cat /proc/sys/net/ipv4/ping_group_range | tr -s '\t ' ' ')" = "1 0" ] \
  && ok "a new namespace has unprivileged ICMP sockets off" \
  || bad "a new namespace allows unprivileged ICMP: this test would prove nothing"
