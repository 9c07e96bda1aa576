#!/usr/bin/python3
"""Runs the system tests under UEFI firmware in parallel, each with its own
image and working directory under BUILD/efi-system and bounded QEMU time;
prints one PASS or FAIL line per test and then "N passed, N failed".

usage: run_efi_tests.py --build DIR --kernel F --large-kernel F [--jobs N]
                        [TEST ...]
Without TEST names, the tests that efi_cases marks as default run.
"""
import argparse
import collections
import concurrent.futures
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.dirname(HERE)]
import efi_cases  # noqa: E402

Context = collections.namedtuple("Context", "build kernel large_kernel")


def run_one(ctx, name, test):
    started = time.monotonic()
    try:
        faults, note = test(ctx)
    except Exception as error:      # a failed build or QEMU start fails the test
        faults, note = [f"{type(error).__name__}: {error}"], ""
    return name, faults, note, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--kernel", required=True)
    parser.add_argument("--large-kernel", required=True)
    parser.add_argument("--jobs", type=int, default=min(8, os.cpu_count() or 1))
    parser.add_argument("tests", nargs="*")
    options = parser.parse_args()

    ctx = Context(os.path.abspath(options.build), os.path.abspath(options.kernel),
                  os.path.abspath(options.large_kernel))
    unknown = set(options.tests) - {name for name, _, _ in efi_cases.TESTS}
    if unknown:
        sys.exit(f"unknown tests: {', '.join(sorted(unknown))}")
    selected = [(n, t) for n, t, default in efi_cases.TESTS
                if (n in options.tests if options.tests else default)]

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
