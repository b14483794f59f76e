#!/usr/bin/env python3
"""Checks the include direction of the sources under src/ and tests/.

Every library target of src/CMakeLists.txt (ferrowisps_library lines) owns its
folders and may include headers of its own folders and of the targets it
links, directly or through them; an include of a higher target's header, or
one that names no folder ("x.h" instead of "model/x.h"), fails the check.
The programs made there from sources of their own (add_executable lines: the
MCP shim, the help page writer) own the folders of those sources and reach
the targets their target_link_libraries line names. Each test executable of
tests/CMakeLists.txt (ferrowisps_tests lines) owns its folders under tests/
and reaches the targets it links; it may include the fixtures of another
test folder when it reaches the target that folder tests (tests/support
serves every test), and a fixture beside it by its bare name.
Inline and template headers count like any other file.

    check-includes.py [ROOT]      check ROOT (default: the repository)
    check-includes.py --self-test plant an upward include and expect a failure
"""
import os
import re
import sys
import tempfile

LIBRARY = re.compile(r"ferrowisps_library\s*\(([^)]*)\)", re.S)
EXECUTABLE = re.compile(r"add_executable\s*\(([^)]*)\)", re.S)
LINKED = re.compile(r"target_link_libraries\s*\(([^)]*)\)", re.S)
TESTS = re.compile(r"ferrowisps_tests\s*\(([^)]*)\)", re.S)
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]+"([^"]+)"', re.M)
SOURCE_SUFFIXES = (".h", ".hpp", ".cpp", ".inl", ".ipp", ".tpp")


def parse_calls(text, pattern, sections):
    """(name, {section: [words]}) for each call of `pattern` in `text`."""
    calls = []
    for match in pattern.finditer(text):
        words = match.group(1).split()
        name, section, found = words[0], None, {key: [] for key in sections}
        for word in words[1:]:
            if word in sections:
                section = word
            elif section is not None:
                found[section].append(word)
        calls.append((name, found))
    return calls


def closure(links):
    reach = {}
    for name in links:
        seen, stack = {name}, [name]
        while stack:
            for link in links.get(stack.pop(), []):
                if link in links and link not in seen:
                    seen.add(link)
                    stack.append(link)
        reach[name] = seen
    return reach


def uncommented(path):
    return re.sub(r"#[^\n]*", "", open(path, encoding="utf-8").read())


def read_targets(root):
    """Folders under src/ with their owners, and what each owner reaches."""
    text = uncommented(os.path.join(root, "src", "CMakeLists.txt"))
    dirs, links = {}, {}
    for name, found in parse_calls(text, LIBRARY, ("DIRS", "LINKS")):
        links[name] = found["LINKS"]
        for folder in found["DIRS"]:
            dirs[folder.strip("/")] = name
    libraries = set(links)
    for match in EXECUTABLE.finditer(text):
        words = match.group(1).split()
        name = words[0]
        folders = {os.path.dirname(word) for word in words[1:] if word.endswith(SOURCE_SUFFIXES)}
        folders = {folder for folder in folders if folder and owner(folder, dirs) not in libraries}
        if not folders:
            continue
        links[name] = []
        for linked in LINKED.finditer(text):
            words = linked.group(1).split()
            if words[0] == name:
                links[name] += [word for word in words[1:] if word not in ("PRIVATE", "PUBLIC", "INTERFACE")]
        for folder in folders:
            dirs[folder] = name
    return dirs, closure(links)


def read_tests(root, reach):
    """Folders under tests/ with their test executables, and what each reaches."""
    path = os.path.join(root, "tests", "CMakeLists.txt")
    if not os.path.exists(path):
        return {}, {}
    dirs, tests = {}, {}
    for name, found in parse_calls(uncommented(path), TESTS, ("DIRS", "LINKS")):
        seen = {name}
        for link in found["LINKS"]:
            seen |= reach.get(link, set())
        tests[name] = seen
        for folder in found["DIRS"]:
            dirs[folder.strip("/")] = name
    return dirs, tests


def owner(path, dirs):
    best = None
    for folder, name in dirs.items():
        if path == folder or path.startswith(folder + "/"):
            if best is None or len(folder) > len(best[0]):
                best = (folder, name)
    return best[1] if best else None


def sources(top):
    for folder, _, files in os.walk(top):
        for file in sorted(files):
            if file.endswith(SOURCE_SUFFIXES):
                yield os.path.join(folder, file)


def includes(path):
    text = open(path, encoding="utf-8", errors="replace").read()
    for match in INCLUDE.finditer(text):
        yield text.count("\n", 0, match.start()) + 1, match.group(1)


def check(root):
    dirs, reach = read_targets(root)
    src = os.path.join(root, "src")
    faults = []
    for path in sources(src):
        relative = os.path.relpath(path, src)
        mine = owner(relative, dirs)
        if mine is None:
            continue
        for line, included in includes(path):
            where = "src/%s:%d" % (relative, line)
            if "/" not in included:
                if os.path.exists(os.path.join(src, os.path.dirname(relative), included)):
                    faults.append('%s: "%s" names no folder' % (where, included))
                continue
            theirs = owner(included, dirs)
            if theirs is not None and theirs not in reach[mine]:
                faults.append('%s: target %s includes "%s" of target %s, which it does not link'
                              % (where, mine, included, theirs))

    test_dirs, test_reach = read_tests(root, reach)
    tests = os.path.join(root, "tests")
    for path in (sources(tests) if test_dirs else ()):
        relative = os.path.relpath(path, tests)
        mine = owner(relative, test_dirs)
        if mine is None:
            continue
        for line, included in includes(path):
            where = "tests/%s:%d" % (relative, line)
            if "/" not in included:
                continue
            if os.path.exists(os.path.join(tests, included)):
                # A fixture of another test folder: the target that folder
                # tests must be within reach.
                folder = os.path.dirname(included)
                if folder == "support" or folder.startswith("support/"):
                    continue
                theirs = owner(folder, dirs)
            else:
                theirs = owner(included, dirs)
            if theirs is not None and theirs not in test_reach[mine]:
                faults.append('%s: test %s includes "%s" of target %s, which it does not link'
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
        os.remove(os.path.join(root, "src/middle/part/d.cpp"))

        # A program of its own and the tests are checked too.
        with open(os.path.join(root, "src/CMakeLists.txt"), "a", encoding="utf-8") as cmake:
            cmake.write("add_executable(tool tool/main.cpp)\ntarget_link_libraries(tool PRIVATE low Qt6::Core)\n")
        write(root, "src/tool/main.cpp", '#include "low/a.h"\n')
        write(root, "tests/CMakeLists.txt", "ferrowisps_tests(middle_tests DIRS middle/part LINKS middle)\n"
                                            "ferrowisps_tests(high_tests DIRS high LINKS high)\n")
        write(root, "tests/middle/part/fixture.h", '#pragma once\n#include "low/a.h"\n')
        write(root, "tests/middle/part/b_test.cpp", '#include "fixture.h"\n#include "support/s.h"\n')
        write(root, "tests/support/s.h", "#pragma once\n")
        write(root, "tests/high/c_test.cpp", '#include "middle/part/fixture.h"\n#include "high/c.h"\n')
        if check(root) != 0:
            print("self-test: clean programs and tests were refused", file=sys.stderr)
            return 1
        for path, text in (("src/tool/main.cpp", '#include "middle/part/b.h"\n'),
                           ("tests/middle/part/b_test.cpp", '#include "high/c.h"\n'),
                           ("tests/middle/part/b_test.cpp", '#include "high/c_test.cpp"\n')):
            original = open(os.path.join(root, path), encoding="utf-8").read()
            write(root, path, text)
            if check(root) == 0:
                print("self-test: an upward include in %s passed" % path, file=sys.stderr)
                return 1
            write(root, path, original)
    print("self-test: upward and folderless includes are refused, in programs and tests too")
    return 0


if __name__ == "__main__":
    if sys.argv[1:] == ["--self-test"]:
        sys.exit(self_test())
    sys.exit(check(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))
