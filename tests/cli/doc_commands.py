"""Prints every runnable command line the README and the man pages show, one a line:
the README's inline `korvane ...` / `korvane-cli ...` commands and its indented command
blocks, and the man pages' EXAMPLES. A line with a placeholder (a word in capitals such
as TARGET or FILE, or "[...]") is a synopsis, not a command, and is left out.

  doc_commands.py README.md MANPAGE.1.in...
"""
import re
import sys

PROGRAM = re.compile(r"^(korvane|korvane-cli)( |$)")
PLACEHOLDER = re.compile(r"\b[A-Z][A-Z_]{2,}\b|\[")


def runnable(line):
    line = " ".join(line.split())
    return line if PROGRAM.match(line) and not PLACEHOLDER.search(line) else None


def readme(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for inline in re.findall(r"`([^`\n]+)`", text):
        if (line := runnable(inline)) and " " in line:
            yield line
    for block_line in re.findall(r"^    (korvane[^\n]*)$", text, re.M):
        if line := runnable(block_line):
            yield line


def manpage(path):
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    in_examples = in_block = False
    pending = ""
    for raw in lines:
        if raw.startswith(".SH"):
            in_examples = raw.strip() == ".SH EXAMPLES"
            continue
        if not in_examples:
            continue
        if raw.startswith(".nf"):
            in_block = True
            continue
        if raw.startswith(".fi"):
            in_block = False
            continue
        if not in_block or raw.startswith("."):
            continue
        text = raw.replace("\\-", "-").replace("\\(dq", '"')
        continued = text.rstrip().endswith("\\e")
        if continued:
            text = text.rstrip()[:-2]
        pending += " " + text.strip()
        if not continued:
            if line := runnable(pending):
                yield line
            pending = ""


seen = []
for path in sys.argv[1:]:
    for line in (readme(path) if path.endswith(".md") else manpage(path)):
        if line not in seen:
            seen.append(line)
print("\n".join(seen))
