#!/usr/bin/env python3
"""The checked builds compile a folder's files several to one unit, so a file-local name (in an anonymous
namespace or static) may be given in only one file of a folder: two files' helpers of one name would meet
in one unit, where the wrong overload can be chosen without a word. Reads the sources only."""
import collections
import os
import re
import sys

# Each entry: the folders whose files are compiled together (the test support library is one).
FOLDERS = [[f] for f in "core platform format store net sync calendar ui windows app views settings shell".split()]
FOLDERS.append(["tests/support", "tests/servers", "tests/peers"])
FUNCTION = re.compile(r"^(?:static\s+|inline\s+|constexpr\s+|const\s+)*[A-Za-z_][\w:<>,\s*&]*?[\s*&]([A-Za-z_]\w*)\s*\(")
CONSTANT = re.compile(r"^(?:static\s+)?(?:constexpr|const)\s+[\w:<>,\s*&]+?\s([A-Za-z_]\w*)\s*(?:=|\{|\[)")
TYPE = re.compile(r"^(?:struct|class|enum(?:\s+class)?)\s+([A-Za-z_]\w*)")
# One alias for a standard clock, given alike in several files, cannot differ.
SAME_EVERYWHERE = {"Clock"}


def file_local_names(path):
    names = set()
    anonymous = False
    with open(path, errors="replace") as f:
        for line in f:
            text = line.rstrip("\n")
            if re.match(r"^namespace\s*\{", text):
                anonymous = True
                continue
            if anonymous and re.match(r"^\}\s*//\s*namespace\s*$", text):
                anonymous = False
                continue
            if not (anonymous or text.startswith("static ")):
                continue
            if not text or text[0] in " \t}#/":
                continue
            for pattern in (TYPE, CONSTANT, FUNCTION):
                m = pattern.match(text)
                if m:
                    if m.group(1) not in ("operator", "if", "for", "while", "return", "switch"):
                        names.add(m.group(1))
                    break
    return names


def main(root):
    clashes = []
    for group in FOLDERS:
        owners = collections.defaultdict(list)
        for directory, _, files in (w for folder in group for w in os.walk(os.path.join(root, folder))):
            for name in sorted(files):
                if name.endswith(".cpp") and name != "main.cpp":
                    path = os.path.join(directory, name)
                    for local in file_local_names(path):
                        owners[local].append(os.path.relpath(path, root))
        for local, files in sorted(owners.items()):
            if len(files) > 1 and local not in SAME_EVERYWHERE:
                clashes.append(f"{local}: {', '.join(sorted(files))}")
    for clash in clashes:
        print(clash)
    return 1 if clashes else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
