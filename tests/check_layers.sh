#!/usr/bin/env bash
# Checks the layers by the includes of each source file:
#   core/     only the C++ standard library and core/ itself (no Qt, no OS header, no
#             other project folder);
#   lists/, monitor/, scanner/, console/: no POSIX or other OS header (those calls are
#             platform/'s), and in their engine files (all but the windows) no Qt
#             Widgets or Gui header.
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

is_window_file() {
  [[ $(basename "$1") =~ ^(form_|frm_|dialog_|command_panel|scan_grid|transcript_view|latency_graph) ]]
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

check_core() {
  local file=$1 line kind name
  while IFS=$'\t' read -r line kind name; do
    if [[ $kind == '"' ]]; then
      [[ $name == core/* ]] || fail "$file" "$line" "\"$name\"" "core/ includes nothing from other project folders"
    elif [[ $std_headers != *" $name "* ]]; then
      fail "$file" "$line" "<$name>" "core/ uses only the C++ standard library (no Qt, no OS header)"
    fi
  done < <(numbered_includes "$file")
}

check_engine_folder() {
  local file=$1 line kind name
  while IFS=$'\t' read -r line kind name; do
    [[ $kind == '<' ]] || continue
    if [[ $name =~ $os_header ]]; then
      fail "$file" "$line" "<$name>" "OS calls belong in platform/"
    elif ! is_window_file "$file" && is_widgets_header "$name"; then
      fail "$file" "$line" "<$name>" "an engine file uses QtCore only (windows are form_*, frm_*, dialog_*, ...)"
    fi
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

while read -r file; do check_core "$file"; done < <(sources core)
while read -r file; do check_engine_folder "$file"; done < <(sources lists monitor scanner console)

if ((failures > 0)); then
  echo "layering: $failures violation(s)"
  exit 1
fi
echo "layering: core/, lists/, monitor/, scanner/ and console/ keep their layers"
