# Shared by the namespace labs (source it): the root and tool checks, pass/fail
# counting and the closing summary.

# lab_require NAME "TOOLS" "PACKAGES": skip (77) without root; fail without the tools.
lab_require() {
  local name=$1 tools=$2 packages=$3 tool missing=""
  if [ "$(id -u)" -ne 0 ]; then
    echo "SKIP: the $name lab needs root to create network namespaces (CI runs it as root)."
    exit 77
  fi
  for tool in $tools; do
    command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
  done
  if [ -n "$missing" ]; then
    echo "FAIL: the $name lab needs:$missing (Debian packages $packages)"
    exit 1
  fi
}

PASSED=0 FAILED=0
pass() { PASSED=$((PASSED + 1)); }
fail() { FAILED=$((FAILED + 1)); echo "FAIL: $*"; }

# lab_summary NAME: prints the counts; succeeds only when nothing failed.
lab_summary() {
  echo "$1 lab: $PASSED passed, $FAILED failed"
  [ "$FAILED" -eq 0 ]
}

# lab_names NS [RESOLV_OPTIONS] < HOSTS: names for processes started with
# "ip netns exec NS": the hosts file read from standard input, and a resolver on NS's own
# loopback where nothing listens, so unknown names fail at once and no lookup leaves
# the machine. RESOLV_OPTIONS, when given, is an "options ..." line for resolv.conf.
LAB_CREATED_NETNS_DIR=0
lab_names() {
  local ns=$1 options=${2:-}
  [ -d /etc/netns ] || LAB_CREATED_NETNS_DIR=1
  mkdir -p "/etc/netns/$ns" || return 1
  cat >"/etc/netns/$ns/hosts" || return 1
  { echo "nameserver 127.0.0.1"; [ -n "$options" ] && echo "$options"; } >"/etc/netns/$ns/resolv.conf"
  printf 'passwd: files\ngroup: files\nhosts: files dns\n' >"/etc/netns/$ns/nsswitch.conf"
}

# lab_names_cleanup NS: removes what lab_names made (and /etc/netns when it made that).
lab_names_cleanup() {
  rm -rf "/etc/netns/$1"
  [ "$LAB_CREATED_NETNS_DIR" = 1 ] && rmdir /etc/netns 2>/dev/null
  return 0
}

# lab_namespaces NS...: new namespaces, each with its loopback up.
lab_namespaces() {
  local ns
  for ns in "$@"; do
    ip netns add "$ns" && ip -n "$ns" link set lo up || return 1
  done
}

# lab_exec NS WHO COMMAND...: runs a command in NS (at most 60 s), as root or, for WHO
# "nobody", as the unprivileged user nobody without capabilities.
lab_exec() {
  local ns=$1 who=$2; shift 2
  if [ "$who" = nobody ]; then
    timeout 60 ip netns exec "$ns" setpriv --reuid=65534 --regid=65534 --clear-groups -- "$@"
  else
    timeout 60 ip netns exec "$ns" "$@"
  fi
}
