#!/usr/bin/env python3
"""The folders that hold the windows and views of the program stay small enough to find one's way in: no
folder of views/, settings/, windows/ or shell/ holds more than 15 source files directly. A folder that
grows past that holds several concerns told apart only by prefixes, which want rooms of their own (as
views/calendar, views/events, settings/server, windows/compose).

Usage: room_sizes.py <source root>. Prints every folder past the bound and exits 1 when there is one."""
import os
import sys

TOPS = ["views", "settings", "windows", "shell"]
MOST = 15


def crowded(root):
    for top in TOPS:
        for dirpath, _, files in os.walk(os.path.join(root, top)):
            count = sum(1 for name in files if name.endswith(".cpp"))
            if count > MOST:
                yield f"{os.path.relpath(dirpath, root)}: {count} .cpp files (at most {MOST})"


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    if not os.path.isdir(os.path.join(root, "views")):
        print(f"{root}: not the source root", file=sys.stderr)
        return 2
    found = list(crowded(root))
    for line in found:
        print(line)
    print(f"{len(found)} folders too crowded" if found else "Every room holds at most 15 source files")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
