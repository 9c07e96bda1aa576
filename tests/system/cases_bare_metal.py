"""Bare-metal check programs of single routines pass on every machine they are built for.

- hyp-stub-*: tests/hyp_stub links boot/hyp_stub.S; QEMU's -kernel enters
  it in HYP mode on virt with the virtualisation extensions, once per CPU
  model (the last with the GIC system registers, which the program is told
  through its semihosting command line). It reports through semihosting.
- putc-semihosting: tests/putc_semihosting links boot/putc_semihosting.cpp
  as the image builds it and runs without semihosting, so that its SVC is
  taken as a debugger that catches the vector takes it. It reports on the
  first serial port and ends QEMU itself.
A program passes when QEMU exits with status 0 after it printed its passed
line, and shows every expectation that failed ("FAIL: ...")."""
import collections
import os

import qemu_machine
from system_case import QEMU_TIMEOUT, Outcome, fresh_directory

TIMEOUT = QEMU_TIMEOUT["small_kernel"]

Context = collections.namedtuple("Context", "build hyp_stub_program putc_check_program")
# output: where the program reports, "console" (semihosting) or "serial".
Case = collections.namedtuple("Case", "name program cpu options semihosting_arg output passed")
CASES = [
    Case("hyp-stub-cortex-a15", "hyp_stub_program", "cortex-a15", ",virtualization=on", None,
         "console", "hyp stub test: passed"),
    Case("hyp-stub-cortex-a7", "hyp_stub_program", "cortex-a7", ",virtualization=on", None,
         "console", "hyp stub test: passed"),
    Case("hyp-stub-max-gicv3", "hyp_stub_program", "max", ",virtualization=on,gic-version=3",
         "gic-sysregs", "console", "hyp stub test: passed"),
    Case("putc-semihosting", "putc_check_program", "cortex-a15", "", None, "serial",
         "putc semihosting check: passed"),
]


def run(ctx, case):
    work = fresh_directory(os.path.join(ctx.build, "system", case.name))
    machine = qemu_machine.Machine(cpu=case.cpu, options=case.options,
                                   semihosting=case.output == "console",
                                   semihosting_arg=case.semihosting_arg)
    if case.output == "serial":
        machine.serial_log()
    booted = machine.kernel(getattr(ctx, case.program)).run(work, TIMEOUT)
    lines = getattr(booted, case.output).splitlines()
    faults = [line for line in lines if line.startswith("FAIL")]
    if booted.status != 0 or case.passed not in lines:
        faults.append(f"no {case.passed!r} line ({booted.describe()})"
                      + ("" if faults else f"; output ends {lines[-3:]!r}"))
    return Outcome(faults)


TESTS = [(case.name, lambda ctx, case=case: run(ctx, case)) for case in CASES]
