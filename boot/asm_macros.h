/* END must directly follow a symbol's last byte, since it measures from label to current position;
   ADDR_FROM adds a stored distance to its word's run-time address, so it works wherever the image
   runs. */
@ Assembly helpers: routines get a global symbol with type and size, so the
@ link map and the disassembly read well.
#pragma once

#define ENTRY(name) \
    .global name; \
    .type name, %function; \
name:

#define LOCAL_ENTRY(name) \
    .type name, %function; \
name:

#define END(name) .size name, . - name

#define DATA(name) \
    .global name; \
    .type name, %object; \
name:

@ rd := the address that the PC-relative word at \ref names (a word that
@ holds target - ref). tmp is clobbered.
.macro ADDR_FROM rd, tmp, ref
    adr     \tmp, \ref
    ldr     \rd, [\tmp]
    add     \rd, \rd, \tmp
.endm
