#!/usr/bin/env bash
# The manual pages as the build makes them: groff and man read them without a
# warning, the compressed copy that is installed is the page itself (and made the way
# distributions want: best compression, no name or time stamp), whatis can index it,
# the version is the project's, and every option dash is written so that it stays "-" in any output.
#
#   man_pages_test.sh BUILD_MAN_DIR SOURCE_MAN_DIR VERSION PAGE...
set -u -o pipefail
built=${1:?folder of the built pages}
sources=${2:?folder of the page sources}
version=${3:?project version}
shift 3
(($#)) || { echo "FAIL: no pages named"; exit 1; }
export LC_ALL=C.UTF-8 MANWIDTH=80 MANPAGER=cat PAGER=cat

fail=0
failed() { echo "FAIL: $*"; fail=1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# run NAME COMMAND...: the command must exit 0 and say nothing on standard error.
run_quiet() {
  local name=$1 status
  shift
  "$@" >/dev/null 2>"$work/err"
  status=$?
  if ((status != 0)) || [[ -s $work/err ]]; then
    failed "$name: status $status, standard error:"
    sed 's/^/    /' "$work/err"
  else
    echo "ok: $name"
  fi
}

for page in "$@"; do
  roff=$built/$page
  gz=$built/$page.gz
  source_file=$sources/$page.in
  for f in "$roff" "$gz" "$source_file"; do
    [[ -f $f ]] || { failed "$page: $f is missing"; continue 2; }
  done

  run_quiet "$page: groff -ww -man -z" groff -ww -man -z "$roff"
  run_quiet "$page: man --warnings -l (compressed)" man --warnings -l "$gz"

  # The installed .gz is this build's page, not an older one.
  if gzip -dc "$gz" | cmp -s - "$roff"; then
    echo "ok: $page.gz holds the page"
  else
    failed "$page.gz differs from $page"
  fi
  # gzip header: byte 3 flags (8: a file name is stored), bytes 4-7 the time stamp,
  # byte 8 the extra flags (2: best compression, as -9 gives).
  read -r -a header < <(od -An -tu1 -N9 "$gz")
  if ((header[0] == 31 && header[1] == 139 && (header[3] & 8) == 0 &&
       header[4] + header[5] + header[6] + header[7] == 0 && header[8] == 2)); then
    echo "ok: $page.gz has no name or time stamp and best compression"
  else
    failed "$page.gz header [${header[*]}]: want no name, a zero time stamp, extra flags 2 (gzip -9n)"
  fi

  # Every placeholder was filled in, and the title line carries the project version.
  if grep -q '@[A-Za-z_]*@' "$roff"; then
    failed "$page: placeholders left: $(grep -o '@[A-Za-z_]*@' "$roff" | sort -u | paste -sd ' ')"
  fi
  th=$(grep -m1 '^\.TH ' "$roff")
  if [[ $th == *"\"Korvane $version\""* ]]; then
    echo "ok: $page: $th"
  else
    failed "$page: the title line does not carry \"Korvane $version\": $th"
  fi
  # The page is found under its own name and section.
  name=${page%.*}
  section=${page##*.}
  if [[ ${th^^} == ".TH ${name^^} $section "* ]]; then
    echo "ok: $page is titled ${name^^}($section)"
  else
    failed "$page: title line $th does not name ${name^^} $section"
  fi

  # whatis and apropos find the page by its NAME line, read as lexgrog reads it.
  whatis=$(lexgrog "$gz" 2>&1)
  if [[ $whatis == "$gz: \"$name - "?* ]]; then
    echo "ok: $page whatis entry: ${whatis#*: }"
  else
    failed "$page: lexgrog reads no whatis entry for $name: $whatis"
  fi

  # An option or a command name typed with a bare "-" is a hyphen to troff: some
  # outputs print it as U+2010, which a shell does not take. Comments and the title
  # line are exempt.
  bad=$(grep -nE '(^|[][[:space:](|"])-{1,2}[[:alnum:]]|korvane-cli|report-listen' "$source_file" |
        grep -vE '^[0-9]+:(\.\\"|\.TH )')
  if [[ -n $bad ]]; then
    failed "$page: option dashes or command names written with a bare '-' (write '\\-'):"
    echo "$bad" | sed 's/^/    /'
  else
    echo "ok: $page: every option dash is written '\\-'"
  fi
done

exit $fail
