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
