#!/usr/bin/env python3
"""Compares korvane-cli ping's round-trip times with iputils ping's on one delayed path.

usage: rtt_compare.py LABEL DELAY_MS COUNT TRANSCRIPT JSON LOG IPUTILS

TRANSCRIPT: korvane-cli ping's standard output; JSON: its --json output from a second run
that also wrote LOG (--log), so JSON and LOG describe the same echoes; IPUTILS: iputils
ping -n output. All three ran side by side on the same path.

Checks, and why they are what they are:
- every echo of every run was answered;
- no time is below DELAY_MS: the responder cannot answer before then;
- iputils' figure is the median of its per-echo times. It prints them rounded, the
  coarser the longer (3 decimals under 1 ms, 2 under 10, 1 under 100, whole ms from
  100 ms on), so the figure is the range its printed median stands for: half a last
  digit either side, and never below the three-decimal minimum of its closing line.
  Under 100 ms that range is a few microseconds wide; at 200 ms up to one ms;
- the transcript's whole milliseconds: median equal to the floor of a time in that range
  (one value, unless the range crosses a whole ms). Single echoes are not paired
  (different echoes meet different scheduling); how many equal it is printed;
- the JSON rtt_ms median within 0.5 ms of that range;
- JSON against LOG, echo by echo: the log's whole ms is rtt_ms floored ("<1" for 0),
  and its TTL is the JSON ttl.
Prints one line of figures; prints what is wrong and exits 1, or exits 0.
"""
import json
import math
import re
import statistics
import sys

KORVANE_TIME = re.compile(r"^\s*\d+\.\s.*\stime(?:=(\d+)|(<1))ms\s+TTL=(\d+)")
IPUTILS_TIME = re.compile(r"icmp_seq=(\d+) ttl=(\d+) time=([\d.]+) ms")
IPUTILS_MIN = re.compile(r"^rtt min/avg/max/mdev = ([\d.]+)/")

problems = []


def whole_ms(match):
    return 0 if match.group(2) else int(match.group(1))


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read().splitlines()


def main():
    label, delay, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    transcript, json_lines, log, iputils = (read(p) for p in sys.argv[4:8])

    k_ms = [whole_ms(m) for m in map(KORVANE_TIME.match, transcript) if m]
    j_echoes = [json.loads(line) for line in json_lines if line.startswith('{"type":"echo"')]
    j_rtt = [e["rtt_ms"] for e in j_echoes if e["status"] == 0]
    log_matches = [m for m in map(KORVANE_TIME.match, log) if m]
    i_text = [m.group(3) for m in map(IPUTILS_TIME.search, iputils) if m]
    i_rtt = [float(t) for t in i_text]
    i_min = [float(m.group(1)) for m in map(IPUTILS_MIN.match, iputils) if m]

    for what, values in (("transcript", k_ms), ("json", j_rtt), ("log", log_matches), ("iputils", i_rtt)):
        if len(values) != count:
            problems.append(f"{what}: {len(values)} replies of {count} echoes")
    if not (k_ms and j_rtt and i_rtt):
        return report(label, "no figures")

    early = [v for v in k_ms + j_rtt + i_rtt if v < delay]
    if early:
        problems.append(f"times below the {delay} ms delay: {early}")

    i_median = statistics.median(i_rtt)
    printed = sorted(i_text, key=float)[len(i_text) // 2]  # odd counts: the median as printed
    half = 0.5 * 10 ** -(len(printed.split(".")[1]) if "." in printed else 0)
    low, high = i_median - half, i_median + half
    if i_min:
        low = max(low, i_min[0])
    floors = set(range(math.floor(low), math.floor(high - 1e-9) + 1))
    k_median = statistics.median(k_ms)
    j_median = statistics.median(j_rtt)
    if k_median not in floors:
        problems.append(f"transcript median {k_median:g} ms, iputils median {low:.3f}..{high:.3f} ms floored: "
                        f"{sorted(floors)}")
    if j_median < low - 0.5 or j_median > high + 0.5:
        problems.append(f"json median {j_median:.3f} ms is not within 0.5 ms of iputils' {low:.3f}..{high:.3f} ms")

    for n, (e, m) in enumerate(zip(j_echoes, log_matches), start=1):
        if e["status"] != 0:
            continue
        if whole_ms(m) != math.floor(e["rtt_ms"]) or int(m.group(3)) != e["ttl"]:
            problems.append(f"echo {n}: log says {m.group(0).strip()!r}, json rtt_ms {e['rtt_ms']} ttl {e['ttl']}")

    agree = sum(1 for v in k_ms if v in floors)
    figures = (f"transcript median {k_median:g} ms ({agree}/{len(k_ms)} echoes equal iputils' median floored),"
               f" json median {j_median:.3f} ms (min {min(j_rtt):.3f} max {max(j_rtt):.3f}),"
               f" iputils median {printed} ms = {low:.3f}..{high:.3f} (per echo min {min(i_rtt):g}"
               f" max {max(i_rtt):g})")
    return report(label, figures)


def report(label, figures):
    print(f"{label}: {figures}")
    for p in problems:
        print(f"  {p}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
