#!/usr/bin/env bash
# The layering check against a small tree: every planted violation is named, a tree
# that keeps its floors passes.
set -u
check=${1:?path to check_layers.sh}
fail=0
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
plant() { mkdir -p "$tree/$(dirname "$1")" && printf '%s\n' "$2" >"$tree/$1"; }

plant core/a.h '#include <string>
#include "core/b.h"'
plant platform/net/n.cpp '#include <sys/socket.h>
#include "platform/process/p.h"'
plant scanner/engine/e.cpp '#include <QObject>
#include "lists/engine/l.h"
#include "platform/net/n.h"'
plant scanner/ui/w.cpp '#include <QWidget>
#include "scanner/engine/e.h"'
out=$(bash "$check" "$tree" 2>&1); rc=$?
[ $rc -eq 0 ] && echo "ok: a tree that keeps its floors passes" || { echo "FAIL: clean tree ($rc): $out"; fail=1; }

# FILE INCLUDE-LINE: each alone in an otherwise clean tree is reported, naming the file.
while IFS='|' read -r file line; do
  plant "$file" "$line"
  out=$(bash "$check" "$tree" 2>&1); rc=$?
  if [ $rc -eq 1 ] && [[ $out == *"layering: $file:1 includes"* ]]; then
    echo "ok: $file: $line"
  else
    echo "FAIL: not reported: $file: $line ($rc): $out"; fail=1
  fi
  rm "$tree/$file"
done <<'CASES'
scanner/engine/x.cpp|#include "scanner/ui/form_ip_scan.h"
monitor/engine/x.cpp|#include "platform/desktop/desktop_services.h"
scanner/engine/x.cpp|#include <QWidget>
monitor/engine/x.cpp|#include <unistd.h>
core/x.h|#include <QString>
core/x.h|#include "platform/net/icmp_echo.h"
platform/process/x.cpp|#include "platform/net/icmp_socket.h"
platform/net/x.cpp|#include <QWidget>
worker/x.cpp|#include <QString>
worker/x.cpp|#include "scanner/engine/scan_session.h"
scanner/engine/x.cpp|#include "scanner/present/scan_grid_presenter.h"
scanner/present/x.cpp|#include <QWidget>
scanner/present/x.cpp|#include "scanner/ui/scan_grid.h"
cli/x.cpp|#include "scanner/present/scan_view.h"
cli/x.cpp|#include "scanner/ui/form_ip_scan.h"
app/x.cpp|#include "cli/cli_scan.h"
scanner/ui/x.cpp|#include "../engine/e.h"
lists/ui/x.cpp|#include <sys/stat.h>
CASES
exit $fail
