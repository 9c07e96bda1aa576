"""What every system test gets: where its files go and what was built for
it, and the outcome it hands back."""
import os
import shutil

# Seconds of QEMU a boot may take, by kernel: a hang becomes a failure.
QEMU_TIMEOUT = {"small_kernel": 30, "large_kernel": 90}


class Context:
    def __init__(self, build, small_kernel, large_kernel, loader, fixtures):
        self.build = build
        self.small_kernel = small_kernel
        self.large_kernel = large_kernel
        self.loader = loader
        self.fixtures = fixtures

    def directories(self, name):
        """(image directory, fresh QEMU working directory) of one test."""
        base = os.path.join(self.build, "system", name)
        work = os.path.join(base, "run")
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
        return os.path.join(base, "image"), work


class Outcome:
    def __init__(self, faults, note=""):
        self.faults = faults
        self.note = note
