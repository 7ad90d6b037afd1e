#!/usr/bin/env bash
# `cmake --install BUILD --prefix /usr` into a staging folder (DESTDIR), as a packager
# runs it: exactly the expected files, each where the freedesktop and Debian rules put
# it, and every one accepted by the desktop's own validators.
set -u
build=${1:?build folder} id=${2:?desktop id} version=${3:?version}
fail=0
ok() { echo "ok: $*"; }
bad() { echo "FAIL: $*"; fail=1; }
for tool in desktop-file-validate appstreamcli python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: needs $tool (packages desktop-file-utils, appstream, python3)"; exit 1; }
done
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
if ! DESTDIR="$stage" cmake --install "$build" --prefix /usr >"$stage.log" 2>&1; then
  cat "$stage.log"; rm -f "$stage.log"; echo "FAIL: cmake --install"; exit 1
fi
rm -f "$stage.log"

# Exactly these files: nothing missing, nothing stray (no worker, no libraries, no tests).
expected=$(sort <<EOF2
usr/bin/korvane
usr/bin/korvane-cli
usr/share/applications/$id.desktop
usr/share/bash-completion/completions/korvane-cli
usr/share/doc/korvane/changelog.Debian.gz
usr/share/doc/korvane/copyright
usr/share/icons/hicolor/128x128/apps/$id.png
usr/share/icons/hicolor/16x16/apps/$id.png
usr/share/icons/hicolor/256x256/apps/$id.png
usr/share/icons/hicolor/32x32/apps/$id.png
usr/share/icons/hicolor/48x48/apps/$id.png
usr/share/icons/hicolor/scalable/apps/$id.svg
usr/share/lintian/overrides/korvane
usr/share/man/man1/korvane-cli.1.gz
usr/share/man/man1/korvane.1.gz
usr/share/metainfo/$id.metainfo.xml
EOF2
)
actual=$(cd "$stage" && find . -type f -printf '%P\n' | sort)
[ "$actual" = "$expected" ] && ok "installed files" || { bad "installed files differ (< expected, > installed):"; diff <(echo "$expected") <(echo "$actual"); }
for program in korvane korvane-cli; do
  [ -x "$stage/usr/bin/$program" ] && ok "$program is executable" || bad "$program is not executable"
done

desktop=$stage/usr/share/applications/$id.desktop
out=$(desktop-file-validate "$desktop" 2>&1); rc=$?
[ $rc -eq 0 ] && [ -z "$out" ] && ok "desktop-file-validate: no error or warning" || bad "desktop-file-validate ($rc): $out"
field() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(field Icon)" = "$id" ] && [ -f "$stage/usr/share/icons/hicolor/scalable/apps/$(field Icon).svg" ] \
  && ok "the entry's icon is installed" || bad "Icon=$(field Icon) names no installed icon"
exec_program=$(field Exec | cut -d' ' -f1)
[ -x "$stage/usr/bin/$exec_program" ] && ok "the entry starts an installed program" || bad "Exec=$(field Exec)"
[[ ";$(field Categories)" == *";Network;"* && "$(field Name)" == Korvane ]] && ok "name and category" || bad "Name/Categories"

metainfo=$stage/usr/share/metainfo/$id.metainfo.xml
out=$(appstreamcli validate --no-net --explain "$metainfo" 2>&1); rc=$?
[ $rc -eq 0 ] && ! grep -q '^[EW]:' <<<"$out" && ok "appstreamcli validate: no error or warning" || bad "appstreamcli validate ($rc): $out"
# What the metainfo names must exist, and its release must be the programs' version.
python3 - "$metainfo" "$stage" "$id" "$version" "$(dirname "$0")/../../docs/screenshots" <<'PY' || fail=1
import os, sys, xml.etree.ElementTree as ET
path, stage, cid, version, shots = sys.argv[1:]
root = ET.parse(path).getroot()
problems = []
if root.findtext("id") != cid: problems.append("id %r" % root.findtext("id"))
launch = root.findtext("launchable")
if not os.path.isfile(os.path.join(stage, "usr/share/applications", launch or "")): problems.append("launchable %r" % launch)
for b in root.iter("binary"):
    if not os.access(os.path.join(stage, "usr/bin", b.text), os.X_OK): problems.append("binary %r" % b.text)
releases = [r.get("version") for r in root.iter("release")]
if not releases or releases[0] != version: problems.append("newest release %r, version %r" % (releases[:1], version))
images = [i.text for i in root.iter("image")]
if len(images) < 2: problems.append("fewer than two screenshots")
# The published screenshots are the ones kept with the source.
for url in images:
    shot = os.path.join(shots, os.path.basename(url or ""))
    if not os.path.isfile(shot) or open(shot, "rb").read(8) != b"\x89PNG\r\n\x1a\n":
        problems.append("screenshot %r is not in docs/screenshots" % url)
if root.find("content_rating") is None: problems.append("no content rating")
print("FAIL: metainfo: " + "; ".join(problems) if problems else "ok: metainfo names what is installed")
sys.exit(1 if problems else 0)
PY

# Every PNG is the size its folder says, and the SVG is an SVG.
python3 - "$stage/usr/share/icons/hicolor" "$id" <<'PY' || fail=1
import struct, sys, os
base, cid = sys.argv[1:]
problems = []
for size in (16, 32, 48, 128, 256):
    path = os.path.join(base, "%dx%d" % (size, size), "apps", cid + ".png")
    try:
        head = open(path, "rb").read(24)
    except OSError as e:
        problems.append(str(e)); continue
    if head[:8] != b"\x89PNG\r\n\x1a\n": problems.append(path + ": not a PNG"); continue
    w, h = struct.unpack(">II", head[16:24])
    if (w, h) != (size, size): problems.append("%s is %dx%d" % (path, w, h))
try:
    if b"<svg" not in open(os.path.join(base, "scalable", "apps", cid + ".svg"), "rb").read():
        problems.append("the scalable icon is no SVG")
except OSError as e:
    problems.append(str(e))
print("FAIL: icons: " + "; ".join(problems) if problems else "ok: icon sizes")
sys.exit(1 if problems else 0)
PY

# The installed programs say the version written in CMakeLists.txt.
for program in korvane korvane-cli; do
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$stage/usr/bin/$program" --version 2>&1); rc=$?
  [ $rc -eq 0 ] && [ "$out" = "$program $version" ] && ok "$program --version" || bad "$program --version ($rc): $out"
done
exit $fail
