#!/usr/bin/env python3
"""Checks the include direction of the sources under src/.

Every library target of src/CMakeLists.txt (ferrowisps_library lines) owns its
folders and may include headers of its own folders and of the targets it
links, directly or through them; an include of a higher target's header, or
one that names no folder ("x.h" instead of "model/x.h"), fails the check.
Inline and template headers count like any other file.

    check-includes.py [ROOT]      check ROOT (default: the repository)
    check-includes.py --self-test plant an upward include and expect a failure
"""
import os
import re
import sys
import tempfile

LIBRARY = re.compile(r"ferrowisps_library\s*\(([^)]*)\)", re.S)
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.M)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".inl", ".ipp", ".tpp")


def read_targets(root):
    text = open(os.path.join(root, "src", "CMakeLists.txt"), encoding="utf-8").read()
    text = re.sub(r"#[^\n]*", "", text)
    dirs, links = {}, {}
    for match in LIBRARY.finditer(text):
        words = match.group(1).split()
        name, section = words[0], None
        links[name] = []
        for word in words[1:]:
            if word in ("DIRS", "LINKS"):
                section = word
            elif section == "DIRS":
                dirs[word.strip("/")] = name
            elif section == "LINKS":
                links[name].append(word)
    reach = {}
    for name in links:
        seen, stack = {name}, [name]
        while stack:
            for link in links.get(stack.pop(), []):
                if link in links and link not in seen:
                    seen.add(link)
                    stack.append(link)
        reach[name] = seen
    return dirs, reach


def owner(path, dirs):
    best = None
    for folder, name in dirs.items():
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best[0]):
                best = (folder, name)
    return best[1] if best else None


def check(root):
    dirs, reach = read_targets(root)
    src = os.path.join(root, "src")
    faults = []
    for folder, _, files in os.walk(src):
        for file in sorted(files):
            if not file.endswith(SOURCE_SUFFIXES):
                continue
            relative = os.path.relpath(os.path.join(folder, file), src)
            mine = owner(relative, dirs)
            if mine is None:
                continue
            text = open(os.path.join(folder, file), encoding="utf-8", errors="replace").read()
            for line, included in ((text.count("\n", 0, m.start()) + 1, m.group(1)) for m in INCLUDE.finditer(text)):
                where = "src/%s:%d" % (relative, line)
                if "/" not in included:
                    if os.path.exists(os.path.join(src, os.path.dirname(relative), included)):
                        faults.append('%s: "%s" names no folder' % (where, included))
                    continue
                theirs = owner(included, dirs)
                if theirs is not None and theirs not in reach[mine]:
                    faults.append('%s: target %s includes "%s" of target %s, which it does not link'
                                  % (where, mine, included, theirs))
    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


def self_test():
    def write(root, path, text):
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        open(os.path.join(root, path), "w", encoding="utf-8").write(text)

    with tempfile.TemporaryDirectory() as root:
        write(root, "src/CMakeLists.txt",
              "ferrowisps_library(low DIRS low LINKS Qt6::Core)\n"
              "ferrowisps_library(middle DIRS middle/part LINKS low)\n"
              "ferrowisps_library(high DIRS high LINKS middle)\n")
        write(root, "src/low/a.h", "#pragma once\n#include <QString>\n")
        write(root, "src/middle/part/b.h", '#pragma once\n#include "low/a.h"\n')
        write(root, "src/high/c.cpp", '#include "middle/part/b.h"\n#include "low/a.h"\n')
        if check(root) != 0:
            print("self-test: a clean tree was refused", file=sys.stderr)
            return 1
        write(root, "src/low/inline.h", '#pragma once\ntemplate<class T> T f();\n#include "high/c.h"\n')
        write(root, "src/high/c.h", "#pragma once\n")
        if check(root) == 0:
            print("self-test: an upward include passed", file=sys.stderr)
            return 1
        os.remove(os.path.join(root, "src/low/inline.h"))
        write(root, "src/middle/part/d.cpp", '#include "b.h"\n')
        if check(root) == 0:
            print("self-test: an include without its folder passed", file=sys.stderr)
            return 1
    print("self-test: upward and folderless includes are refused")
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    sys.exit(check(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))
