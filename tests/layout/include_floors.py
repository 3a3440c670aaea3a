#!/usr/bin/env python3
"""No source folder includes one on a higher floor: the folders stand on each other as the README's
"The code" says, and an include may only reach down (or stay within its own folder).

Usage: include_floors.py <source root>. Prints every include that runs upward or sideways and exits 1 when
there is one."""
import os
import re
import sys

# Each folder's floor; a folder may include its own files and those of lower floors only. views/ and
# settings/ hold the rest of the main window (their files implement App members), so they stand above app/;
# shell/ (the window's place on the desktop, and the dispatcher of its clicks) reaches them all.
FLOORS = {
    "core": 0,
    "platform": 1, "format": 1,
    "store": 2,
    "net": 3,
    "sync": 4, "calendar": 4,
    "ui": 5,
    "windows": 6,
    "app": 7,
    "views": 8, "settings": 8,
    "shell": 9,
}
# The program's start stands on every floor.
TOP = {os.path.join("app", "main.cpp")}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def upward_includes(root):
    for folder, floor in FLOORS.items():
        for dirpath, _, files in os.walk(os.path.join(root, folder)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.join(dirpath, name)
                rel = os.path.relpath(path, root)
                if rel in TOP:
                    continue
                with open(path, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1).split("/")[0]
                        if target != folder and target in FLOORS and FLOORS[target] >= floor:
                            yield f"{rel}:{number}: {folder}/ includes {m.group(1)}"


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else "."
    if not os.path.isdir(os.path.join(root, "core")):
        print(f"{root}: not the source root", file=sys.stderr)
        return 2
    found = list(upward_includes(root))
    for line in found:
        print(line)
    print(f"{len(found)} includes run upward" if found else "No include runs upward")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
