# Shared by the completion tests: runs the completion for korvane-cli as bash runs it
# on Tab, in a fresh non-interactive bash, and prints the candidates sorted, one a line.
#
#   complete_words FILE [PRELOAD] -- WORD... CURRENT
#
# FILE is the completion file; PRELOAD, when given, is sourced before it (the
# bash-completion package's main script). The words are those after "korvane-cli";
# the last one is the word being completed. The function comes from `complete -p`, as
# bash finds it, so a file that defines it but does not register it fails.
complete_words() {
  local file=$1 preload=
  shift
  if [[ $1 != -- ]]; then preload=$1; shift; fi
  shift  # --
  bash --norc --noprofile -c '
    file=$1 preload=$2; shift 2
    if [[ -n $preload ]]; then source "$preload" || exit 90; fi
    source "$file" || exit 91
    registration=$(complete -p korvane-cli 2>/dev/null) || exit 92
    [[ $registration =~ -F\ ([^ ]+) ]] || exit 93
    COMP_WORDS=(korvane-cli "$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    "${BASH_REMATCH[1]}" korvane-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" || exit 94
    ((${#COMPREPLY[@]})) && printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort
    exit 0
  ' complete_words "$file" "$preload" "$@"
}
