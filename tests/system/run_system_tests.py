#!/usr/bin/python3
"""Runs the QEMU system tests in parallel, each with its own build and
working directory under BUILD/system and with bounded QEMU time; prints one
PASS or FAIL line per test and then "N passed, N failed".

usage: run_system_tests.py --build DIR --small-kernel F --large-kernel F
                           --loader F [--jobs N] [TEST ...]
"""
import argparse
import concurrent.futures
import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "hyp"))

import cases_corrupt_payload  # noqa: E402
import cases_hyp  # noqa: E402
import cases_qemu_kernel  # noqa: E402
import cases_test_loader  # noqa: E402
from system_case import Context  # noqa: E402

ALL_TESTS = (cases_qemu_kernel.TESTS + cases_test_loader.TESTS + cases_corrupt_payload.TESTS
             + cases_hyp.TESTS)


def run_one(ctx, name, test):
    started = time.monotonic()
    try:
        outcome = test(ctx)
        faults, note = outcome.faults, outcome.note
    except Exception as error:      # a failed build or QEMU start fails the test
        faults, note = [f"{type(error).__name__}: {error}"], ""
    return name, faults, note, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--small-kernel", required=True)
    parser.add_argument("--large-kernel", required=True)
    parser.add_argument("--loader", required=True)
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("tests", nargs="*")
    options = parser.parse_args()

    ctx = Context(os.path.abspath(options.build), os.path.abspath(options.small_kernel),
                  os.path.abspath(options.large_kernel), os.path.abspath(options.loader),
                  os.path.join(os.path.dirname(os.path.abspath(__file__)), "fixtures"))
    selected = [(n, t) for n, t in ALL_TESTS if not options.tests or n in options.tests]
    unknown = set(options.tests) - {n for n, _ in ALL_TESTS}
    if unknown:
        sys.exit(f"unknown tests: {', '.join(sorted(unknown))}")

    passed = failed = 0
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        futures = [pool.submit(run_one, ctx, name, test) for name, test in selected]
        for future in concurrent.futures.as_completed(futures):
            name, faults, note, seconds = future.result()
            if faults:
                failed += 1
                print(f"FAIL {name} ({seconds:.1f} s)")
                for fault in faults:
                    print(f"     {fault}")
            else:
                passed += 1
                print(f"PASS {name} ({seconds:.1f} s){': ' + note if note else ''}")
            sys.stdout.flush()
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


sys.exit(main())
