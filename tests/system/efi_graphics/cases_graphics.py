"""The graphics system tests: what the test kernel reports of the
framebuffer record, and the pattern it drew, as the screen shows it."""
import re


# Bit 0 red, bit 1 green, bit 2 blue; as framebuffer_kernel.cpp draws them.
BARS = [0, 1, 2, 4, 3, 6, 5, 7]
ERROR = "EFI stub: ERROR"
PROMPT = "Press any key to continue (or wait 10 seconds)\n"
MODE_LINE = re.compile(r"^Mode +(\d+) ([* ])([- ]): Resolution (\d+)x(\d+)-(\w*)$", re.M)
KEY_WAIT_SECONDS = 10


def colour(bits):
    return tuple(255 if bits & (1 << channel) else 0 for channel in range(3))


def record_faults(report):
    """The record of a 32-bit mode as the firmware's ramfb output has it."""
    faults = []
    if not isinstance(report.get("framebuffer_table"), int):
        return [f"no framebuffer table: {report.get('framebuffer_table')}"]

    def expect(key, wanted):
        if report.get(key) != wanted:
            faults.append(f"{key} = {report.get(key)!r}, expected {wanted!r}")

    expect("video_type", 0x70)
    expect("depth", 32)
    expect("line_length", report.get("width", 0) * 4)
    expect("fb_size", report.get("line_length", 0) * report.get("height", 0))
    expect("fb_base_high", 0)
    expect("flags", 1)
    if not report.get("fb_base_low"):
        faults.append("fb_base_low is 0")
    # 8 bits per channel at 0, 8, 16 and 24, red and blue either way round.
    layout = (report.get("red"), report.get("green"), report.get("blue"), report.get("reserved"))
    if layout not in [(0x810, 0x808, 0x800, 0x818), (0x800, 0x808, 0x810, 0x818)]:
        faults.append(f"colour layout (size << 8 | pos) {[hex(v or 0) for v in layout]}")
    return faults


def screen_faults(report, screen):
    """The screen has the record's resolution and shows the pattern."""
    if screen is None:
        return ["no screen taken"]
    size = (screen.width, screen.height)
    if size != (report.get("width"), report.get("height")):
        return [f"screen is {size[0]}x{size[1]}, the record says "
                f"{report.get('width')}x{report.get('height')}"]
    faults = []
    for half, y in (("upper", screen.height // 4), ("lower", 3 * screen.height // 4)):
        for bar in range(8):
            x = (2 * bar + 1) * screen.width // 16
            wanted = colour(BARS[bar if half == "upper" else 7 - bar])
            if screen.pixel(x, y) != wanted:
                faults.append(f"{half} bar {bar} at ({x}, {y}) is {screen.pixel(x, y)}, "
                              f"expected {wanted}")
    return faults


def messages(boot):
    """The EFI stub's lines on the firmware console."""
    return [line for line in boot.serial.splitlines() if line.startswith("EFI stub: ")]


def boot_faults(boot):
    if boot.report.get("r0", 0) != 0:
        return [f"entered with r0 = {boot.report['r0']:#x}, expected 0"]
    if boot.timed_out:
        return ["QEMU timed out"]
    if boot.exited is not None:
        return [f"QEMU exited with status {boot.exited} before the kernel was done"]
    return []


def test_default_mode(ctx):
    boot = ctx.boot("default_mode")
    faults = boot_faults(boot) or (record_faults(boot.report)
                                   + screen_faults(boot.report, boot.screen))
    faults += [f"unexpected message: {m}" for m in messages(boot) if m.startswith(ERROR)]
    return faults, f"{boot.report.get('width')}x{boot.report.get('height')}"


def test_offered_resolution(ctx):
    boot = ctx.boot("offered_resolution", append="video=efifb:1024x768")
    faults = boot_faults(boot) or (record_faults(boot.report)
                                   + screen_faults(boot.report, boot.screen))
    if (boot.report.get("width"), boot.report.get("height")) != (1024, 768):
        faults.append(f"record is {boot.report.get('width')}x{boot.report.get('height')}, "
                      "1024x768 was asked for")
    faults += [f"unexpected message: {m}" for m in messages(boot) if m.startswith(ERROR)]
    return faults, ""


def test_unoffered_resolution(ctx):
    """The mode kept is the one a boot without the option describes."""
    plain = ctx.boot("unoffered_resolution_plain", take_screen=False)
    boot = ctx.boot("unoffered_resolution", append="video=efifb:1000x1000")
    faults = boot_faults(plain) + boot_faults(boot)
    if faults:
        return faults, ""
    faults = record_faults(boot.report) + screen_faults(boot.report, boot.screen)
    errors = [m for m in messages(boot) if m.startswith(ERROR)]
    if errors != ["EFI stub: ERROR: Couldn't find requested mode"]:
        faults.append(f"error lines {errors}, expected the one of a mode not found")
    kept = (boot.report.get("width"), boot.report.get("height"))
    if kept != (plain.report.get("width"), plain.report.get("height")):
        faults.append(f"record is {kept}, the firmware's mode is "
                      f"{(plain.report.get('width'), plain.report.get('height'))}")
    return faults, ""


def test_no_graphics_device(ctx):
    boot = ctx.boot("no_graphics_device", ramfb=False)
    faults = boot_faults(boot)
    if boot.report.get("framebuffer_table") != "none":
        faults.append(f"framebuffer_table = {boot.report.get('framebuffer_table')!r}, "
                      "expected none")
    stub = messages(boot)
    wanted = ["EFI stub: Booting Orvex Kernel...", "EFI stub: Using DTB from configuration table"]
    at = stub.index(wanted[0]) if wanted[0] in stub else -1
    if at < 0 or stub[at:at + 2] != wanted:
        faults.append(f"the graphics step printed something: {stub}")
    return faults, ""


def test_mode_list(ctx):
    boot = ctx.boot("mode_list", append="video=efifb:list", timeout=90,
                    watch=(PROMPT, "Exiting boot services"))
    faults = boot_faults(boot)
    if faults:
        return faults, ""
    heading = re.search(r"^Available graphics modes are 0-(\d+)\n"
                        r"  \* = current mode\n  - = unusable mode\n", boot.serial, re.M)
    modes = MODE_LINE.findall(boot.serial)
    if not heading:
        faults.append("no heading and legend of the listing")
    elif [int(m[0]) for m in modes] != list(range(int(heading.group(1)) + 1)):
        faults.append(f"mode lines {[m[0] for m in modes]} do not cover 0-{heading.group(1)}")
    current = [m for m in modes if m[1] == "*"]
    if len(current) != 1:
        faults.append(f"{len(current)} modes marked current")
    elif (boot.report.get("width"), boot.report.get("height")) != (int(current[0][3]),
                                                                    int(current[0][4])):
        faults.append("the record does not describe the current mode of the listing")
    if "\n" + PROMPT not in boot.serial:
        faults.append("no prompt after the listing")
    waited = boot.seen.get("Exiting boot services", 0) - boot.seen.get(PROMPT, 0)
    if PROMPT in boot.seen and waited < KEY_WAIT_SECONDS - 1:
        faults.append(f"the boot went on {waited:.1f} s after the prompt, not after 10 s")
    faults += [f"unexpected message: {m}" for m in messages(boot) if m.startswith(ERROR)]
    faults += record_faults(boot.report) + screen_faults(boot.report, boot.screen)
    offered = ", ".join(f"{m[0]}: {m[3]}x{m[4]}-{m[5]}{' (current)' if m[1] == '*' else ''}"
                        for m in modes)
    return faults, f"modes offered: {offered}; waited {waited:.1f} s"


TESTS = [
    ("efi_graphics_default_mode", test_default_mode),
    ("efi_graphics_offered_resolution", test_offered_resolution),
    ("efi_graphics_unoffered_resolution", test_unoffered_resolution),
    ("efi_graphics_no_graphics_device", test_no_graphics_device),
    ("efi_graphics_mode_list", test_mode_list),
]
