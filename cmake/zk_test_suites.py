#!/usr/bin/env python3
"""Writes the CTest entries of one GoogleTest program: one entry per test
suite, named PROGRAM:SUITE, each running the program with a filter for that
suite.

A process per suite instead of per test: the fixtures of a suite share the
program's start-up (dynamic linking, static set-up, a GL window kit), which
was most of the cost of the run, while a failure still names its suite in
CTest and its test in the output ("[  FAILED  ] Suite.Test").

Usage: zk_test_suites.py EXE OUT WORKING_DIRECTORY PROPERTIES_FILE [LAUNCHER ...]
PROPERTIES_FILE holds the set_tests_properties arguments after PROPERTIES,
already quoted for CMake.
"""

import os
import re
import subprocess
import sys

SUITE_LINE = re.compile(r"^(\S+)\.(\s+#.*)?$")


def quoted(text):
    return "[==[" + text + "]==]"


def suites_of(exe, working_directory):
    listing = subprocess.run([exe, "--gtest_list_tests"], cwd=working_directory, capture_output=True, text=True,
                             timeout=120, check=False)
    if listing.returncode != 0:
        sys.stderr.write(listing.stdout + listing.stderr)
        raise SystemExit(f"zk_test_suites: {exe} --gtest_list_tests failed with {listing.returncode}")
    suites = []
    current = None
    for line in listing.stdout.splitlines():
        match = SUITE_LINE.match(line)
        if match:
            current = match.group(1)
            continue
        if current is None or not line.startswith("  "):
            continue
        test = line.split()[0]
        # gtest skips disabled tests and suites; a suite of nothing else
        # would be an entry that runs nothing.
        if current.split("/")[-1].startswith("DISABLED_") or test.startswith("DISABLED_"):
            continue
        if current not in suites:
            suites.append(current)
    return suites


def main(arguments):
    if len(arguments) < 4:
        raise SystemExit(__doc__)
    exe, out, working_directory, properties_file = arguments[:4]
    launcher = arguments[4:]
    with open(properties_file, encoding="utf-8") as stream:
        properties = stream.read()
    lines = []
    # Suites of one name live in several programs (a library's unit and
    # threading tests), so the program names the entry too.
    program = os.path.basename(exe)
    for suite in suites_of(exe, working_directory):
        name = quoted(f"{program}:{suite}")
        command = " ".join(quoted(part) for part in [*launcher, exe, f"--gtest_filter={suite}.*"])
        lines.append(f"add_test({name} {command})")
        lines.append(f"set_tests_properties({name} PROPERTIES WORKING_DIRECTORY {quoted(working_directory)} "
                     f"{properties.strip()})")
    if not lines:
        raise SystemExit(f"zk_test_suites: {exe} lists no test")
    with open(out, "w", encoding="utf-8") as stream:
        stream.write("\n".join(lines) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
