#!/usr/bin/env python3
"""Checks korvane-cli scan --json output (JSON Lines on stdin) field by field.

usage: scan_json_check.py KIND IP...
KIND: alive (every row answered with TTL 64) or lost (no row got a report);
      sweep-alive: alive, from a sweep scan (rtt_ms to the microsecond, so on the
      loopback not every one is 0).
Every row ends in "via": "echo" and "reason": "echo reply" for a reply, "via": null and
"reason": "lost" for a row without a report.
IP...: the addresses of the rows, in order.
Prints what is wrong and exits 1, or exits 0.
"""
import json
import re
import sys

ROW_KEYS = ["type", "no", "ip", "alive", "rtt_ms", "ttl", "name", "mac", "vendor", "via", "reason"]
SUMMARY_KEYS = ["type", "total", "alive", "dead", "lost", "elapsed_s"]
MAC = re.compile(r"^[0-9A-F]{2}(-[0-9A-F]{2}){5}$")
ELAPSED = re.compile(r'"elapsed_s":\d+\.\d{3}}$')

problems = []


def want(what, expected, actual):
    if expected != actual or type(expected) is not type(actual):
        problems.append(f"{what}: expected {expected!r}, got {actual!r}")


def main():
    kind, ips = sys.argv[1], sys.argv[2:]
    sweep = kind.startswith("sweep-")
    kind = kind.removeprefix("sweep-")
    row_keys = ROW_KEYS
    lines = sys.stdin.read().splitlines()
    want("line count", len(ips) + 1, len(lines))
    try:
        objects = [json.loads(line, object_pairs_hook=list) for line in lines]  # keeps key order
    except json.JSONDecodeError as e:
        print(f"not JSON Lines: {e}")
        return 1
    rtts = []
    for n, (pairs, ip) in enumerate(zip(objects[:-1], ips), start=1):
        want(f"row {n} keys", row_keys, [k for k, _ in pairs])
        r = dict(pairs)
        want(f"row {n} type", "host", r.get("type"))
        want(f"row {n} no", n, r.get("no"))
        want(f"row {n} ip", ip, r.get("ip"))
        if kind == "alive":
            want(f"row {n} alive", True, r.get("alive"))
            want(f"row {n} ttl", 64, r.get("ttl"))
            rtt = r.get("rtt_ms")
            # A worker tells whole milliseconds; a sweep measures microseconds.
            kinds = (int, float) if sweep else (int,)
            if not isinstance(rtt, kinds) or isinstance(rtt, bool) or not 0 <= rtt < 1000:
                problems.append(f"row {n} rtt_ms: {rtt!r}")
            else:
                rtts.append(rtt)
            if r.get("name") is not None and (not isinstance(r["name"], str) or not r["name"]):
                problems.append(f"row {n} name: {r['name']!r}")
            if r.get("mac") is not None and not MAC.match(str(r["mac"])):
                problems.append(f"row {n} mac: {r['mac']!r}")
            if r.get("mac") is None and r.get("vendor") is not None:
                problems.append(f"row {n} has a vendor without a MAC: {r['vendor']!r}")
            want(f"row {n} via", "echo", r.get("via"))
            want(f"row {n} reason", "echo reply", r.get("reason"))
        else:
            want(f"row {n} reason", "lost", r.get("reason"))
            for key in ["alive", "rtt_ms", "ttl", "name", "mac", "vendor", "via"]:
                want(f"row {n} {key}", None, r.get(key))
    # Whole milliseconds would make every loopback answer 0.
    if sweep and kind == "alive" and rtts and not any(rtt > 0 for rtt in rtts):
        problems.append(f"every sweep rtt_ms is 0: {rtts!r}")
    if objects:
        want("summary keys", SUMMARY_KEYS, [k for k, _ in objects[-1]])
        s = dict(objects[-1])
        want("summary type", "summary", s.get("type"))
        want("summary total", len(ips), s.get("total"))
        answered = len(ips) if kind == "alive" else 0
        want("summary alive", answered, s.get("alive"))
        want("summary dead", 0, s.get("dead"))
        want("summary lost", len(ips) - answered, s.get("lost"))
        elapsed = s.get("elapsed_s")
        if not isinstance(elapsed, float) or not 0 < elapsed < 120 or not ELAPSED.search(lines[-1]):
            problems.append(f"summary elapsed_s: {elapsed!r} in {lines[-1]}")
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
