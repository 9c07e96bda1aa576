@ The payload of one benchmark case (XZ stream and size word), as the boot
@ image carries it.
    .section .rodata.floor_payload, "a"
    .global floor_payload_start, floor_payload_end
floor_payload_start:
    .incbin PAYLOAD_PATH
floor_payload_end:
