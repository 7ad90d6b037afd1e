#!/usr/bin/python3
"""Prints what a screen reader gets from the running Korvane over AT-SPI: one line per
accessible object (role, name, and the text of text objects), and for each table its
size and the names of its cells, row by row. Waits up to 20 s for the program."""
import sys
import time

import pyatspi


def walk(node, depth, out):
    try:
        role, name = node.getRoleName(), node.name
    except Exception:  # an object that went away while we read
        return
    line = "  " * depth + f"{role} [{name}]"
    try:
        text = node.queryText()
        line += " text=" + repr(text.getText(0, text.characterCount))
    except NotImplementedError:
        pass
    out.append(line)
    if role == "table":
        table = node.queryTable()
        out.append("  " * depth + f"table {table.nRows}x{table.nColumns}")
        for row in range(table.nRows):
            cells = []
            for column in range(table.nColumns):
                cell = table.getAccessibleAt(row, column)
                cells.append(cell.name if cell else "")
            out.append("  " * depth + "row " + "\t".join(cells))
    for i in range(min(node.childCount, 500)):
        walk(node.getChildAtIndex(i), depth + 1, out)


def main():
    desktop = pyatspi.Registry.getDesktop(0)
    apps = []
    for _ in range(40):
        apps = [desktop.getChildAtIndex(i) for i in range(desktop.childCount)]
        apps = [a for a in apps if a is not None and a.name.lower().startswith("korvane")]
        if apps:
            break
        time.sleep(0.5)
    if not apps:
        print("no Korvane on the accessibility bus", file=sys.stderr)
        return 1
    out = []
    for app in apps:
        walk(app, 0, out)
    print("\n".join(out))
    return 0


if __name__ == "__main__":
    sys.exit(main())
