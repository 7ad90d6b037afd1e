# Shared by the korvane-cli scan tests (source it after setting CLI): a work folder that
# is removed on exit and holds the data and runtime folders, pass/fail counting, and
# `run ARGS...`, which runs `korvane-cli scan ARGS...` (bounded) and sets RC, OUT, ERR.
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
export XDG_DATA_HOME=$WORK/data XDG_RUNTIME_DIR=$WORK/runtime
mkdir -p "$XDG_DATA_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"

PASSED=0 FAILED=0
pass() { PASSED=$((PASSED + 1)); }
fail() { FAILED=$((FAILED + 1)); echo "FAIL: $*"; }

run() {
  timeout 60 "$CLI" scan "$@" >"$WORK/out" 2>"$WORK/err"
  RC=$?
  OUT=$(cat "$WORK/out")
  ERR=$(cat "$WORK/err")
}

# expect_usage_errors < LIST: each line holds the arguments of a scan that must be a
# usage error: status 2, the usage text on stderr, nothing printed.
expect_usage_errors() {
  local args
  while IFS= read -r args; do
    eval "run $args"
    [ "$RC" -eq 2 ] && pass || fail "usage error '$args': exit $RC"
    [[ "$ERR" == *"usage: korvane-cli scan FIRST LAST"* ]] && pass || fail "usage error '$args': no usage text: $ERR"
    [ -z "$OUT" ] && pass || fail "usage error '$args': printed '$OUT'"
  done
}
