#!/usr/bin/env bash
# The window program installed as a distribution does (cap_net_raw+p) and started by an
# unprivileged user who points Qt at a plugin of their own: the plugin runs inside the
# program, and must find no capability to raise. The control, a Qt program that keeps
# its file capability, shows that the same plugin would get it.
set -u
korvane=${1:?path to korvane}
host=${2:?path to the control program}
plugin=${3:?path to the plugin}
source "$(dirname "$0")/capability_common.sh"

mkdir -p "$dir/plugins/generic" && cp "$plugin" "$dir/plugins/generic/" && chmod -R a+rX "$dir/plugins"
capable_copy "$korvane" korvane
capable_copy "$host" host

probe() {
  as_nobody QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH="$dir/plugins" QT_QPA_GENERIC_PLUGINS=capprobe \
    timeout 60 "$dir/$1" 2>&1 | grep '^cap-probe:'
}

out=$(probe host)
[ "$out" = "cap-probe: raise=ok packet=ok" ] && ok "control: a program that keeps the capability lends it to the plugin" \
  || bad "control: the plugin did not run or got nothing: [$out]"

out=$(probe korvane)
[ "$out" = "cap-probe: raise=refused packet=refused" ] && ok "korvane: the plugin finds no capability to raise" \
  || bad "korvane: [$out]"
exit $fail
