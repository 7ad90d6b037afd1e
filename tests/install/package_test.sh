#!/usr/bin/env bash
# The Debian package from a Release build folder: cpack builds it, lintian finds no
# error in it, its Depends and its machine-readable copyright file are checked. Given a
# second build folder of the same tree and configuration (TWIN), the package is built
# there too and must be the same bytes (SOURCE_DATE_EPOCH gives every time stamp; the
# caller sets it before building both). With KORVANE_PACKAGE_TEST=1 (and root) the
# package is also installed on this machine and used as an unprivileged user would,
# then removed again.
set -u
build=${1:?Release build folder} twin=${2:-}
fail=0
ok() { echo "ok: $*"; }
bad() { echo "FAIL: $*"; fail=1; }
for tool in cpack dpkg-deb dpkg-shlibdeps lintian python3; do
  command -v "$tool" >/dev/null || { echo "FAIL: needs $tool (packages cmake, dpkg-dev, lintian, python3)"; exit 1; }
done
# python3-debian belongs to Debian's own python3, which another python3 on PATH may hide.
py=/usr/bin/python3
"$py" -c 'import debian.copyright' 2>/dev/null || { echo "FAIL: needs python3-debian"; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=korvane_${version}-1_$(dpkg --print-architecture).deb
# package FOLDER: builds FOLDER/$name, or says why not.
package() {
  rm -f "$1/$name"
  (cd "$1" && cpack -G DEB >cpack.log 2>&1) || { cat "$1/cpack.log"; echo "FAIL: cpack in $1"; return 1; }
  [ -f "$1/$name" ] || { echo "FAIL: no $1/$name"; return 1; }
}
deb=$build/$name
package "$build" || exit 1
ok "built $name ($(stat -c %s "$deb") bytes)"

# Dependencies: the libraries from the binaries (shlibdeps), and the programs the
# package runs: setcap in the postinst, ip and ss in the command panel.
depends=$(dpkg-deb -f "$deb" Depends)
depends_ok=1
for needed in libqt6widgets6 libc6 libcap2-bin iproute2; do
  # One entry of the comma-separated list, with or without a version.
  grep -qE "(^|, )$needed( \(|,|$)" <<<"$depends" || { bad "Depends lacks $needed: [$depends]"; depends_ok=0; }
done
[ $depends_ok -eq 1 ] && ok "Depends: $depends"
grep -q libcap2-bin <<<"$(dpkg-deb -f "$deb" Recommends)" && bad "libcap2-bin is both depended on and recommended"

# The copyright file as shipped, in Debian's machine-readable format (python3-debian
# parses it strictly): every Files stanza has Copyright and License, and every licence
# it names has its text, in the stanza or in a License stanza of its own.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb -x "$deb" "$scratch/root"
out=$("$py" - "$scratch/root/usr/share/doc/korvane/copyright" 2>&1 <<'PY'
import os, re, sys
from debian.copyright import Copyright, NotMachineReadableError
try:
    text = open(sys.argv[1], encoding="utf-8").read()
except OSError as e:
    sys.exit(str(e))
try:
    c = Copyright(text.splitlines(True), strict=True)
except (NotMachineReadableError, ValueError) as e:
    sys.exit("not machine-readable: %s" % e)
problems = []
if c.header.format != "https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/":
    problems.append("Format: %r" % c.header.format)
files = list(c.all_files_paragraphs())
if not files or files[0].files != ("*",):
    problems.append("the first Files stanza is not Files: *")
texts = {p.license.synopsis for p in c.all_license_paragraphs() if p.license.text.strip()}
for p in files:
    where = "Files: " + " ".join(p.files)
    if not (p.copyright or "").strip():
        problems.append(where + " has no Copyright")
    if p.license is None or not p.license.synopsis:
        problems.append(where + " has no License")
    elif not p.license.text.strip() and p.license.synopsis not in texts:
        problems.append(where + ": no text for licence %r" % p.license.synopsis)
# A licence text that points to Debian's copy names one that is there.
for path in re.findall(r"/usr/share/common-licenses/[\w.+-]+", text):
    if not os.path.isfile(path.rstrip(".")):
        problems.append("no " + path)
print("; ".join(problems) if problems else
      "%d Files stanza(s), licences %s" % (len(files), sorted({p.license.synopsis for p in files})))
sys.exit(1 if problems else 0)
PY
) && ok "machine-readable copyright: $out" || bad "copyright: $out"
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx './postinst' && ok "postinst present" || bad "no postinst"
[ "$(dpkg-deb -c "$deb" | awk '$6 ~ /usr\/bin\/korvane(-cli)?$/' | wc -l)" -eq 2 ] && ok "both programs in /usr/bin" || bad "programs missing"

# lintian: no error and no warning. What it reports that is right for this package is
# overridden in the package itself (dist/debian/korvane.lintian-overrides), each with why.
if [ "$(id -u)" -eq 0 ]; then lint=(lintian --allow-root); else lint=(lintian); fi
report=$("${lint[@]}" --fail-on error,warning "$deb" 2>&1); rc=$?
grep '^[EW]:' <<<"$report"
if [ $rc -eq 0 ] && ! grep -q '^[EW]:' <<<"$report"; then ok "lintian: no error, no warning"; else bad "lintian ($rc): $report"; fi
dpkg-deb -c "$deb" | grep ' ./usr/share/lintian/overrides/korvane$' >/dev/null && ok "lintian overrides shipped" || bad "no lintian overrides in the package"

# No folder of this machine is named in the shipped programs: the source folder and
# the build folders are mapped away at compile time.
source=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
leaks=""
for path in "$source" "$(cd "$build" && pwd -P)" ${twin:+"$(cd "$twin" && pwd -P)"}; do
  for program in korvane korvane-cli; do
    grep -qaF "$path" "$scratch/root/usr/bin/$program" && leaks+=" $program:$path"
  done
done
[ -z "$leaks" ] && ok "no build path in the programs" || bad "build paths in the programs:$leaks"

# Built again from the same tree in the twin folder: the same bytes.
if [ -n "$twin" ] && [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  bad "comparing two builds needs SOURCE_DATE_EPOCH, set while building both folders"
elif [ -n "$twin" ]; then
  if package "$twin"; then
    if cmp -s "$deb" "$twin/$name"; then
      ok "two builds give the same package (sha256 $(sha256sum <"$deb" | cut -c1-16))"
    else
      bad "the packages of $build and $twin differ; the files that differ:"
      dpkg-deb -x "$twin/$name" "$scratch/twin"
      diff -rq "$scratch/root" "$scratch/twin"
      diff <(dpkg-deb --ctrl-tarfile "$deb" | tar -tv) <(dpkg-deb --ctrl-tarfile "$twin/$name" | tar -tv)
      diff <(dpkg-deb --fsys-tarfile "$deb" | tar -tv) <(dpkg-deb --fsys-tarfile "$twin/$name" | tar -tv) | head -n 20
    fi
  else
    bad "cpack in $twin"
  fi
fi

if [ "${KORVANE_PACKAGE_TEST:-0}" = 1 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    bad "KORVANE_PACKAGE_TEST=1 installs the package and needs root"
  else
    was_installed=0
    dpkg-query -W -f='${Status}' korvane 2>/dev/null | grep -q "install ok installed" && was_installed=1
    if dpkg -i "$deb"; then
      ok "dpkg -i"
      caps=$(getcap /usr/bin/korvane /usr/bin/korvane-cli)
      [ "$(grep -c 'cap_net_raw=p' <<<"$caps")" -eq 2 ] && ok "postinst gave cap_net_raw+p" || bad "capabilities after install: [$caps]"
      home=$(mktemp -d) && chown 65534:65534 "$home"
      user=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME="$home" XDG_DATA_HOME="$home" XDG_RUNTIME_DIR="$home")
      out=$("${user[@]}" korvane-cli ping 127.0.0.1 -c 2 -i 100 2>&1) && [[ "$out" == *"Received:   2"* ]] \
        && ok "an unprivileged user pings 127.0.0.1" || bad "unprivileged ping: $out"
      # Where unprivileged ICMP sockets are off (a new namespace), only the capability helps.
      out=$(unshare -n sh -c 'ip link set lo up && exec "$@"' sh "${user[@]}" korvane-cli ping 127.0.0.1 -c 2 -i 100 2>&1) \
        && [[ "$out" == *"Received:   2"* ]] && ok "... also with unprivileged ICMP sockets off" || bad "ping through the capability: $out"
      rm -rf "$home"
      man -w korvane-cli >/dev/null 2>&1 && man -w korvane >/dev/null 2>&1 && ok "man finds both pages" || bad "man -w"
      bash -c 'source /usr/share/bash-completion/completions/korvane-cli && complete -p korvane-cli' >/dev/null 2>&1 \
        && ok "completion loads" || bad "completion"
      [ $was_installed -eq 1 ] || dpkg -r korvane >/dev/null
    else
      bad "dpkg -i $deb"
    fi
  fi
fi
exit $fail
