#!/usr/bin/env bash
# The manual pages and the bash completion against what the built programs say of
# themselves: every command and every option korvane-cli's help texts print has an
# entry in korvane-cli.1 (under its command) and is offered by the completion; after
# an option that takes a value the completion offers what the help says the value is
# (file names for FILE, the listed words for a|b|c, nothing for a number). Every
# option of korvane --help has an entry in korvane.1. What a page or the completion
# offers beyond the help must be a working -h/--help/-V/--version.
#
#   docs_drift_test.sh KORVANE_CLI BUILD_MAN_DIR COMPLETION_FILE KORVANE
set -u -o pipefail
cli=${1:?path to korvane-cli}
built=${2:?folder of the built pages}
completion=$(realpath "${3:?path to the completion file}")
korvane=${4:?path to korvane}
here=$(cd "$(dirname "$0")" && pwd)
source "$here/completion_common.sh"
export LC_ALL=C.UTF-8 MANPAGER=cat PAGER=cat

fail=0
failed() { echo "FAIL: $*"; fail=1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# --- What the program says ---------------------------------------------------------

top_help=$("$cli" --help) || { echo "FAIL: korvane-cli --help failed"; exit 1; }
# The commands: the word after "korvane-cli" on the usage lines, unless it is an
# option or a placeholder (COMMAND).
commands=$(grep -oE 'korvane-cli [a-z][a-z-]*' <<<"$top_help" | awk '{print $2}' | sort -u)
[[ -n $commands ]] || { echo "FAIL: no commands found in korvane-cli --help"; exit 1; }
echo "commands from --help: $(paste -sd ' ' <<<"$commands")"

# The option words of a help text: "-x" or "--long" after a space, "[", "(", ",", "|"
# ("-platform" is no "-p").
option_words() {
  grep -oE '(^|[][ ,(|])(--[a-z][a-z0-9-]*|-[A-Za-z0-9])([^A-Za-z0-9-]|$)' |
    sed -E 's/^[][ ,(|]//; s/[^A-Za-z0-9-]$//' | sort -u
}

# Options per scope ("_": before the command): the command's own help, plus the options
# the top help shows on that command's usage lines (continuation lines belong to the
# line above).
declare -A help_options help_text
word() { [[ $1 == _ ]] || echo "$1"; }                  # the scope's command word
name() { [[ $1 == _ ]] && echo korvane-cli || echo "$1"; }  # the scope in messages
help_text[_]=$(awk '$1 == "usage:" {$1 = ""} {sub(/^ +/, "")} /^korvane-cli -/' <<<"$top_help")
for c in $commands; do
  text=$("$cli" "$c" --help) || failed "korvane-cli $c --help failed"
  top_lines=$(awk -v c="$c" '
      $1 == "usage:" {$1 = ""} {sub(/^ +/, "")}
      /^korvane-cli / {mine = ($2 == c)} mine' <<<"$top_help")
  help_text[$c]="$text"$'\n'"$top_lines"
done
for scope in _ $commands; do
  help_options[$scope]=$(option_words <<<"${help_text[$scope]}")
  echo "options of '$(name "$scope")': $(paste -sd ' ' <<<"${help_options[$scope]}")"
done
[[ -n ${help_options[_]} ]] || failed "no options found in korvane-cli --help"

# What the help says an option takes: "file", "words:a b c", "number" or "" (none).
value_kind() {  # value_kind SCOPE OPTION
  local text=${help_text[$1]} option=$2 words
  words=$(grep -oE -- "(^|[][ ,(|])$option[ =][a-z]+(\|[a-z]+)+" <<<"$text" | head -1 | sed 's/.*[ =]//')
  if [[ -n $words ]]; then echo "words:${words//|/ }"; return; fi
  if grep -qE -- "(^|[][ ,(|])$option[ =]FILE\b" <<<"$text"; then echo file; return; fi
  if grep -qE -- "(^|[][ ,(|])$option[ =]([A-Z][A-Z0-9_,]*|[0-9]+-[0-9]+)\b" <<<"$text"; then echo number; return; fi
  echo ""
}

# An option beyond the help must be one of the help or version flags, and work:
# status 0, text on standard output, nothing on standard error.
extra_works() {  # extra_works SCOPE OPTION
  local out err status
  out=$("$cli" $(word "$1") "$2" 2>"$work/err")
  status=$?
  err=$(cat "$work/err")
  [[ $2 =~ ^(-h|--help|-V|--version)$ && $status == 0 && -n $out && -z $err ]]
}

# --- The manual page ---------------------------------------------------------------

version=$("$cli" --version | awk '{print $2}')
page=$(MANWIDTH=200 man -l "$built/korvane-cli.1.gz" 2>/dev/null) || failed "man -l korvane-cli.1.gz failed"
# The footer carries the version the program reports; so does korvane.1's.
for p in korvane-cli.1 korvane.1; do
  footer=$(MANWIDTH=200 man -l "$built/$p.gz" 2>/dev/null | tail -1)
  if [[ $footer == "Korvane $version "* ]]; then
    echo "ok: $p footer names Korvane $version"
  else
    failed "$p footer [$footer] does not name Korvane $version (korvane-cli --version)"
  fi
done
grep -qF "(korvane-cli $version)" <<<"$page" && echo "ok: korvane-cli.1 quotes the --version output" ||
  failed "korvane-cli.1 does not quote the --version output 'korvane-cli $version'"

# A section of a rendered page: from its heading (column 0) to the next one.
section() { awk -v h="$1" '/^[^ ]/ {on = ($0 == h); next} on'; }
# A subsection (3 spaces in) of a section text.
subsection() { awk -v h="   $1" '/^   [^ ]/ {on = ($0 == h); next} on'; }
options_section=$(section OPTIONS <<<"$page")
synopsis=$(section SYNOPSIS <<<"$page")
exit_status=$(section "EXIT STATUS" <<<"$page")

for c in $commands; do
  grep -qE "(^| )korvane-cli $c( |$)" <<<"$synopsis" && echo "ok: SYNOPSIS shows korvane-cli $c" ||
    failed "SYNOPSIS lacks korvane-cli $c"
  [[ -n $(subsection "$c" <<<"$exit_status") ]] && echo "ok: EXIT STATUS has $c" ||
    failed "EXIT STATUS has no subsection for $c"
done

# The options described in a subsection: the option words that begin its entries'
# tags (7 spaces in, then "-"); a short tag shares its line with the description.
tag_options() {
  grep -E '^       -' | awk '{
    for (i = 1; i <= NF; i++) {
      t = $i; sub(/,$/, "", t)
      if (t !~ /^(--[a-z][a-z0-9-]*|-[A-Za-z0-9])$/) break
      print t
    }
  }' | sort -u
}
# against_help WHO SCOPE LISTED: every option --help lists for SCOPE is in LISTED, and
# whatever LISTED holds beyond them works as help or version.
against_help() {
  local who=$1 scope=$2 listed=$3 option
  for option in ${help_options[$scope]}; do
    grep -qxF -- "$option" <<<"$listed" && echo "ok: $who has $(name "$scope") $option" ||
      failed "$who lacks $(name "$scope") $option"
  done
  for option in $(comm -13 <(echo "${help_options[$scope]}") <(echo "$listed")); do
    extra_works "$scope" "$option" && echo "ok: $who: $(name "$scope") $option works though --help does not list it" ||
      failed "$who has $(name "$scope") $option, which --help does not list and which does not work as help or version"
  done
}
for scope in _ $commands; do
  heading=$scope
  [[ $scope == _ ]] && heading="Before the command"
  documented=$(subsection "$heading" <<<"$options_section" | tag_options)
  if [[ -z $documented ]]; then
    failed "OPTIONS has no entries under '$heading'"
    continue
  fi
  against_help "korvane-cli.1 (under '$heading')" "$scope" "$documented"
done

# korvane.1 against korvane --help, which answers without a display.
korvane_help=$(env -u DISPLAY -u WAYLAND_DISPLAY "$korvane" --help) || failed "korvane --help failed"
korvane_options=$(option_words <<<"$korvane_help")
echo "options of korvane: $(paste -sd ' ' <<<"$korvane_options")"
[[ -n $korvane_options ]] || failed "no options found in korvane --help"
window_page=$(MANWIDTH=200 man -l "$built/korvane.1.gz" 2>/dev/null) || failed "man -l korvane.1.gz failed"
window_documented=$(section OPTIONS <<<"$window_page" | tag_options)
for option in $korvane_options; do
  grep -qxF -- "$option" <<<"$window_documented" && echo "ok: korvane.1 documents $option" ||
    failed "korvane.1 has no entry for $option"
done
for option in $(comm -13 <(echo "$korvane_options") <(echo "$window_documented")); do
  failed "korvane.1 documents $option, which korvane --help does not list"
done
korvane_version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$korvane" --version)
grep -qF "($korvane_version)" <<<"$window_page" && echo "ok: korvane.1 quotes the --version output" ||
  failed "korvane.1 does not quote the --version output '$korvane_version'"

# --- The completion ----------------------------------------------------------------

offered=$(complete_words "$completion" -- '') || failed "the completion did not run"
if [[ $offered == "$commands" ]]; then
  echo "ok: the completion offers the commands: $(paste -sd ' ' <<<"$offered")"
else
  failed "the completion offers [$(paste -sd ' ' <<<"$offered")] for the command, --help lists [$(paste -sd ' ' <<<"$commands")]"
fi

# One known host name for ping's TARGET, so an option that wrongly takes a value
# (or wrongly takes none) shows.
files=$work/files
mkdir -p "$files"
touch "$files/known-file.txt"
printf '10.9.8.7 korvtest-host\n' >"$work/hosts"
export HOSTFILE=$work/hosts
for scope in _ $commands; do
  offered=$(complete_words "$completion" -- $(word "$scope") -) || failed "the completion did not run for '$(name "$scope") -'"
  against_help "the completion" "$scope" "$offered"
  [[ $scope == _ ]] && continue
  # What comes after each option, in a folder holding one known file.
  for option in ${help_options[$scope]}; do
    kind=$(value_kind "$scope" "$option")
    after=$(cd "$files" && complete_words "$completion" -- "$scope" "$option" '') ||
      failed "the completion did not run after $scope $option"
    case $kind in
      file) expected=known-file.txt ;;
      words:*) expected=$(tr ' ' '\n' <<<"${kind#words:}" | LC_ALL=C sort) ;;
      number) expected= ;;
      "") expected=$(cd "$files" && complete_words "$completion" -- "$scope" '') ;;  # as if it were not there
    esac
    if [[ $after == "$expected" ]]; then
      echo "ok: after $scope $option (${kind:-no value}): [$(paste -sd ' ' <<<"$after")]"
    else
      failed "after $scope $option (${kind:-no value}) the completion offers [$(paste -sd ' ' <<<"$after")], expected [$(paste -sd ' ' <<<"$expected")]"
    fi
  done
done

exit $fail
