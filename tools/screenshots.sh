#!/usr/bin/env bash
# Takes the screenshots the README shows: the ping window mid-session and the scanner
# after a scan. Korvane runs on a virtual display of its own inside a small network lab
# of its own, so it pings only addresses that exist on this machine:
#
#   client kvshot-cli-PID 10.77.9.10 ── veth ── kvshot-srv-PID: 10.77.9.1, .3-.6 answer,
#                                   │                           .7 drops echoes
#                                   └── veth ── kvshot-far-PID: 10.77.9.2 answers from a
#                                       small responder, 12-30 ms late, and not its
#                                       9th echo
#   every other address of 10.77.9.0/24 is unassigned
#
#   tools/screenshots.sh [BUILD_DIR]        (default: build; needs root)
#
# Builds nothing: build first (./run, or cmake --build BUILD_DIR). Writes, into
# docs/screenshots/, both windows three times: ping-window.png and scanner.png at the
# standard size in the light Fusion palette on a 1280x900 screen, *-maximised.png
# maximised on a 1366x768 screen, and *-dark.png in the dark palette. Everything it starts,
# its namespaces and its files are removed when it ends, also on failure or Ctrl+C.
# KORVANE_SHOT_DISPLAY=:N picks the X display number (default: the first free one).
set -u
cd "$(dirname "$0")/.."

BUILD=${1:-build}
KORVANE=$BUILD/app/korvane
OUT=docs/screenshots

die() { echo "screenshots: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || die "needs root, to create network namespaces: sudo $0 ${1:-}"
[ -x "$KORVANE" ] || die "no $KORVANE: build first (./run, or cmake --build $BUILD)"
missing=""
for tool in ip nft python3 Xvfb openbox xdotool wmctrl xwininfo xwd convert; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
[ -z "$missing" ] || die "missing:$missing; install them: sudo apt-get install iproute2 nftables python3 xvfb openbox xdotool wmctrl x11-utils x11-apps imagemagick"

CLI=kvshot-cli-$$ SRV=kvshot-srv-$$ FAR=kvshot-far-$$
NET=10.77.9 CLIENT=10.77.9.10 TARGET=10.77.9.2
WORK=$(mktemp -d /tmp/kvshot.XXXXXX)
PIDS=()                 # what this script started, stopped in reverse order
MADE_NETNS_DIR=0

# stop_child PID: after its SIGTERM, waits at most 5 s for the child to end, then
# SIGKILL; reaps it either way.
stop_child() {
  local tries state
  for tries in $(seq 50); do
    state=$(ps -o stat= -p "$1" 2>/dev/null)
    [ -z "$state" ] || [ "${state#Z}" != "$state" ] && break
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

cleanup() {
  local i
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    kill "${PIDS[$i]}" 2>/dev/null
  done
  for ((i = ${#PIDS[@]} - 1; i >= 0; i--)); do
    stop_child "${PIDS[$i]}"
  done
  ip netns del "$CLI" 2>/dev/null
  ip netns del "$SRV" 2>/dev/null
  ip netns del "$FAR" 2>/dev/null
  rm -rf "/etc/netns/$CLI"
  [ "$MADE_NETNS_DIR" = 1 ] && rmdir /etc/netns 2>/dev/null
  rm -rf "$WORK"
  return 0
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# in_cli COMMAND...: runs a command in the client namespace, on the lab's display.
in_cli() { ip netns exec "$CLI" env DISPLAY="$DISPLAY_NAME" "$@"; }

# The far host's echo responder: replies 12-30 ms late (the kernel here may lack netem),
# none to the 9th request, so the transcript and the statistics have something to show.
# It ends by itself after ARGV[1] seconds.
RESPONDER='
import random, select, socket, struct, sys, time
def checksum(data):
    if len(data) % 2:
        data += b"\0"
    total = sum(struct.unpack("!%dH" % (len(data) // 2), data))
    total = (total >> 16) + (total & 0xFFFF)
    total += total >> 16
    return ~total & 0xFFFF
sock = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
deadline = time.monotonic() + float(sys.argv[1])
seen = 0
while time.monotonic() < deadline:
    if not select.select([sock], [], [], 1.0)[0]:
        continue
    packet, (source, _) = sock.recvfrom(65535)
    icmp = packet[(packet[0] & 15) * 4:]
    if len(icmp) < 8 or icmp[0] != 8:
        continue
    seen += 1
    if seen == 9:
        continue
    time.sleep(random.uniform(0.012, 0.030))
    body = icmp[4:]
    sock.sendto(struct.pack("!BBH", 0, 0, checksum(b"\0\0\0\0" + body)) + body, (source, 0))
'

setup_lab() {
  local a ns
  for ns in "$CLI" "$SRV" "$FAR"; do
    ip netns add "$ns" && ip -n "$ns" link set lo up || return 1
  done
  ip -n "$CLI" link add kvc type veth peer name kvs netns "$SRV" || return 1
  ip -n "$CLI" link add kvf type veth peer name kvn netns "$FAR" || return 1
  ip -n "$CLI" addr add "$CLIENT/24" dev kvc || return 1
  for a in 1 3 4 5 6 7; do
    ip -n "$SRV" addr add "$NET.$a/24" dev kvs || return 1
  done
  ip -n "$FAR" addr add "$TARGET/24" dev kvn || return 1
  ip -n "$CLI" link set kvc up && ip -n "$SRV" link set kvs up || return 1
  ip -n "$CLI" link set kvf up && ip -n "$FAR" link set kvn up || return 1
  ip -n "$CLI" route add "$TARGET/32" dev kvf src "$CLIENT" || return 1
  # The far host's kernel stays silent: its echoes are the responder's.
  ip netns exec "$FAR" sysctl -qw net.ipv4.icmp_echo_ignore_all=1 || return 1
  ip netns exec "$FAR" python3 -c "$RESPONDER" 600 &
  PIDS+=($!)
  # A host that is up but answers no echo: a Dead row that still gets a MAC address.
  ip netns exec "$SRV" nft -f - <<RULES || return 1
table ip kvshot {
  chain input {
    type filter hook input priority 0;
    ip daddr $NET.7 icmp type echo-request drop
  }
}
RULES
  # Names from a hosts file of the lab's own; unknown names fail at once, no lookup
  # leaves the machine.
  [ -d /etc/netns ] || MADE_NETNS_DIR=1
  mkdir -p "/etc/netns/$CLI" || return 1
  cat >"/etc/netns/$CLI/hosts" <<HOSTS || return 1
127.0.0.1 localhost
$CLIENT workstation.lab
$NET.1 gateway.lab
$TARGET nas.lab
$NET.3 printer.lab
$NET.4 camera.lab
$NET.6 media.lab
HOSTS
  echo "nameserver 127.0.0.1" >"/etc/netns/$CLI/resolv.conf"
  printf 'passwd: files\ngroup: files\nhosts: files dns\n' >"/etc/netns/$CLI/nsswitch.conf"
}

# A saved list a user might have: a few targets and the lab's range (the list file's
# layout: CR LF lines, a group as "=first", 40 spaces, "last", a closing " " line).
seed_list() {
  local dir=$WORK/data/DervikDataBas
  mkdir -p -m 700 "$WORK/data" "$dir" || return 1
  printf '%s\r\n' gateway.lab printer.lab camera.lab \
    "=$NET.1$(printf '%40s' '')$NET.12" " " >"$dir/MiravoIPsList.txt"
}

# start_display SCREEN: a virtual display of that size (WIDTHxHEIGHT) with openbox.
start_display() {
  local fifo=$WORK/displayfd n="" tries
  rm -f "$fifo"
  if [ -n "${KORVANE_SHOT_DISPLAY:-}" ]; then
    DISPLAY_NAME=$KORVANE_SHOT_DISPLAY
    ip netns exec "$CLI" Xvfb "$DISPLAY_NAME" -screen 0 "${1}x24" -nolisten tcp >"$WORK/xvfb.log" 2>&1 &
    PIDS+=($!)
  else
    # Xvfb picks a free display number and tells it.
    mkfifo "$fifo" || return 1
    ip netns exec "$CLI" Xvfb -displayfd 3 -screen 0 "${1}x24" -nolisten tcp 3>"$fifo" >"$WORK/xvfb.log" 2>&1 &
    PIDS+=($!)
    read -r -t 10 n <"$fifo" || { cat "$WORK/xvfb.log" >&2; return 1; }
    DISPLAY_NAME=:$n
  fi
  for tries in $(seq 50); do
    in_cli xwininfo -root >/dev/null 2>&1 && break
    sleep 0.2
  done
  in_cli xwininfo -root >/dev/null 2>&1 || { cat "$WORK/xvfb.log" >&2; return 1; }
  # Started directly, not through in_cli: the pid kept is then openbox's own.
  ip netns exec "$CLI" env DISPLAY="$DISPLAY_NAME" openbox >"$WORK/openbox.log" 2>&1 &
  PIDS+=($!)
  sleep 1
}

# start_korvane PALETTE: the program with a fresh layout, in that palette.
start_korvane() {
  mkdir -p -m 700 "$WORK/runtime" || return 1
  ip netns exec "$CLI" env DISPLAY="$DISPLAY_NAME" XDG_DATA_HOME="$WORK/data" XDG_RUNTIME_DIR="$WORK/runtime" \
    HOME="$WORK" XDG_CONFIG_HOME="$WORK/config" QT_QPA_PLATFORM=xcb ASAN_OPTIONS=detect_leaks=0 \
    "$KORVANE" --reset-layout --palette "$1" >"$WORK/korvane.log" 2>&1 &
  PIDS+=($!)
  MAIN=$(in_cli timeout 30 xdotool search --sync --onlyvisible --name '^Korvane' | head -n 1)
  [ -n "$MAIN" ] || { cat "$WORK/korvane.log" >&2; return 1; }
  in_cli xdotool windowactivate --sync "$MAIN" >/dev/null 2>&1
  sleep 1
}

# shot WINDOW FILE: the window in its frame, without metadata, as a small PNG (a
# palette of 256 colours without dithering looks the same as the full picture here and
# takes a fifth of its size).
shot() {
  local frame root
  in_cli xdotool mousemove 0 0  # no hover highlight or tool tip in the picture
  sleep 0.5
  frame=$(in_cli xwininfo -id "$1" -children | awk '/Parent window id:/ { print $4 }')
  root=$(in_cli xwininfo -root | awk '/Window id:/ { print $4 }')
  # openbox puts the window in a frame of its own; the root as parent means no frame.
  [ -z "$frame" ] || [ "$frame" = "$root" ] && frame=$1
  # Qt gives its windows a colormap other than the default one; xwd then builds the
  # picture window by window and shows black wherever one Qt window lies over another
  # (a dialog, a tool tip), although the screen shows it painted. So only a window that
  # nothing of ours covers is shot this way; `import -window root` reads the screen as is.
  in_cli xwd -silent -id "$frame" |
    convert xwd:- -strip -dither None -colors 256 -define png:exclude-chunks=date,time \
      -define png:compression-level=9 "PNG8:$2"
}

# click WINDOW X Y: a left click at a place of the window (its own pixels).
click() {
  in_cli xdotool mousemove --window "$1" "$2" "$3" click 1
  sleep 0.3
}

# wait_still WINDOW SECONDS: until two pictures of the window 2 s apart are the same
# (the scan has completed and its status line stopped changing), at most SECONDS.
wait_still() {
  local deadline=$((SECONDS + $2)) last="" now
  while [ "$SECONDS" -lt "$deadline" ]; do
    sleep 2
    now=$(in_cli xwd -silent -id "$1" | md5sum)
    [ "$now" = "$last" ] && return 0
    last=$now
  done
  return 1
}

# maximise WINDOW: as the title bar's button does.
maximise() {
  in_cli wmctrl -i -r "$1" -b add,maximized_vert,maximized_horz
  sleep 1.5
}

# stop_run: ends the program, openbox and Xvfb of one set of pictures.
stop_run() {
  local i
  for ((i = ${#PIDS[@]} - 1; i >= 1; i--)); do kill "${PIDS[$i]}" 2>/dev/null; done
  for ((i = ${#PIDS[@]} - 1; i >= 1; i--)); do stop_child "${PIDS[$i]}"; done
  PIDS=("${PIDS[0]}")  # the responder stays for the next set
}

# pictures SUFFIX SCREEN PALETTE MAXIMISED: one set of the two windows.
pictures() {
  start_display "$2" || die "Xvfb did not start"
  start_korvane "$3" || die "Korvane did not show its window"
  [ "$4" = yes ] && maximise "$MAIN"
  # The ping window: the target typed, a dozen echoes, the statistics beside them.
  in_cli xdotool key --window "$MAIN" ctrl+a
  in_cli xdotool type --delay 40 "$TARGET"
  in_cli xdotool key Return
  sleep 8.5
  shot "$MAIN" "$OUT/ping-window$1.png" || die "could not take the ping window"
  in_cli xdotool key F8  # Stop
  # The scanner: its tab, the lab's range typed, Enter twice starts the scan.
  in_cli xdotool key ctrl+Tab
  SCAN=$(in_cli timeout 10 xdotool search --sync --onlyvisible --name '^Korvane' | grep -v "^$MAIN\$" | head -n 1)
  [ -n "$SCAN" ] || die "the scanner window did not show"
  sleep 1
  click "$SCAN" 300 77  # the first address field
  in_cli xdotool key ctrl+a
  in_cli xdotool type --delay 40 "$NET.1"
  in_cli xdotool key Return ctrl+a
  in_cli xdotool type --delay 40 "$NET.12"
  in_cli xdotool key Return
  sleep 5
  wait_still "$SCAN" 60 || die "the scan did not complete within a minute"
  shot "$SCAN" "$OUT/scanner$1.png" || die "could not take the scanner"
  stop_run
}

setup_lab || die "could not build the lab"
seed_list || die "could not write the saved list"
mkdir -p "$OUT" || die "cannot create $OUT"
pictures "" 1280x900 light no
pictures -maximised 1366x768 light yes
pictures -dark 1280x900 dark no
ls -l "$OUT"/*.png
