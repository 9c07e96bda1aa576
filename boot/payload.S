@ The payload: one XZ stream followed by the little-endian size word of the
@ decompressed kernel, placed as one unaligned blob.
    .section .payload, "a"
    .balign 1
    .incbin PAYLOAD_PATH
