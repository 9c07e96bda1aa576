"""What every system test gets and hands back: a fresh working directory,
contexts that build a group's shared image once, and the outcome (faults,
note) that a test returns."""
import collections
import os
import shutil
import threading

# Seconds of QEMU a boot may take, by kernel: a hang becomes a failure.
QEMU_TIMEOUT = {"small_kernel": 30, "large_kernel": 90}

Outcome = collections.namedtuple("Outcome", "faults note", defaults=("",))


def fresh_directory(path):
    """path, emptied of what an earlier run left there."""
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    return path


class Context:
    """The bootloader road and the HYP roads: each test builds its own image."""

    def __init__(self, build, small_kernel, large_kernel, loader, hyp_mmu_loader, fixtures):
        self.build = build
        self.small_kernel = small_kernel
        self.large_kernel = large_kernel
        self.loader = loader
        self.hyp_mmu_loader = hyp_mmu_loader
        self.fixtures = fixtures

    def directories(self, name):
        """(image directory, fresh QEMU working directory) of one test."""
        base = os.path.join(self.build, "system", name)
        return os.path.join(base, "image"), fresh_directory(os.path.join(base, "run"))


class Once:
    """The value of make(), made by the first test that asks and handed to
    the others of its group; a failure fails each of them."""

    def __init__(self, make):
        self._make = make
        self._lock = threading.Lock()
        self._done = False
        self._value = self._error = None

    def get(self):
        with self._lock:
            if not self._done:
                try:
                    self._value = self._make()
                except Exception as error:
                    self._error = error
                self._done = True
        if self._error is not None:
            raise self._error
        return self._value
