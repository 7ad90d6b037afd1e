#!/usr/bin/env python3
"""Checks korvane-cli ping --json output (JSON Lines on stdin) field by field.

usage: ping_json_check.py COUNT TARGET BYTES KIND [STATUS TEXT]
KIND: reply (every echo answered) or failed (no echo answered, each with STATUS/TEXT).
Prints what is wrong and exits 1, or exits 0.
"""
import datetime
import json
import re
import sys

ECHO_KEYS = ["type", "seq", "time", "target", "address", "bytes", "rtt_ms", "ttl", "status", "text", "icmp_type", "icmp_code"]
SUMMARY_KEYS = ["type", "target", "address", "sent", "received", "lost", "loss_percent",
                "min_ms", "avg_ms", "max_ms", "mdev_ms", "p95_ms"]
TIME = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$")
MS = re.compile(r'"(rtt|min|avg|max|mdev|p95)(_ms)":(null|\d+\.\d{3})[,}]')

problems = []


def want(what, expected, actual):
    if expected != actual:
        problems.append(f"{what}: expected {expected!r}, got {actual!r}")


def main():
    count, target, size, kind = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), sys.argv[4]
    lines = sys.stdin.read().splitlines()
    want("line count", count + 1, len(lines))
    objects = [json.loads(line, object_pairs_hook=list) for line in lines]  # keeps key order
    for line in lines:  # every millisecond figure: three decimals or null
        want("ms fields in " + line, len(re.findall(r'_ms"', line)), len(MS.findall(line)))
    now = datetime.datetime.now(datetime.timezone.utc)
    rtts = []
    for n, pairs in enumerate(objects[:-1], start=1):
        want(f"echo {n} keys", ECHO_KEYS, [k for k, _ in pairs])
        e = dict(pairs)
        want(f"echo {n} type", "echo", e["type"])
        want(f"echo {n} seq", n, e["seq"])
        want(f"echo {n} target", target, e["target"])
        want(f"echo {n} address", target.strip(), e["address"])
        want(f"echo {n} bytes", size, e["bytes"])
        if not TIME.match(e["time"]):
            problems.append(f"echo {n} time format: {e['time']}")
        else:
            t = datetime.datetime.strptime(e["time"], "%Y-%m-%dT%H:%M:%S.%f%z")
            if abs((now - t).total_seconds()) > 120:
                problems.append(f"echo {n} time is not now (UTC): {e['time']}")
        if kind == "reply":
            want(f"echo {n} status", 0, e["status"])
            want(f"echo {n} text", "ip success", e["text"])
            want(f"echo {n} ttl", 64, e["ttl"])
            if not isinstance(e["rtt_ms"], float) or not 0 <= e["rtt_ms"] < 1000:
                problems.append(f"echo {n} rtt_ms: {e['rtt_ms']!r}")
            else:
                rtts.append(e["rtt_ms"])
        else:
            want(f"echo {n} status", int(sys.argv[5]), e["status"])
            want(f"echo {n} text", sys.argv[6], e["text"])
            want(f"echo {n} rtt_ms", None, e["rtt_ms"])
            want(f"echo {n} ttl", None, e["ttl"])
    pairs = objects[-1]
    want("summary keys", SUMMARY_KEYS, [k for k, _ in pairs])
    s = dict(pairs)
    want("summary type", "summary", s["type"])
    want("summary target", target, s["target"])
    want("summary address", target.strip(), s["address"])
    want("summary sent", count, s["sent"])
    received = count if kind == "reply" else 0
    want("summary received", received, s["received"])
    want("summary lost", count - received, s["lost"])
    want("summary loss_percent", 0 if kind == "reply" else 100, s["loss_percent"])
    if kind == "reply":
        want("min_ms", min(rtts), s["min_ms"])
        want("max_ms", max(rtts), s["max_ms"])
        mean = sum(rtts) / len(rtts)
        if abs(s["avg_ms"] - mean) > 0.0015:  # the echoes' figures are rounded to 0.001
            problems.append(f"avg_ms {s['avg_ms']} is not the mean of {rtts}")
        if not 0 <= s["mdev_ms"] <= s["max_ms"] - s["min_ms"] + 0.001:
            problems.append(f"mdev_ms {s['mdev_ms']} out of range")
        want("p95_ms (nearest rank)", sorted(rtts)[-(-len(rtts) * 95 // 100) - 1], s["p95_ms"])
    else:
        for key in ["min_ms", "avg_ms", "max_ms", "mdev_ms", "p95_ms"]:
            want("summary " + key, None, s[key])
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
