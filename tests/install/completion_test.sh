#!/usr/bin/env bash
# The bash completion of korvane-cli, driven as bash drives it on Tab: a table of
# command lines and the candidates each must give. Runs on its own and, when the
# bash-completion package is there, once more with its main script loaded first.
set -u -o pipefail
completion=$(realpath "${1:?path to the completion file}")
here=$(cd "$(dirname "$0")" && pwd)
source "$here/completion_common.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Known files for the file-name cases; the completion runs in this folder.
files=$work/files
mkdir -p "$files/sub"
touch "$files/alpha.log" "$files/beta one.csv" "$files/beta*two.xlsx"
printf '10.9.8.7 korvtest-alpha korvtest-beta\n' >"$work/hosts"
export HOSTFILE=$work/hosts

fail=0
# One case a line: the words after "korvane-cli" (the last one is being completed,
# '' for an empty word), a tab, then the candidates joined by "|" ('' for none).
cases=$(cat <<'EOF'
''	ping|report-listen|scan
sc	scan
re	report-listen
p	ping
x	''
-	--help|--version|-V|-h
--v	--version
scan --fil	--filter
scan --fi	--filter|--find-all
scan --tcp	--tcp|--tcp-ports
scan 10.0.0.0/24 --filter ''	active|all|inactive
scan 10.0.0.1 10.0.0.9 --filter a	active|all
scan --filter = ''	active|all|inactive
scan --filter = in	inactive
scan --filter=in	--filter=inactive
ping 127.0.0.1 --log-mode ''	all|successes|timeouts
ping 127.0.0.1 --log-mode t	timeouts
ping 127.0.0.1 --log ''	alpha.log|beta one.csv|beta*two.xlsx|sub
scan 10.0.0.1 10.0.0.9 --csv ''	alpha.log|beta one.csv|beta*two.xlsx|sub
scan 10.0.0.1 10.0.0.9 --csv b	beta one.csv|beta*two.xlsx
scan 10.0.0.1 10.0.0.9 --csv 'beta\ o'	beta one.csv
scan 10.0.0.1 10.0.0.9 --xlsx al	alpha.log
ping 127.0.0.1 --metrics s	sub
ping 127.0.0.1 -c ''	''
ping 127.0.0.1 -i ''	''
ping 127.0.0.1 -s 3	''
ping 127.0.0.1 -W ''	''
ping 127.0.0.1 --rotate ''	''
scan 10.0.0.1 10.0.0.9 --speed ''	''
scan 10.0.0.1 10.0.0.9 --thread-rate ''	''
scan 10.0.0.1 10.0.0.9 --sweep --rate ''	''
scan 10.0.0.1 ''	''
report-listen ''	''
ping --l	--log|--log-mode
ping 127.0.0.1 --json --m	--metrics
ping -- -	''
ping korvtest-	korvtest-alpha|korvtest-beta
scan --sw	--sweep
scan --lo	''
ping --sw	''
ping --xl	''
scan -c	''
ping -q	-q
EOF
)

run_table() {  # run_table LABEL [PRELOAD]
  local label=$1 preload=${2:-} line words expected actual status
  while IFS=$'\t' read -r words expected; do
    [[ $expected == "''" ]] && expected=
    # The words are written as the shell would split them; '' is an empty word.
    eval "set -- $words"
    actual=$(cd "$files" && complete_words "$completion" $preload -- "$@" | paste -sd '|')
    status=$?
    if ((status != 0)); then
      echo "FAIL ($label): korvane-cli $words: the completion did not run (status $status)"
      fail=1
    elif [[ $actual != "$expected" ]]; then
      echo "FAIL ($label): korvane-cli $words"
      echo "  expected: [$expected]"
      echo "  actual:   [$actual]"
      fail=1
    else
      echo "ok ($label): korvane-cli $words -> [$actual]"
    fi
  done <<<"$cases"
}

# Registered for korvane-cli, with a function that exists.
registration=$(bash --norc --noprofile -c 'source "$1" && complete -p korvane-cli' _ "$completion")
if [[ $registration =~ ^complete\ -F\ ([A-Za-z_][A-Za-z0-9_]*)\ korvane-cli$ ]] &&
   bash --norc --noprofile -c 'source "$1" && declare -F "$2" >/dev/null' _ "$completion" "${BASH_REMATCH[1]}"; then
  echo "ok: registered: $registration"
else
  echo "FAIL: complete -p korvane-cli gave [$registration]"
  fail=1
fi

# ping and scan offer different options: each has some the other lacks.
ping_options=$(complete_words "$completion" -- ping --) || fail=1
scan_options=$(complete_words "$completion" -- scan --) || fail=1
only_ping=$(comm -23 <(echo "$ping_options") <(echo "$scan_options") | paste -sd ' ')
only_scan=$(comm -13 <(echo "$ping_options") <(echo "$scan_options") | paste -sd ' ')
if [[ " $only_ping " == *" --log "* && " $only_scan " == *" --xlsx "* ]]; then
  echo "ok: ping alone: $only_ping; scan alone: $only_scan"
else
  echo "FAIL: ping and scan options not told apart: ping alone [$only_ping], scan alone [$only_scan]"
  fail=1
fi

run_table plain
# The package's own script defines helpers and a default completion; ours must still
# be the one that runs and give the same answers.
package_script=${KORVANE_BASH_COMPLETION:-/usr/share/bash-completion/bash_completion}
if [[ -r $package_script ]]; then
  run_table "with bash-completion" "$package_script"
else
  echo "note: $package_script not found; the table ran without the bash-completion package"
fi

exit $fail
