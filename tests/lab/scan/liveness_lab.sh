#!/usr/bin/env bash
# Namespace lab for hosts that ignore ping: korvane-cli scan --sweep with --find-all
# (and --arp, --tcp alone) on a link where half the hosts set icmp_echo_ignore_all, and
# behind a router where hosts drop echo but have a TCP listener or answer RST; as root
# (ARP requests) and as the unprivileged user nobody (the neighbour table).
#
#   liveness_lab.sh KORVANE_CLI
#
# Needs root; exits 77 (skipped) without.
set -u

CLI=${1:?usage: liveness_lab.sh KORVANE_CLI}
HERE=$(cd "$(dirname "$0")" && pwd)

. "$HERE/../lab_common.sh"
lab_require liveness "ip nft timeout setpriv python3 ss" "iproute2, nftables, coreutils, util-linux, python3"

LAB_C=klvc$$ LAB_E=klve$$ LAB_Q=klvq$$ LAB_R=klvr$$ LAB_T=klvt$$ LAB_H=unused
. "$HERE/lab_network.sh"

WORK=$(mktemp -d)
chmod 755 "$WORK"
cleanup() {
  lab_liveness_cleanup
  rm -rf "$WORK"
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

if ! lab_liveness_setup; then
  echo "FAIL: the liveness lab could not be set up"
  exit 1
fi
# The unprivileged user may open datagram ICMP sockets in the client, nothing more.
ip netns exec "$LAB_C" sysctl -qw net.ipv4.ping_group_range="0 2147483647"
QUIET_MAC=$(lab_mac "$LAB_Q" q-c)

# scan WHO OUT ARGS...: korvane-cli scan in the client namespace as root or nobody, with
# a private runtime folder of that user; stdout to OUT, stderr to OUT.err.
scan() {
  local who=$1 out=$2; shift 2
  local home="$WORK/home-$who"
  mkdir -p "$home/runtime" && chmod 700 "$home/runtime"
  [ "$who" = nobody ] && chown -R 65534:65534 "$home"
  : >"$out" && : >"$out.err"
  [ "$who" = nobody ] && chown 65534 "$out" "$out.err"
  HOME=$home XDG_RUNTIME_DIR=$home/runtime XDG_DATA_HOME=$home/data \
    lab_exec "$LAB_C" "$who" "$CLI" scan "$@" >"$out" 2>"$out.err"
}

# check WHAT FILE KIND: the JSON Lines of FILE read by python's json against what the
# lab holds (KIND names the range and what was asked for).
check() {
  local what=$1 file=$2 kind=$3 problems
  problems=$(QUIET_MAC=$QUIET_MAC python3 - "$file" "$kind" <<'PYEOF'
import json, os, sys
path, kind = sys.argv[1], sys.argv[2]
rows = [json.loads(line) for line in open(path, encoding="utf-8")]
hosts = {r["ip"]: r for r in rows if r["type"] == "host"}
summary = rows[-1]
problems = []
def want(what, expected, actual):
    if expected != actual:
        problems.append(f"{what}: expected {expected!r}, got {actual!r}")

if kind.startswith("link"):
    want("rows", 254, len(hosts))
    echo = {f"10.77.3.{k}" for k in range(1, 102)}
    quiet = {f"10.77.3.{k}" for k in range(102, 202)}
    alive = {ip for ip, r in hosts.items() if r["alive"]}
    expected = echo | (quiet if kind != "link-plain" and kind != "link-tcp" else set())
    want("alive set (missing)", set(), expected - alive)
    want("alive set (extra)", set(), alive - expected)
    want("summary alive", len(expected), summary["alive"])
    for ip in echo:
        r = hosts[ip]
        want(f"{ip} via", "echo", r["via"])
        want(f"{ip} ttl", 64, r["ttl"])
    if kind in ("link-root", "link-nobody"):
        for ip in quiet:
            r = hosts[ip]
            want(f"{ip} via", "arp", r["via"])
            want(f"{ip} reason", "arp reply", r["reason"])
            want(f"{ip} mac", os.environ["QUIET_MAC"], r["mac"])
            want(f"{ip} ttl", None, r["ttl"])
            # ARP requests measure a round trip; the neighbour table cannot.
            if kind == "link-root":
                if not isinstance(r["rtt_ms"], (int, float)) or r["rtt_ms"] < 0:
                    problems.append(f"{ip} rtt_ms: {r['rtt_ms']!r}")
            else:
                want(f"{ip} rtt_ms", None, r["rtt_ms"])
        want("10.77.3.102 name", "quiet-host", hosts["10.77.3.102"]["name"])
    # Unassigned: silence, or the kernel's own host-unreachable once its resolution of
    # the address failed (it remembers that for a while, from an earlier scan).
    for k in range(202, 255):
        r = hosts[f"10.77.3.{k}"]
        if r["reason"] not in ("timeout", "host unreachable"):
            problems.append(f"10.77.3.{k} reason: {r['reason']!r}")
else:
    want("rows", 254, len(hosts))
    ports = kind.split(":")[1] if ":" in kind else "443"
    tcp = kind.startswith("routed-tcp") or kind.startswith("routed-root") or kind.startswith("routed-nobody")
    for ip, r in hosts.items():
        k = int(ip.split(".")[3])
        if 10 <= k <= 19 and tcp:
            want(f"{ip} via", f"tcp:{ports}", r["via"])
            want(f"{ip} reason", "tcp connect", r["reason"])
            if not isinstance(r["rtt_ms"], (int, float)):
                problems.append(f"{ip} rtt_ms: {r['rtt_ms']!r}")
        elif 20 <= k <= 29 and tcp:
            want(f"{ip} via", f"tcp-rst:{ports}", r["via"])
            want(f"{ip} reason", "tcp reset", r["reason"])
        elif k == 30:
            want(f"{ip} alive", False, r["alive"])
            want(f"{ip} reason", "administratively prohibited", r["reason"])
        else:
            want(f"{ip} alive", False, r["alive"])
            want(f"{ip} reason", "timeout", r["reason"])
    want("summary alive", 20 if tcp else 0, summary["alive"])
print("\n".join(problems[:12]))
PYEOF
  )
  if [ -z "$problems" ]; then pass; else fail "$what: $problems"; fi
}

ran() {  # ran WHAT RC FILE: the scan exited 0
  [ "$2" -eq 0 ] && pass || fail "$1: exit $2, stderr: $(cat "$3.err")"
}

# On the link, unprivileged first, while the client's neighbour table is still empty:
# the entries come from the echoes' own resolution.
scan nobody "$WORK/link-nobody" 10.77.3.0/24 --sweep --find-all --json
ran "link, nobody" $? "$WORK/link-nobody"
check "link, nobody" "$WORK/link-nobody" link-nobody
grep -q "neighbour table" "$WORK/link-nobody.err" && pass ||
  fail "link, nobody: no word of the neighbour table on stderr: $(cat "$WORK/link-nobody.err")"

ip -n "$LAB_C" neigh flush all
# Under a comma-decimal locale the figures stay as python's json reads them.
LC_ALL=de_DE.UTF-8 scan root "$WORK/link-root" 10.77.3.0/24 --sweep --find-all --json
ran "link, root" $? "$WORK/link-root"
check "link, root" "$WORK/link-root" link-root
[ ! -s "$WORK/link-root.err" ] && pass || fail "link, root: stderr: $(cat "$WORK/link-root.err")"

# With cap_net_raw in its file (as the package installs it), the user's korvane-cli
# opens its packet socket at start, before it gives the capability up, and asks by ARP.
if cp "$CLI" "$WORK/korvane-cli-capable" && chmod 755 "$WORK/korvane-cli-capable" &&
  setcap cap_net_raw+p "$WORK/korvane-cli-capable" 2>/dev/null; then
  ip -n "$LAB_C" neigh flush all
  CLI_SAVED=$CLI CLI=$WORK/korvane-cli-capable
  scan nobody "$WORK/link-capable" 10.77.3.0/24 --sweep --find-all --json
  ran "link, nobody with cap_net_raw" $? "$WORK/link-capable"
  CLI=$CLI_SAVED
  check "link, nobody with cap_net_raw" "$WORK/link-capable" link-root
  [ ! -s "$WORK/link-capable.err" ] && pass ||
    fail "link, nobody with cap_net_raw: stderr: $(cat "$WORK/link-capable.err")"
else
  echo "note: no file capability could be given here (setcap missing, or the file system keeps none); skipped"
fi

# Without --find-all (or with TCP only, which is for routed hosts) the hosts that ignore
# echo stay dead, and the others read as before.
scan root "$WORK/link-plain" 10.77.3.0/24 --sweep --json
ran "link, plain sweep" $? "$WORK/link-plain"
check "link, plain sweep" "$WORK/link-plain" link-plain
scan root "$WORK/link-tcp" 10.77.3.0/24 --sweep --tcp --json
ran "link, --tcp only" $? "$WORK/link-tcp"
check "link, --tcp only" "$WORK/link-tcp" link-tcp

# The exports keep their six columns; a host found by ARP has its MAC and no TTL.
scan root "$WORK/link-csv" 10.77.3.100-103 --sweep --arp --csv "$WORK/link.csv"
ran "link, csv" $? "$WORK/link-csv"
if grep -qE "^3,10\.77\.3\.102,[0-9]+,quiet-host,$QUIET_MAC,\$" "$WORK/link.csv" &&
  [ "$(head -1 "$WORK/link.csv")" = "No,IP,Ping,Host Name,MAC Address,TTL" ]; then pass; else
  fail "link, csv: $(cat "$WORK/link.csv")"
fi

# Behind the router: TCP, unprivileged and as root; a fixed time-out; ARP alone finds
# nothing there.
scan nobody "$WORK/routed-nobody" 10.77.5.0/24 --sweep --find-all --tcp-ports 443 --json
ran "routed, nobody" $? "$WORK/routed-nobody"
check "routed, nobody" "$WORK/routed-nobody" "routed-nobody:443"
LC_ALL=de_DE.UTF-8 scan root "$WORK/routed-root" 10.77.5.0/24 --sweep --tcp --tcp-ports 443 --timeout 300 --json
ran "routed, root" $? "$WORK/routed-root"
check "routed, root" "$WORK/routed-root" "routed-root:443"
scan root "$WORK/routed-arp" 10.77.5.0/24 --sweep --arp --json
ran "routed, --arp only" $? "$WORK/routed-arp"
check "routed, --arp only" "$WORK/routed-arp" routed-arp
# With the default ports the open hosts answer on one of them (443 first, 80 refused).
scan root "$WORK/routed-default" 10.77.5.10-29 --sweep --find-all --json
ran "routed, default ports" $? "$WORK/routed-default"
if python3 - "$WORK/routed-default" <<'PYEOF'; then pass; else fail "routed, default ports: $(cat "$WORK/routed-default")"; fi
import json, sys
rows = [json.loads(l) for l in open(sys.argv[1])]
hosts = [r for r in rows if r["type"] == "host"]
ok = len(hosts) == 20 and all(r["alive"] and r["via"].startswith(("tcp:", "tcp-rst:")) for r in hosts)
sys.exit(0 if ok else 1)
PYEOF

# Options that need --sweep are refused without it.
scan root "$WORK/usage" 10.77.3.1-2 --find-all
[ $? -eq 2 ] && grep -q -- "--find-all is for --sweep" "$WORK/usage.err" && pass ||
  fail "--find-all without --sweep: $(cat "$WORK/usage.err")"

lab_summary liveness
