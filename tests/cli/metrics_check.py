"""Reads a metrics file with prometheus_client's parser, the reader of the text format,
and checks what the caller expects of it.

  metrics_check.py FILE [up=V] [sent=V] [count=V] [last=present|absent]

Every sample must parse as a number; the histogram's buckets must grow with "le" and end
in +Inf equal to its count. Prints one line per problem; exits 1 if there is any."""
import sys

from prometheus_client.parser import text_string_to_metric_families

path, expected = sys.argv[1], dict(arg.split("=", 1) for arg in sys.argv[2:])
with open(path, encoding="utf-8") as f:
    text = f.read()
problems = []
samples = {}
buckets = []
try:
    for family in text_string_to_metric_families(text):
        for s in family.samples:
            samples[s.name] = s.value
            if s.name == "korvane_ping_rtt_seconds_bucket":
                buckets.append((float(s.labels["le"]), s.value))
except Exception as e:  # the parser's own words are the message
    problems.append(f"does not parse: {e}")

if buckets:
    counts = [count for _, count in sorted(buckets)]
    if counts != sorted(counts):
        problems.append(f"buckets are not cumulative: {sorted(buckets)}")
    if sorted(buckets)[-1][0] != float("inf") or counts[-1] != samples.get("korvane_ping_rtt_seconds_count"):
        problems.append("the +Inf bucket is not the count")
elif not problems:
    problems.append("no histogram buckets")

for key, name in (("up", "korvane_target_up"), ("sent", "korvane_ping_sent_total"),
                  ("count", "korvane_ping_rtt_seconds_count")):
    if key in expected and samples.get(name) != float(expected[key]):
        problems.append(f"{name} is {samples.get(name)}, expected {expected[key]}")
if "last" in expected:
    present = "korvane_ping_last_rtt_seconds" in samples and "korvane_ping_last_ttl" in samples
    if present != (expected["last"] == "present"):
        problems.append(f"the last echo's gauges should be {expected['last']}")

for p in problems:
    print(f"{path}: {p}")
sys.exit(1 if problems else 0)
