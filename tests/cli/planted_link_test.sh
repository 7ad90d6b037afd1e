#!/usr/bin/env bash
# Files korvane-cli writes for the user, as root, through a symbolic link in a shared
# sticky folder (like /tmp): another user's link is refused, with the path and the reason,
# status 1 and the file it leads to unchanged; a link of our own is followed (the exports
# and the log) or replaced (the metrics file). Also: two exports to one file are a usage
# error. Scans and pings go to 127.0.0.1 only.
#
#   planted_link_test.sh KORVANE_CLI
set -u

CLI=$(realpath "${1:?usage: planted_link_test.sh KORVANE_CLI}")
. "$(dirname "$0")/scan_common.sh"

# Two exports to one file, however it is written: status 2, the usage, nothing done.
mkdir "$WORK/sub"
printf 'earlier\n' >"$WORK/earlier.csv"
ln -s earlier.csv "$WORK/link.csv"
ln -s "$WORK" "$WORK/here"
expect_usage_errors <<'LIST'
127.0.0.1 127.0.0.1 --csv $WORK/same.csv --xlsx $WORK/same.csv
127.0.0.1 127.0.0.1 --csv $WORK/sub/../same.csv --xlsx $WORK/./same.csv
127.0.0.1 127.0.0.1 --csv $WORK/link.csv --xlsx $WORK/earlier.csv
127.0.0.1 127.0.0.1 --xlsx $WORK/here/same.csv --csv $WORK/same.csv
LIST
cd "$WORK" && run 127.0.0.1 127.0.0.1 --csv same.csv --xlsx "$WORK/same.csv"
cd - >/dev/null
[ "$RC" -eq 2 ] && pass || fail "a relative and an absolute path to one file: exit $RC"
[[ "$ERR" == *"--xlsx and --csv name the same file ($WORK/same.csv)"* ]] && pass ||
  fail "same file: the message does not name it: $ERR"
[ ! -e "$WORK/same.csv" ] && [ "$(cat "$WORK/earlier.csv")" = earlier ] && pass || fail "a usage error wrote an export"

if [ "$(id -u)" -ne 0 ]; then
  # Another user's link needs root to make (chown); the checks above still ran.
  echo "$PASSED passed, $FAILED failed (the planted links need root; not run)"
  [ "$FAILED" -eq 0 ]
  exit
fi

SHARED=$(mktemp -d /tmp/korvane-shared-XXXXXX)
trap 'rm -rf "$WORK" "$SHARED"' EXIT
chmod 1777 "$SHARED"
SECRET=$WORK/secret
chmod 755 "$WORK"
plant() {  # plant NAME OWNER: a link NAME in the shared folder to the secret file
  rm -f "$SHARED/$1"
  ln -s "$SECRET" "$SHARED/$1"
  chown -h "$2:$2" "$SHARED/$1"
}
secret() { printf 'root only\n' >"$SECRET" && chmod 600 "$SECRET"; }
unchanged() {  # unchanged WHAT: the secret file is as it was
  [ "$(cat "$SECRET")" = "root only" ] && [ "$(stat -c %u:%a "$SECRET")" = "0:600" ] && pass ||
    fail "$1: the secret file was changed: $(stat -c %u:%a "$SECRET") $(head -c 80 "$SECRET")"
}
refused() {  # refused WHAT NAME: status 1, and stderr names the path, the owner and the folder
  [ "$RC" -eq 1 ] && pass || fail "$1: exit $RC (expected 1): $ERR"
  [[ "$ERR" == *"Will not write $SHARED/$2: $SHARED/$2 is a symbolic link of another user (uid 65534) in $SHARED"* ]] &&
    pass || fail "$1: stderr does not say why: $ERR"
  [ -L "$SHARED/$2" ] && pass || fail "$1: the planted link was replaced"
  unchanged "$1"
}
ping_run() {
  timeout 60 "$CLI" ping "$@" >"$WORK/out" 2>"$WORK/err"
  RC=$?
  ERR=$(cat "$WORK/err")
}

# Another user's links: every writer refuses them.
for export in csv xlsx; do
  secret
  plant "out.$export" 65534
  run 127.0.0.1 127.0.0.1 "--$export" "$SHARED/out.$export"
  refused "--$export" "out.$export"
done
secret
plant log.txt 65534
ping_run 127.0.0.1 -c 1 -W 500 --log "$SHARED/log.txt"
refused "--log" log.txt
plant metrics.prom 65534
ping_run 127.0.0.1 -c 1 -W 500 --metrics "$SHARED/metrics.prom"
refused "--metrics" metrics.prom

# The folder's owner's link is followed, as the kernel's rule allows.
OWNED=$(mktemp -d /tmp/korvane-owned-XXXXXX)
trap 'rm -rf "$WORK" "$SHARED" "$OWNED"' EXIT
chmod 1777 "$OWNED" && chown 65534:65534 "$OWNED"
secret
ln -s "$SECRET" "$OWNED/out.csv" && chown -h 65534:65534 "$OWNED/out.csv"
run 127.0.0.1 127.0.0.1 --csv "$OWNED/out.csv"
[ "$RC" -eq 0 ] && pass || fail "the folder owner's link: exit $RC: $ERR"
[ "$(head -n 1 "$SECRET")" = "No,IP,Ping,Host Name,MAC Address,TTL" ] && pass ||
  fail "the folder owner's link was not followed: $(head -c 80 "$SECRET")"

# Our own links are followed (exports, log) or replaced (metrics), status 0.
for export in csv xlsx; do
  secret
  plant "own.$export" 0
  run 127.0.0.1 127.0.0.1 "--$export" "$SHARED/own.$export"
  [ "$RC" -eq 0 ] && pass || fail "own link --$export: exit $RC: $ERR"
  [ -L "$SHARED/own.$export" ] && ! cmp -s <(printf 'root only\n') "$SECRET" && pass ||
    fail "own link --$export: not written through"
done
[ "$(head -c 2 "$SECRET")" = "PK" ] && pass || fail "own link --xlsx: not a workbook"
secret
plant own.log 0
ping_run 127.0.0.1 -c 1 -W 500 --log "$SHARED/own.log"
[ "$RC" -eq 0 ] && pass || fail "own link --log: exit $RC: $ERR"
[ "$(head -n 1 "$SECRET")" = "root only" ] && [ "$(wc -l <"$SECRET")" -gt 1 ] && pass ||
  fail "own link --log: not appended through: $(cat "$SECRET")"
secret
plant own.prom 0
ping_run 127.0.0.1 -c 1 -W 500 --metrics "$SHARED/own.prom"
[ "$RC" -eq 0 ] && pass || fail "own link --metrics: exit $RC: $ERR"
[ -f "$SHARED/own.prom" ] && [ ! -L "$SHARED/own.prom" ] && grep -q '^korvane_ping_sent_total' "$SHARED/own.prom" &&
  pass || fail "own link --metrics: not replaced by the metrics file"
unchanged "own link --metrics"

echo "$PASSED passed, $FAILED failed"
[ "$FAILED" -eq 0 ]
