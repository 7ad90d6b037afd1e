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
