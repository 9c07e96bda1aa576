"""Reads the boot image's TPM event-log table and the firmware's
final-events table as the probe kernel wrote them: the table header, the
log's entries walked by the TCG formats, and the sizes of the final
events."""
import struct

SPEC_ID_SIGNATURE = b"Spec ID Event03\0"
EV_NO_ACTION = 3
ALGORITHMS = {0x0004: "SHA-1", 0x000B: "SHA-256", 0x000C: "SHA-384", 0x000D: "SHA-512",
              0x0012: "SM3-256"}


class LogTable:
    def __init__(self, blob):
        self.size, self.final_events_size, self.version = struct.unpack_from("<IIB", blob)
        self.log = blob[9:9 + self.size]
        self.tail = blob[9 + self.size:]


def spec_id(log):
    """{algorithm id: digest size} of a crypto-agile log's first entry, in
    list order, or None when the first entry is no Spec ID entry."""
    if len(log) < 60:
        return None
    pcr, event_type = struct.unpack_from("<II", log)
    if pcr != 0 or event_type != EV_NO_ACTION or any(log[8:28]) or log[32:48] != SPEC_ID_SIGNATURE:
        return None
    count, = struct.unpack_from("<I", log, 56)
    return dict(struct.unpack_from("<HH", log, 60 + 4 * i) for i in range(count))


def first_entry_length(log):
    event_size, = struct.unpack_from("<I", log, 28)
    return 32 + event_size


def event2_length(data, offset, digest_sizes):
    """Length of the TCG_PCR_EVENT2 at offset, or None when it cannot be
    sized with these digest sizes or runs past the data."""
    if offset + 12 > len(data):
        return None
    count, = struct.unpack_from("<I", data, offset + 8)
    at = offset + 12
    for _ in range(count):
        if at + 2 > len(data):
            return None
        algorithm, = struct.unpack_from("<H", data, at)
        if algorithm not in digest_sizes:
            return None
        at += 2 + digest_sizes[algorithm]
    if at + 4 > len(data):
        return None
    event_size, = struct.unpack_from("<I", data, at)
    at += 4 + event_size
    return at - offset if at <= len(data) else None


def walk_crypto_agile(log, digest_sizes):
    """Entry offsets of a crypto-agile log, and the offset where the walk
    ended (len(log) when the entries tile the log exactly)."""
    offsets, at = [0], first_entry_length(log)
    while at < len(log):
        length = event2_length(log, at, digest_sizes)
        if length is None:
            break
        offsets.append(at)
        at += length
    return offsets, at


def final_event_prefix_sums(table, digest_sizes):
    """NumberOfEvents, and the byte sums of the first 0, 1, 2, ... events
    of a final-events table as far as they can be sized."""
    _, number = struct.unpack_from("<QQ", table)
    sums, at = [0], 16
    for _ in range(number):
        length = event2_length(table, at, digest_sizes)
        if length is None:
            break
        at += length
        sums.append(at - 16)
    return number, sums
