#!/usr/bin/env bash
# Every command line the README and the man pages show, run as shown and held to the exit
# status it should end with, so the documents cannot drift from the programs. Each runs
# in a network namespace of its own with only loopback up, in a scratch folder (relative
# file names land there; the one absolute folder, the node exporter's, is mapped into it).
# A documented command missing from the table below fails the test.
#
#   doc_commands_test.sh SOURCE_DIR BIN_DIR...   (BIN_DIRs hold korvane and korvane-cli)
set -u
src=${1:?source folder}
shift
for dir in "$@"; do PATH=$dir:$PATH; done
export PATH QT_QPA_PLATFORM=offscreen
fail=0

# COMMAND<tab>STATUS<tab>SECONDS it may take; 124: still running when its time is up, as
# a window is.
expected=$(cat <<'TABLE'
korvane --version	0	20
korvane-cli --version	0	20
korvane 10.0.0.1	124	10
korvane-cli --help	0	20
korvane-cli scan --help	0	20
korvane-cli ping 127.0.0.1 -c 4	0	30
korvane-cli ping router.lan -i 1000 --log ping.log --log-mode timeouts --metrics /var/lib/prometheus/node-exporter/router.prom	1	30
korvane-cli ping 10.0.0.1 -c 10 --json -q	1	30
korvane-cli scan 192.168.1.0/24 --filter active --vendor --xlsx lan.xlsx	0	180
korvane-cli scan 10.0.0.1-10.0.3.254 --sweep --rate 5000 --json	0	60
korvane-cli scan 192.168.1.0/24 --sweep --find-all --json	0	60
korvane 192.168.1.1	124	10
korvane --reset-layout	124	10
korvane --palette dark	124	10
TABLE
)

if [[ $(id -u) -eq 0 ]]; then isolate=(unshare -n); else isolate=(unshare -rn); fi
if ! "${isolate[@]}" true 2>/dev/null; then
  echo "SKIP: no network namespace can be made here"
  exit 0
fi

commands=$(python3 "$src/tests/cli/doc_commands.py" "$src/README.md" "$src"/dist/man/*.1.in) ||
  { echo "FAIL: the documents could not be read"; exit 1; }
[[ -n $commands ]] || { echo "FAIL: no command found in the documents"; exit 1; }
while IFS= read -r command; do
  read -r status seconds < <(awk -F'\t' -v c="$command" '$1 == c { print $2, $3 }' <<<"$expected")
  if [[ -z ${status:-} ]]; then
    echo "FAIL: documented but not in this test's table: $command"
    fail=1
    continue
  fi
  scratch=$(mktemp -d)
  mkdir -p "$scratch/exporter" "$scratch/data" "$scratch/run"
  chmod 700 "$scratch/run"
  run=${command//\/var\/lib\/prometheus\/node-exporter\//$scratch\/exporter\/}
  (cd "$scratch" && HOME=$scratch XDG_DATA_HOME=$scratch/data XDG_RUNTIME_DIR=$scratch/run \
    "${isolate[@]}" sh -c 'ip link set lo up 2>/dev/null; exec timeout '"$seconds $run" >/dev/null 2>"$scratch/err")
  rc=$?
  if [[ $rc == "$status" ]]; then
    echo "ok: $command ($rc)"
    [[ $command != *lan.xlsx* || -s $scratch/lan.xlsx ]] || { echo "FAIL: $command wrote no lan.xlsx"; fail=1; }
  else
    echo "FAIL: $command: status $rc, expected $status; stderr: $(head -c 600 "$scratch/err")"
    fail=1
  fi
  rm -rf "$scratch"
done <<<"$commands"
exit $fail
