#!/usr/bin/env bash
# Checks the layers by the includes of each source file, in every folder of the product.
# The floors, bottom to top: core/; platform/ (process, then files, net and desktop on
# it); the engines (*/engine, scanner/export); the presenter (scanner/present); the
# windows (*/ui); app/, cli/ and
# worker/ at the top. A file includes only from its own floor's allowed folders or below:
#   core/                 the C++ standard library and core/ only (no Qt, no OS header)
#   platform/process/     core/, itself; no Qt Widgets or Gui
#   platform/files|net/   core/, platform/process/, itself; no Qt Widgets or Gui
#   platform/desktop/     core/, platform/process/, itself
#   engines               core/, platform/ (not the dialogs), engines; no OS header (that
#                         is platform/'s), no Qt Widgets or Gui
#   scanner/present/      core/, platform/ (not the dialogs), engines, itself; no OS
#                         header, no Qt Widgets or Gui
#   */ui/                 all of the above and windows; no OS header
#   cli/                  core/, platform/ (not the desktop's dialogs), engines, cli/;
#                         no Widgets or Gui
#   worker/               core/, platform/process|files|net/, worker/; no Qt at all
#   app/                  anything but cli/ and worker/
# A quoted include never climbs with "..". The build enforces the same through each
# target's include path; this check names the rule a file broke.
# Prints one line per violation, naming the file, the line and the include; exits 1 if
# there is any.
#
#   check_layers.sh SOURCE_DIR [QT_HEADERS_DIR]
#
# With QT_HEADERS_DIR (the folder holding QtCore/, QtGui/, QtWidgets/), a Qt header
# counts as Widgets or Gui when it is found in those modules; without it, by name.
set -uo pipefail

root=${1:?usage: check_layers.sh SOURCE_DIR [QT_HEADERS_DIR]}
qt=${2:-}
cd "$root" || exit 2
if [[ -n $qt && ! -d $qt/QtWidgets ]]; then
  echo "layering: no QtWidgets folder in $qt; Widgets and Gui headers are told by name"
  qt=""
fi
std_headers=" algorithm any array atomic barrier bit bitset charconv chrono codecvt compare
  complex concepts condition_variable coroutine deque exception execution expected filesystem
  format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream
  istream iterator latch limits list locale map memory memory_resource mutex new numbers
  numeric optional ostream queue random ranges ratio regex scoped_allocator semaphore set
  shared_mutex source_location span sstream stack stdexcept stop_token streambuf string
  string_view syncstream system_error thread tuple type_traits typeindex typeinfo
  unordered_map unordered_set utility valarray variant vector version
  cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp csignal cstdarg
  cstddef cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype "
std_headers=" $(echo $std_headers) "  # one space between names, and around them

# OS headers: POSIX, Linux and the C headers that only declare system calls.
os_header='^(unistd\.h|fcntl\.h|spawn\.h|signal\.h|pwd\.h|grp\.h|poll\.h|dirent\.h|dlfcn\.h|termios\.h|pty\.h|sched\.h|semaphore\.h|pthread\.h|ifaddrs\.h|netdb\.h|syslog\.h|libgen\.h|glob\.h|mqueue\.h|(sys|arpa|netinet|net|linux|asm|bits)/.*)$'

# Widgets and Gui class headers, for a run without the Qt folder.
widget_names='^(QtWidgets|QtGui)(/.*)?$|^Q(Widget|Dialog|MainWindow|Label|MessageBox|Painter|PaintEvent|Application|GuiApplication|PushButton|LineEdit|ListWidget|PlainTextEdit|TextEdit|VBoxLayout|HBoxLayout|GridLayout|FormLayout|ScrollBar|MouseEvent|KeyEvent|MenuBar|Menu|Action|ActionGroup|ComboBox|Color|Palette|Font|FontMetrics|Screen|Window|Frame|ShowEvent|CloseEvent|DialogButtonBox|Clipboard|DesktopServices|Icon|Pixmap|Image|CheckBox|RadioButton|SpinBox|TabWidget|TabBar|ToolButton|StatusBar|Splitter|ScrollArea|Brush|Pen)$'

failures=0
fail() {
  echo "layering: $1:$2 includes $3: $4"
  failures=$((failures + 1))
}

is_widgets_header() {
  local name=$1
  if [[ -n $qt ]]; then
    [[ $name =~ ^Qt(Widgets|Gui)/ ]] && return 0
    [[ -e $qt/QtWidgets/$name || -e $qt/QtGui/$name ]] && return 0
    return 1
  fi
  [[ $name =~ $widget_names ]]
}

is_qt_header() { [[ $1 =~ ^Q[A-Za-z]+$ || $1 =~ ^Qt[A-Za-z]*/ ]]; }

engines='(lists|console|scanner|monitor)/engine/|scanner/export/'
platform_plain='platform/(process|files|net)/|platform/desktop/desktop_notify\.h$'

# The folders a file of FOLDER may include from, as one regular expression.
allowed_for() {
  case $1 in
    core/*) echo '^core/' ;;
    platform/process/*) echo '^(core|platform/process)/' ;;
    platform/files/*) echo '^(core|platform/(process|files))/' ;;
    platform/net/*) echo '^(core|platform/(process|net))/' ;;
    platform/desktop/*) echo '^(core|platform/(process|desktop))/' ;;
    lists/engine/* | console/engine/* | scanner/engine/* | monitor/engine/* | scanner/export/*)
      echo "^(core/|$platform_plain|$engines)" ;;
    scanner/present/*) echo "^(core/|$platform_plain|$engines|scanner/present/)" ;;
    */ui/*) echo "^(core/|platform/|$engines|scanner/present/|(lists|console|scanner|monitor)/ui/)" ;;
    cli/*) echo "^(core/|$platform_plain|$engines|cli/)" ;;
    worker/*) echo '^(core|platform/(process|files|net)|worker)/' ;;
    app/*) echo '^(core|platform|lists|console|scanner|monitor|app)/' ;;
  esac
}

check_file() {
  local file=$1 allowed line kind name
  allowed=$(allowed_for "$file")
  while IFS=$'\t' read -r line kind name; do
    if [[ $kind == '"' ]]; then
      if [[ $name == *..* ]]; then
        fail "$file" "$line" "\"$name\"" "a quoted include names its path from the source root, never with .."
      elif ! [[ $name =~ $allowed ]]; then
        fail "$file" "$line" "\"$name\"" "not on a floor below or beside ${file%/*}/"
      fi
      continue
    fi
    case $file in
      core/*)
        [[ $std_headers == *" $name "* ]] ||
          fail "$file" "$line" "<$name>" "core/ uses only the C++ standard library (no Qt, no OS header)" ;;
      worker/*)
        is_qt_header "$name" && fail "$file" "$line" "<$name>" "the worker is started hundreds of times: no Qt" ;;
      platform/desktop/* | app/*) ;;
      platform/*)
        is_widgets_header "$name" && fail "$file" "$line" "<$name>" "only platform/desktop/ uses Qt Widgets or Gui" ;;
      */ui/*)
        [[ $name =~ $os_header ]] && fail "$file" "$line" "<$name>" "OS calls belong in platform/" ;;
      *)
        if [[ $name =~ $os_header ]]; then
          fail "$file" "$line" "<$name>" "OS calls belong in platform/"
        elif is_widgets_header "$name"; then
          fail "$file" "$line" "<$name>" "engines and korvane-cli use QtCore only"
        fi ;;
    esac
  done < <(numbered_includes "$file")
}

# "LINE<tab>KIND<tab>NAME" for each include line of a file.
numbered_includes() {
  awk '
    match($0, /^[ \t]*#[ \t]*include[ \t]*[<"][^>"]+[>"]/) {
      text = substr($0, RSTART, RLENGTH)
      sub(/^[ \t]*#[ \t]*include[ \t]*/, "", text)
      kind = substr(text, 1, 1)
      name = substr(text, 2, length(text) - 2)
      printf "%d\t%s\t%s\n", NR, kind, name
    }' "$1"
}

sources() {
  find "$@" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.in' \) | sort
}

while read -r file; do check_file "$file"; done < <(sources core platform lists console scanner monitor cli worker app)

if ((failures > 0)); then
  echo "layering: $failures violation(s)"
  exit 1
fi
echo "layering: every folder keeps its floor"
