"""Reads back what korvane-cli scan wrote for rows whose names came from a hostile
network, with the real readers: python's json (strict UTF-8), openpyxl for the .xlsx,
and the comma-separated text as bytes.

  hostile_names_check.py JSON_OUT CSV_FILE XLSX_FILE

Prints one line per problem; exits 1 if there is any."""
import json
import sys

import openpyxl

json_path, csv_path, xlsx_path = sys.argv[1:4]
FFFD = "\ufffd"
# Row by row: the name the writers must show (None: no name).
expected = ["caf" + FFFD, "?[2Jevil", "=1+1", "a?b", None, "?2J", "-cmd"]
problems = []


def inert(text, where):
    if any(ord(c) < 0x20 or 0x7F <= ord(c) <= 0x9F for c in text):
        problems.append(f"{where}: a control character in {text!r}")


with open(json_path, "rb") as f:
    rows = [json.loads(line.decode("utf-8")) for line in f.read().splitlines()]
hosts = [r for r in rows if r.get("type") == "host"]
for i, want in enumerate(expected):
    if hosts[i].get("name") != want:
        problems.append(f"json row {i + 1} name: {hosts[i].get('name')!r}, expected {want!r}")
long_name = hosts[len(expected)].get("name") or ""
inert(long_name, "json long name")
if len(long_name) < 100:
    problems.append(f"json long name lost: {long_name!r}")

with open(csv_path, "rb") as f:
    raw = f.read()
try:
    text = raw.decode("utf-8")
except UnicodeDecodeError as e:
    problems.append(f"csv is not UTF-8: {e}")
    text = raw.decode("utf-8", "replace")
lines = text.replace("\r\n", "\n").rstrip("\n").split("\n")
for line in lines:
    inert(line, "csv")
names = [line.split(",")[3] for line in lines[1:len(expected) + 1]]
csv_expected = ["'" + n if n and n[0] in "=+-@" else (n or "") for n in expected]
if names != csv_expected:
    problems.append(f"csv names {names!r}, expected {csv_expected!r}")

sheet = openpyxl.load_workbook(xlsx_path).active
for i, want in enumerate(expected, start=2):
    got = sheet.cell(row=i, column=4).value
    if got != want:
        problems.append(f"xlsx D{i}: {got!r}, expected {want!r}")
    for column, name in ((3, "Ping"), (6, "TTL")):
        value = sheet.cell(row=i, column=column).value
        if not isinstance(value, int):
            problems.append(f"xlsx {name} of row {i}: {value!r} is no number")
inert(str(sheet.cell(row=len(expected) + 2, column=4).value or ""), "xlsx long name")

for p in problems:
    print(p)
sys.exit(1 if problems else 0)
