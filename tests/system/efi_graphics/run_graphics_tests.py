#!/usr/bin/python3
"""Runs the graphics system tests in parallel: builds the boot image around
the graphics test kernel once, then boots it under UEFI firmware in one
working directory per test; prints one PASS or FAIL line per test and then
"N passed, N failed".

usage: run_graphics_tests.py --build DIR --kernel F [TEST ...]
"""
import argparse
import concurrent.futures
import os
import shutil
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))       # tests/system: images.py

import cases_graphics  # noqa: E402
import firmware_machine  # noqa: E402
import images  # noqa: E402


class Context:
    def __init__(self, base, image):
        self.base, self.image = base, image

    def boot(self, name, **options):
        work = os.path.join(self.base, name)
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        return firmware_machine.boot(work, self.image, **options)


def run_one(ctx, name, test):
    started = time.monotonic()
    try:
        faults, note = test(ctx)
    except Exception as error:      # a failed QEMU start or dump fails the test
        faults, note = [f"{type(error).__name__}: {error}"], ""
    return name, faults, note, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--kernel", required=True)
    parser.add_argument("tests", nargs="*")
    options = parser.parse_args()

    selected = [(n, t) for n, t in cases_graphics.TESTS if not options.tests or n in options.tests]
    if not selected:
        return 0                    # TESTS names only other suites' tests

    base = os.path.join(options.build, "system", "efi_graphics")
    image = images.build_image(options.build, os.path.join(base, "image"), options.kernel)
    ctx = Context(os.path.join(base, "runs"), image.path)

    passed = failed = 0
    with concurrent.futures.ThreadPoolExecutor(len(selected)) as pool:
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
