#!/usr/bin/python3
"""Runs the QEMU system tests of every group in parallel, each test with its
own working directory and bounded QEMU time; prints one PASS or FAIL line
per test and then "N passed, N failed".

The groups: the bootloader road and the HYP roads, and the traces of the
cache calls on both roads (each test builds its own image around the test
kernel), the cache enable on every core group of the processor table (one
image around the cache probe per architecture, built by its first test),
the bare-metal checks of the HYP stub and the semihosting character
output, the EFI stub under UEFI firmware (each test its own image around
the EFI test kernel), and the graphics output, the TPM log and PCI
bus-master disable, and the boot sources under UEFI firmware (each group
one image around its own kernel, built by its first test; the boot volume
also with the 4 MiB probe), and U-Boot on both roads (each test its own
image).

usage: run_system_tests.py --build DIR --small-kernel F --large-kernel F
           --loader F --hyp-mmu-loader F --cache-probe F --hyp-stub-program F
           --putc-check-program F --efi-kernel F --efi-large-kernel F
           --efi-huge-kernel F --graphics-kernel F --tpm-pci-probe F
           --sources-probe F --sources-4mib-probe F [--jobs N] [TEST ...]
Without TEST names every test runs but those that run only when named.
"""
import argparse
import concurrent.futures
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [os.path.join(HERE, group)
                for group in ("hyp", "cache", "efi", "efi_graphics", "efi_tpm_pci", "efi_sources",
                              "uboot", "cache_trace")]

import cases_bare_metal  # noqa: E402
import cases_boot_sources  # noqa: E402
import cases_cache_matrix  # noqa: E402
import cases_cache_trace  # noqa: E402
import cases_copy_boundary  # noqa: E402
import cases_corrupt_payload  # noqa: E402
import cases_graphics  # noqa: E402
import cases_hyp  # noqa: E402
import cases_qemu_kernel  # noqa: E402
import cases_size_word  # noqa: E402
import cases_test_loader  # noqa: E402
import cases_tpm_pci  # noqa: E402
import cases_truncated_image  # noqa: E402
import cases_uboot  # noqa: E402
import efi_cases  # noqa: E402
import firmware_machine  # noqa: E402
import firmware_probe  # noqa: E402
from system_case import Context, Once  # noqa: E402


def groups(o):
    """(tests, the context they get) of every group; a context that builds
    an image is made on first use."""
    bootloader = Context(o.build, o.small_kernel, o.large_kernel, o.loader, o.hyp_mmu_loader,
                         os.path.join(HERE, "fixtures"))
    cache = cases_cache_matrix.Context(o.build, o.cache_probe, o.loader)
    bare_metal = cases_bare_metal.Context(o.build, o.hyp_stub_program, o.putc_check_program)
    efi = efi_cases.Context(o.build, o.efi_kernel, o.efi_large_kernel, o.efi_huge_kernel)
    graphics = Once(lambda: firmware_machine.Context(o.build, o.graphics_kernel))
    tpm_pci = Once(lambda: firmware_probe.Context(o.build, o.tpm_pci_probe, "efi-tpm-pci"))
    sources = Once(lambda: firmware_probe.Context(o.build, o.sources_probe, "efi-sources"))
    sources_4mib = Once(lambda: firmware_probe.Context(o.build, o.sources_4mib_probe,
                                                       "efi-sources-4mib"))
    uboot = cases_uboot.Context(o.build, o.small_kernel, o.efi_kernel)
    return [
        (cases_qemu_kernel.TESTS + cases_test_loader.TESTS + cases_copy_boundary.TESTS
         + cases_corrupt_payload.TESTS + cases_truncated_image.TESTS + cases_size_word.TESTS
         + cases_hyp.TESTS, lambda: bootloader),
        (cases_cache_trace.TESTS, lambda: bootloader),
        (cases_cache_matrix.TESTS, lambda: cache),
        (cases_bare_metal.TESTS, lambda: bare_metal),
        (efi_cases.TESTS, lambda: efi),
        (cases_graphics.TESTS, graphics.get),
        (cases_tpm_pci.TESTS, tpm_pci.get),
        (cases_boot_sources.TESTS, sources.get),
        (cases_boot_sources.TESTS_4MIB, sources_4mib.get),
        (cases_uboot.TESTS, lambda: uboot),
    ]


def run_one(context, name, test):
    started = time.monotonic()
    try:
        faults, note = test(context())
    except Exception as error:      # a failed build or QEMU start fails the test
        faults, note = [f"{type(error).__name__}: {error}"], ""
    return name, faults, note, time.monotonic() - started


def main():
    parser = argparse.ArgumentParser()
    for kind in ("build", "small-kernel", "large-kernel", "loader", "hyp-mmu-loader",
                 "cache-probe", "hyp-stub-program", "putc-check-program", "efi-kernel",
                 "efi-large-kernel", "efi-huge-kernel", "graphics-kernel", "tpm-pci-probe",
                 "sources-probe", "sources-4mib-probe"):
        parser.add_argument(f"--{kind}", required=True, type=os.path.abspath)
    parser.add_argument("--jobs", type=int, default=2 * (os.cpu_count() or 1))
    parser.add_argument("tests", nargs="*")
    options = parser.parse_args()

    every = [(name, test, context) for tests, context in groups(options) for name, test in tests]
    unknown = set(options.tests) - {name for name, _, _ in every}
    if unknown:
        sys.exit(f"unknown tests: {', '.join(sorted(unknown))}")
    selected = [(name, test, context) for name, test, context in every
                if not options.tests or name in options.tests]

    passed = failed = 0
    with concurrent.futures.ThreadPoolExecutor(options.jobs) as pool:
        futures = [pool.submit(run_one, context, name, test) for name, test, context in selected]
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
