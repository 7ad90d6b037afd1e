#!/usr/bin/env bash
# The Debian package from a Release build folder: cpack builds it, lintian finds no
# error in it. With KORVANE_PACKAGE_TEST=1 (and root) it is also installed on this
# machine and used as an unprivileged user would, then removed again.
set -u
build=${1:?Release build folder}
fail=0
ok() { echo "ok: $*"; }
bad() { echo "FAIL: $*"; fail=1; }
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || { echo "FAIL: needs $tool (packages cmake, dpkg-dev, lintian)"; exit 1; }
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/korvane_${version}-1_$(dpkg --print-architecture).deb
rm -f "$deb"
(cd "$build" && cpack -G DEB >cpack.log 2>&1) || { cat "$build/cpack.log"; echo "FAIL: cpack"; exit 1; }
[ -f "$deb" ] && ok "built $(basename "$deb") ($(stat -c %s "$deb") bytes)" || { bad "no $deb"; exit 1; }

# Dependencies come from the binaries (shlibdeps); the postinst is in the package.
depends=$(dpkg-deb -f "$deb" Depends)
[[ "$depends" == *libqt6widgets6* && "$depends" == *libc6* ]] && ok "Depends from shlibdeps: $depends" || bad "Depends: [$depends]"
dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -qx './postinst' && ok "postinst present" || bad "no postinst"
[ "$(dpkg-deb -c "$deb" | awk '$6 ~ /usr\/bin\/korvane(-cli)?$/' | wc -l)" -eq 2 ] && ok "both programs in /usr/bin" || bad "programs missing"

# lintian: no error; the warnings are shown.
if [ "$(id -u)" -eq 0 ]; then lint=(lintian --allow-root); else lint=(lintian); fi
report=$("${lint[@]}" "$deb" 2>&1); rc=$?
grep '^[EW]:' <<<"$report"
if [ $rc -eq 0 ] && ! grep -q '^E:' <<<"$report"; then ok "lintian: no error"; else bad "lintian ($rc): $report"; fi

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
