#!/usr/bin/env python3
"""Checks one korvane-cli ping session with replies, time-outs and unreachables: its
--json lines, its --metrics file and its --log transcript, field by field.

usage: session_check.py TARGET ADDRESS TTL MIN_RTT_MS JSON METRICS LOG EXPECT...

TARGET is as given to korvane-cli, ADDRESS what it stands for.
EXPECT: one BYTES:STATUS per echo, in order (status 0 for a reply). TTL is the replies'
TTL as it arrives; MIN_RTT_MS the path's delay, below which no reply can come.
The log holds the same echoes' transcript lines, so the JSON "text" of a failure must be
what its line says, and a reply's line must show rtt_ms floored and the same TTL.
promtool checks the metrics file when it is on PATH.
Prints what is wrong and exits 1, or exits 0.
"""
import datetime
import json
import math
import re
import shutil
import subprocess
import sys

ECHO_KEYS = ["type", "seq", "time", "target", "address", "bytes", "rtt_ms", "ttl", "status", "text", "icmp_type", "icmp_code"]
SUMMARY_KEYS = ["type", "target", "address", "sent", "received", "lost", "loss_percent",
                "min_ms", "avg_ms", "max_ms", "mdev_ms", "p95_ms"]
# The fixed status texts the transcript shows; any other status here is a fault.
TEXTS = {0: "ip success", 11002: "ip dest net unreachable", 11003: "ip dest host unreachable",
         11004: "ip dest port unreachable", 11005: "ip dest port unreachable",
         11010: "Request  timed  out.", 11013: "ip ttl expired transit"}
TIME = re.compile(r"^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}\.\d{3}Z$")
MS_FIELD = re.compile(r'"(\w+_ms)":(null|-?\d+(?:\.\d+)?)[,}]')
MS_VALUE = re.compile(r"^(null|\d+\.\d{3})$")
LOG_REPLY = re.compile(r"^\s*(\d+)\.   \d\d/\d\d \d\d:\d\d:\d\d  (\S+)  time(?:=(\d+)|(<1))ms  TTL=(\d+)$")
LOG_FAILURE = re.compile(r"^\s*(\d+)\.   \d\d/\d\d \d\d:\d\d:\d\d  (.+)$")
SAMPLE = re.compile(r'^(\w+)\{([^}]*)\} (\S+)$')

problems = []


def want(what, expected, actual):
    if expected != actual or type(expected) is not type(actual):
        problems.append(f"{what}: expected {expected!r}, got {actual!r}")


def check_echoes(echoes, expect, target, address, ttl, min_rtt):
    want("echo count", len(expect), len(echoes))
    now = datetime.datetime.now(datetime.timezone.utc)
    last_time = None
    for n, (pairs, (size, status)) in enumerate(zip(echoes, expect), start=1):
        want(f"echo {n} keys", ECHO_KEYS, [k for k, _ in pairs])
        e = dict(pairs)
        want(f"echo {n} type", "echo", e.get("type"))
        want(f"echo {n} seq", n, e.get("seq"))
        want(f"echo {n} target", target, e.get("target"))
        want(f"echo {n} address", address, e.get("address"))
        want(f"echo {n} bytes", size, e.get("bytes"))
        want(f"echo {n} status", status, e.get("status"))
        want(f"echo {n} text", TEXTS.get(status), e.get("text"))
        if status == 0:
            rtt = e.get("rtt_ms")
            if not isinstance(rtt, float) or not min_rtt <= rtt < 1000:
                problems.append(f"echo {n} rtt_ms {rtt!r}: not a time of {min_rtt} ms or more")
            want(f"echo {n} ttl", ttl, e.get("ttl"))
        else:
            want(f"echo {n} rtt_ms", None, e.get("rtt_ms"))
            want(f"echo {n} ttl", None, e.get("ttl"))
        stamp = e.get("time", "")
        if not isinstance(stamp, str) or not TIME.match(stamp):
            problems.append(f"echo {n} time format: {stamp!r}")
            continue
        t = datetime.datetime.strptime(stamp, "%Y-%m-%dT%H:%M:%S.%f%z")
        if abs((now - t).total_seconds()) > 120:
            problems.append(f"echo {n} time is not now (UTC): {stamp}")
        if last_time and t < last_time:
            problems.append(f"echo {n} time {stamp} is before the echo before it")
        last_time = t


def check_summary(pairs, replies, sent, target, address):
    want("summary keys", SUMMARY_KEYS, [k for k, _ in pairs])
    s = dict(pairs)
    want("summary type", "summary", s.get("type"))
    want("summary target", target, s.get("target"))
    want("summary address", address, s.get("address"))
    want("summary sent", sent, s.get("sent"))
    want("summary received", len(replies), s.get("received"))
    want("summary lost", sent - len(replies), s.get("lost"))
    loss = s.get("loss_percent")
    if not isinstance(loss, (int, float)) or abs(loss - 100 * (sent - len(replies)) / sent) > 0.005:
        problems.append(f"summary loss_percent {loss!r} for {sent - len(replies)} of {sent} lost")
    if not replies:
        for key in ["min_ms", "avg_ms", "max_ms", "mdev_ms", "p95_ms"]:
            want("summary " + key, None, s.get(key))
        return
    want("summary min_ms", min(replies), s.get("min_ms"))
    want("summary max_ms", max(replies), s.get("max_ms"))
    mean = sum(replies) / len(replies)
    mdev = math.sqrt(max(0.0, sum(r * r for r in replies) / len(replies) - mean * mean))
    # The echoes' figures are rounded to 0.001 ms; the summary's come from the microseconds.
    for key, value in (("avg_ms", mean), ("mdev_ms", mdev)):
        got = s.get(key)
        if not isinstance(got, float) or abs(got - value) > 0.002:
            problems.append(f"summary {key} {got!r}, expected about {value:.3f} from the echoes")
    want("summary p95_ms (nearest rank)", sorted(replies)[math.ceil(0.95 * len(replies)) - 1], s.get("p95_ms"))


def check_log(log_lines, echoes, address):
    lines = [l.rstrip("\r ") for l in log_lines]  # lines are padded to a fixed width
    echo_lines = [l for l in lines if LOG_FAILURE.match(l)]
    want("log echo lines", len(echoes), len(echo_lines))
    for n, (line, pairs) in enumerate(zip(echo_lines, echoes), start=1):
        e = dict(pairs)
        reply = LOG_REPLY.match(line)
        if e.get("status") == 0:
            if not reply:
                problems.append(f"echo {n} replied, but its log line is {line!r}")
                continue
            ms = 0 if reply.group(4) else int(reply.group(3))
            want(f"echo {n} log address", address, reply.group(2))
            want(f"echo {n} log whole ms (rtt_ms floored)", math.floor(e.get("rtt_ms") or 0), ms)
            want(f"echo {n} log TTL", e.get("ttl"), int(reply.group(5)))
        else:
            failure = LOG_FAILURE.match(line)
            want(f"echo {n} log text", e.get("text"), failure.group(2).rstrip())
        want(f"echo {n} log number", n, int(LOG_FAILURE.match(line).group(1)))


BUCKETS_US = [100, 250, 500, 1000, 2500, 5000, 10000, 25000, 50000, 100000, 250000, 500000, 1000000, 2500000,
              5000000]


def check_metrics(text, target, sent, replies, last):
    families = {}
    samples = {}
    for line in text.splitlines():
        m = re.match(r"^# (HELP|TYPE) (\w+) (.+)$", line)
        if m:
            families.setdefault(m.group(2), {})[m.group(1)] = m.group(3)
            continue
        m = SAMPLE.match(line)
        if not m:
            problems.append(f"metrics line not understood: {line!r}")
            continue
        labels = dict(re.findall(r'(\w+)="((?:[^"\\]|\\.)*)"', m.group(2)))
        want(f"metrics {m.group(1)} target label", target, labels.get("target"))
        samples[(m.group(1), labels.get("le"))] = float(m.group(3))
    for name, kind in (("korvane_target_up", "gauge"), ("korvane_ping_sent_total", "counter"),
                       ("korvane_ping_rtt_seconds", "histogram"), ("korvane_ping_last_rtt_seconds", "gauge"),
                       ("korvane_ping_last_ttl", "gauge")):
        want(f"metrics TYPE of {name}", kind, families.get(name, {}).get("TYPE"))
        if not families.get(name, {}).get("HELP"):
            problems.append(f"metrics: no HELP for {name}")
    want("metrics sent", float(sent), samples.get(("korvane_ping_sent_total", None)))
    want("metrics replies (histogram count)", float(len(replies)), samples.get(("korvane_ping_rtt_seconds_count", None)))
    # rtt_ms holds whole microseconds, so every bucket's count is exact.
    micros = [round(ms * 1000) for ms in replies]
    for bound in BUCKETS_US:
        le = f"{bound / 1e6:g}"
        want(f"metrics bucket le={le}", float(sum(1 for us in micros if us <= bound)),
             samples.get(("korvane_ping_rtt_seconds_bucket", le)))
    want("metrics bucket le=+Inf", float(len(replies)), samples.get(("korvane_ping_rtt_seconds_bucket", "+Inf")))
    near = [("rtt sum", ("korvane_ping_rtt_seconds_sum", None), sum(replies))]
    answered = last is not None and last.get("status") == 0
    want("metrics target up", None if last is None else float(answered), samples.get(("korvane_target_up", None)))
    if answered:
        near.append(("last rtt", ("korvane_ping_last_rtt_seconds", None), last.get("rtt_ms")))
        want("metrics last ttl", float(last.get("ttl")), samples.get(("korvane_ping_last_ttl", None)))
    else:  # the last echo went unanswered: no time or TTL is left standing
        want("metrics last rtt after a loss", None, samples.get(("korvane_ping_last_rtt_seconds", None)))
        want("metrics last ttl after a loss", None, samples.get(("korvane_ping_last_ttl", None)))
    for what, key, ms in near:
        got = samples.get(key)
        # Seconds with six decimals against milliseconds with three, each rounded once.
        if got is None or ms is None or abs(got * 1000 - ms) > 0.001 * max(1, len(replies)):
            problems.append(f"metrics {what}: {got!r} s, expected {ms!r} ms")
    promtool = shutil.which("promtool")
    if promtool:
        run = subprocess.run([promtool, "check", "metrics"], input=text, capture_output=True, text=True)
        if run.returncode != 0:
            problems.append(f"promtool check metrics: {run.stdout}{run.stderr}")
    return bool(promtool)


def main():
    target, address, ttl, min_rtt = sys.argv[1], sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
    with open(sys.argv[5], encoding="utf-8") as f:
        lines = f.read().splitlines()
    with open(sys.argv[6], encoding="utf-8") as f:
        metrics = f.read()
    with open(sys.argv[7], encoding="utf-8", errors="replace") as f:
        log_lines = f.read().splitlines()
    expect = [tuple(int(x) for x in item.split(":")) for item in sys.argv[8:]]

    for line in lines:  # every millisecond figure: three decimals or null
        for key, value in MS_FIELD.findall(line):
            if not MS_VALUE.match(value):
                problems.append(f"{key} is {value} in {line}")
    objects = [json.loads(line, object_pairs_hook=list) for line in lines]
    if not objects:
        print("no JSON lines")
        return 1
    echoes, summary = objects[:-1], objects[-1]
    check_echoes(echoes, expect, target, address, ttl, min_rtt)
    replies = [dict(p)["rtt_ms"] for p in echoes if dict(p).get("status") == 0]
    check_summary(summary, replies, len(echoes), target, address)
    check_log(log_lines, echoes, address)
    promtool = check_metrics(metrics, target, len(echoes), replies, dict(echoes[-1]) if echoes else None)
    statuses = {}
    for size, status in expect:
        statuses[status] = statuses.get(status, 0) + 1
    print(f"{len(echoes)} echoes (by status: {statuses}), metrics {'and promtool ' if promtool else ''}checked")
    for p in problems:
        print(f"  {p}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
