#!/usr/bin/env bash
# Fault lab: what korvane-cli does on a full disk, with paths that are no files, with a
# worker file or folder another user planted, and with a list file that is a link, all
# as root. It runs in its own mount namespace (unshare -m) with small tmpfs mounts, so
# nothing outside is touched; scans only ever target 127.0.0.0/8.
#
#   faults_lab.sh KORVANE_CLI LIST_FILE_HELPER
#
# Exit statuses it holds korvane-cli to: an export (--csv, --xlsx) or a log (--log)
# that cannot be written gives 1 after the result, with a message naming the file and
# the reason, and leaves an earlier file as it was; a --log path that is no regular
# file (a pipe, a device, a file of /proc) is refused before anything runs, with 1.
# Needs root; exits 77 (skipped) without.
set -u

CLI=${1:?usage: faults_lab.sh KORVANE_CLI LIST_FILE_HELPER}
LIST_HELPER=${2:?usage: faults_lab.sh KORVANE_CLI LIST_FILE_HELPER}

. "$(dirname "$0")/../lab_common.sh"
lab_require faults "unshare mount setpriv timeout mkfifo unzip cmp" "util-linux, coreutils, unzip"

# Everything below runs in a mount namespace of its own: the tmpfs mounts vanish with it.
if [ -z "${KORVANE_FAULTS_LAB_INSIDE:-}" ]; then
  KORVANE_FAULTS_LAB_INSIDE=1 exec unshare -m --propagation private bash "$0" "$@"
fi

WORK=$(mktemp -d)
chmod 755 "$WORK"  # uid 65534 must reach its own folders below
export HOME=$WORK/home XDG_DATA_HOME=$WORK/data XDG_RUNTIME_DIR=$WORK/runtime
mkdir -p "$HOME" "$XDG_DATA_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
FULL=$WORK/full
mkdir "$FULL"
mount -t tmpfs -o size=64k tmpfs "$FULL" || { echo "FAIL: cannot mount a tmpfs"; exit 1; }
cleanup() {
  umount "$FULL" 2>/dev/null
  rm -rf "$WORK"
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# fill_disk: the tmpfs has no byte left.
fill_disk() {
  rm -f "$FULL/filler"
  dd if=/dev/zero of="$FULL/filler" bs=1k 2>/dev/null
  [ "$(df --output=avail "$FULL" | tail -1 | tr -d ' ')" = 0 ] || fail "the tmpfs still has room"
}

# run NAME SECONDS COMMAND...: korvane-cli bounded; output to $WORK/NAME.out/.err, the
# exit status to RC and the time taken (s) to TOOK.
run() {
  local name=$1 seconds=$2; shift 2
  local start=$SECONDS
  timeout "$seconds" "$CLI" "$@" >"$WORK/$name.out" 2>"$WORK/$name.err"
  RC=$?
  TOOK=$((SECONDS - start))
  OUT=$(cat "$WORK/$name.out") ERR=$(cat "$WORK/$name.err")
}

# A sound scan first: its exports are the "earlier files" of the full-disk cases.
run first 120 scan 127.0.0.1 127.0.0.3 --csv "$FULL/scan.csv" --xlsx "$FULL/scan.xlsx"
[ "$RC" = 0 ] && pass || fail "first scan: exit $RC: $ERR"
[ -s "$FULL/scan.csv" ] && unzip -tq "$FULL/scan.xlsx" >/dev/null 2>&1 && pass ||
  fail "first scan: no sound exports"
cp "$FULL/scan.csv" "$WORK/earlier.csv" && cp "$FULL/scan.xlsx" "$WORK/earlier.xlsx"
# An earlier log of a whole page (4096 bytes), so the next line needs a new one.
{ head -c 4094 /dev/zero | tr '\0' x; printf '\r\n'; } >"$FULL/ping.txt" && cp "$FULL/ping.txt" "$WORK/earlier.txt"

# Full disk: KIND|COMMAND ARGS (the file is the last argument).
fill_disk
while IFS='|' read -r kind args; do
  file=${args##* }
  # shellcheck disable=SC2086
  run "full-$kind" 120 $args
  [ "$RC" = 1 ] && pass || fail "full disk, $kind: exit $RC, expected 1 (stderr: $ERR)"
  [[ "$ERR" == *"$file"*"No space left on device"* ]] && pass ||
    fail "full disk, $kind: stderr does not name $file and the reason: $ERR"
  cmp -s "$file" "$WORK/earlier.${file##*.}" && pass || fail "full disk, $kind: the earlier $file changed"
  [ -z "$(find "$FULL" -name "$(basename "$file").*")" ] && pass || fail "full disk, $kind: a temporary file was left"
done <<LIST
csv|scan 127.0.0.1 127.0.0.3 --csv $FULL/scan.csv
xlsx|scan 127.0.0.1 127.0.0.3 --xlsx $FULL/scan.xlsx
log|ping 127.0.0.1 -c 5 -i 50 --log $FULL/ping.txt
LIST
# The ping still printed its summary before ending with 1.
grep -q -- "^-\{62\}$" "$WORK/full-log.out" && pass || fail "full disk, log: no summary: $(cat "$WORK/full-log.out")"
rm -f "$FULL/filler"

# Paths that are no regular files, as --log: refused at once, nothing pinged.
mkfifo "$WORK/pipe"
while IFS='|' read -r path why; do
  run "log-$why" 10 ping 127.0.0.1 -c 3 -i 50 --log "$path"
  [ "$RC" = 1 ] && pass || fail "--log $path: exit $RC, expected 1"
  [ "$TOOK" -le 3 ] && pass || fail "--log $path: took ${TOOK}s (blocked?)"
  [[ "$ERR" == *"Cannot use $path as the ping log: "*"$why"* ]] && pass || fail "--log $path: stderr: $ERR"
  [ -z "$OUT" ] && pass || fail "--log $path: something ran: $OUT"
done <<LIST
$WORK/pipe|pipe
/dev/null|device
/proc/self/status|kernel
LIST
[ -p "$WORK/pipe" ] && pass || fail "the pipe was replaced"

# A worker that uid 65534 planted is never run: in a worker folder it owns (the folder is
# refused and the cache folder used instead), and as a file in our own folder (replaced
# by this build's worker).
WORKER=$(basename "$(ls "$XDG_RUNTIME_DIR"/korvane/Brolvek*.exe)")
MARK=$WORK/marks
mkdir -m 777 "$MARK"
plant() {  # plant FOLDER: uid 65534 writes the worker file into FOLDER
  setpriv --reuid 65534 --regid 65534 --clear-groups sh -c \
    "printf '#!/bin/sh\ntouch $MARK/ran\n' >'$1/$WORKER' && chmod 755 '$1/$WORKER'"
}
FOREIGN=$WORK/foreign
mkdir "$FOREIGN" && chown 65534:65534 "$FOREIGN"
setpriv --reuid 65534 --regid 65534 --clear-groups mkdir -m 700 "$FOREIGN/korvane"
plant "$FOREIGN/korvane"
OWN=$WORK/own
mkdir -p "$OWN/korvane" && chmod 777 "$OWN/korvane"
plant "$OWN/korvane"
chmod 700 "$OWN/korvane"
for runtime in "$FOREIGN" "$OWN"; do
  XDG_RUNTIME_DIR=$runtime run "worker-$(basename "$runtime")" 120 scan 127.0.0.1 127.0.0.3
  [ "$RC" = 0 ] && pass || fail "planted worker in $runtime: exit $RC: $ERR"
  [ ! -e "$MARK/ran" ] && pass || fail "planted worker in $runtime: it was run"
  rm -f "$MARK/ran"
done
[ "$(stat -c %u "$FOREIGN/korvane/$WORKER")" = 65534 ] && pass || fail "the foreign folder's file was touched"
[ "$(stat -c %u:%a "$OWN/korvane/$WORKER")" = "0:755" ] && pass ||
  fail "the planted file in our folder was not replaced: $(stat -c %u:%a "$OWN/korvane/$WORKER")"
[ "$(stat -c %a "$HOME/.cache/korvane")" = 700 ] && [ -x "$HOME/.cache/korvane/$WORKER" ] && pass ||
  fail "the worker did not go to a private cache folder"

# A list file that is a link (to a copy of /etc/passwd) is not written through as root.
LIST_DATA=$WORK/listdata/DervikDataBas
mkdir -p "$LIST_DATA" && chmod 700 "$LIST_DATA"
cp /etc/passwd "$WORK/passwd-copy"
ln -s "$WORK/passwd-copy" "$LIST_DATA/MiravoIPsList.txt"
touch "$WORK/go"
timeout 30 "$LIST_HELPER" add "$LIST_DATA/" host 1 "$WORK/go" 2>"$WORK/list.err"
RC=$?
[ "$RC" = 1 ] && pass || fail "symlinked list: exit $RC, expected 1"
[[ "$(cat "$WORK/list.err")" == *"Will not write $LIST_DATA/MiravoIPsList.txt: it is a symbolic link"* ]] && pass ||
  fail "symlinked list: $(cat "$WORK/list.err")"
cmp -s /etc/passwd "$WORK/passwd-copy" && [ -L "$LIST_DATA/MiravoIPsList.txt" ] && pass ||
  fail "symlinked list: the file behind the link changed"
[ "$(stat -c %a "$LIST_DATA/MiravoIPsList.txt.lock")" = 600 ] && pass || fail "the lock file is not 0600"

lab_summary faults
