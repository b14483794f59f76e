#!/usr/bin/env python3
"""Runs the GoogleTest executables of a build folder, one process per test
suite, several at once.

CTest knows every case as a test of its own, and starting a process per case
cost more than the cases themselves: each start loads the application's
libraries, and under the sanitizers sets up their shadow memory and checks for
leaks at exit, a second and more of processor time per case. A suite's cases
share their fixtures and are written to run one after another in one process,
so a process per suite keeps a failure's name and output apart from the
others' while starting a quarter as many processes.

  run-suites.py BUILD_DIR [--only EXE ...] [--skip REGEX] [-j N]

--only limits the run to the named executables; --skip leaves out the cases
whose full name ("<executable>.<Suite>.<Case>", as CTest names them) matches
the regular expression. Exits non-zero when any suite fails, times out or runs
a different number of cases than it lists.
"""

import argparse
import concurrent.futures
import os
import re
import subprocess
import sys
import time

SUITE_TIMEOUT_SECONDS = 900


def list_cases(executable):
    """The suites of a test executable and their cases, in the order listed."""
    output = subprocess.run([executable, "--gtest_list_tests"], check=True, capture_output=True,
                            text=True, timeout=120).stdout
    suites = {}
    suite = None
    for line in output.splitlines():
        if not line.strip() or line.startswith("Running main()"):
            continue
        name = line.split("#", 1)[0].rstrip()
        if not line.startswith(" "):
            suite = name.rstrip(".")
            suites.setdefault(suite, [])
        elif suite is not None:
            suites[suite].append(name.strip())
    return suites


def run_suite(job):
    executable, suite, cases, excluded = job
    gtest_filter = suite + ".*"
    if excluded:
        gtest_filter += "-" + ":".join(suite + "." + case for case in excluded)
    started = time.monotonic()
    try:
        completed = subprocess.run([executable, "--gtest_filter=" + gtest_filter, "--gtest_color=no"],
                                   cwd=os.path.dirname(executable), stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, timeout=SUITE_TIMEOUT_SECONDS)
        output = completed.stdout.decode(errors="replace")
        status = completed.returncode
    except subprocess.TimeoutExpired as timeout:
        output = (timeout.stdout or b"").decode(errors="replace")
        output += "\n*** timed out after %d s\n" % SUITE_TIMEOUT_SECONDS
        status = "timeout"
    seconds = time.monotonic() - started
    expected = len(cases) - len(excluded)
    ran = re.search(r"^\[==========\] (\d+) tests? from .* ran\.", output, re.M)
    skipped = re.search(r"^\[  SKIPPED \] (\d+) test", output, re.M)
    failed = re.findall(r"^\[  FAILED  \] (\S+\.\S+)", output, re.M)
    problem = None
    if status == "timeout":
        problem = "timed out"
    elif status != 0:
        problem = "exited with %s" % (status if status > 0 else "signal %d" % -status)
    elif not ran or int(ran.group(1)) != expected:
        problem = "ran %s of %d cases" % (ran.group(1) if ran else "none", expected)
    return {
        "name": "%s.%s" % (os.path.basename(executable), suite),
        "cases": expected,
        "skipped": int(skipped.group(1)) if skipped else 0,
        "failed": sorted(set(failed)),
        "problem": problem,
        "seconds": seconds,
        "output": output,
    }


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("build_dir")
    parser.add_argument("--only", nargs="*", default=None)
    parser.add_argument("--skip", default=None)
    parser.add_argument("-j", "--jobs", type=int, default=len(os.sched_getaffinity(0)))
    args = parser.parse_args()

    tests_dir = os.path.join(os.path.abspath(args.build_dir), "tests")
    names = sorted(name for name in os.listdir(tests_dir)
                   if name.endswith("_tests") and os.access(os.path.join(tests_dir, name), os.X_OK))
    if args.only is not None:
        missing = set(args.only) - set(names)
        if missing:
            sys.exit("run-suites: not built: " + " ".join(sorted(missing)))
        names = [name for name in names if name in args.only]
    skip = re.compile(args.skip) if args.skip else None

    jobs = []
    for name in names:
        executable = os.path.join(tests_dir, name)
        for suite, cases in list_cases(executable).items():
            excluded = [case for case in cases
                        if skip and skip.search("%s.%s.%s" % (name, suite, case))]
            if len(excluded) < len(cases):
                jobs.append((executable, suite, cases, excluded))
    # The largest suites first, so the last ones to finish are short.
    jobs.sort(key=lambda job: len(job[2]) - len(job[3]), reverse=True)

    started = time.monotonic()
    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = [pool.submit(run_suite, job) for job in jobs]
        for future in concurrent.futures.as_completed(futures):
            result = future.result()
            results.append(result)
            verdict = "FAILED (%s)" % result["problem"] if result["problem"] else "passed"
            print("%4d/%d %-70s %3d cases  %s  %.1f s" % (len(results), len(jobs), result["name"],
                  result["cases"], verdict, result["seconds"]), flush=True)
            if result["problem"]:
                print(result["output"], flush=True)

    failures = [result for result in results if result["problem"]]
    cases = sum(result["cases"] for result in results)
    skipped = sum(result["skipped"] for result in results)
    print("\n%d cases in %d suites, %.0f s; %d skipped themselves" % (
        cases, len(results), time.monotonic() - started, skipped))
    print("slowest suites: " + ", ".join("%s %.0f s" % (result["name"], result["seconds"]) for result in
                                         sorted(results, key=lambda r: r["seconds"], reverse=True)[:5]))
    if failures:
        print("\nFAILED suites:")
        for result in failures:
            print("  %s: %s%s" % (result["name"], result["problem"],
                                  "; " + ", ".join(result["failed"]) if result["failed"] else ""))
        return 1
    print("all passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
