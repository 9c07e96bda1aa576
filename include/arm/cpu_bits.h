/*
 * Named bits of the ARM registers that the image and its tests read and
 * write: the program status registers, the system control registers of
 * supervisor and HYP mode, the fields of the identification registers that
 * decide what a core offers, the HYP debug, GIC and translation-control
 * bits, and the first-level section descriptor. Plain numbers, so that
 * assembly and C++ can both include this file.
 */
#pragma once

/* CPSR and SPSR. */
#define MODE_MASK 0x1f
#define MODE_SVC 0x13
#define MODE_HYP 0x1a
#define PSR_F 0x40  /* FIQ masked */
#define PSR_I 0x80  /* IRQ masked */
#define PSR_A 0x100 /* asynchronous aborts masked */
/* The control byte of supervisor mode with IRQ and FIQ masked. */
#define SVC_IRQ_FIQ_OFF (MODE_SVC | PSR_I | PSR_F)

/* SCTLR, the system control register (CP15 c1). Bits 3 to 5 have older
 * meanings on ARMv4 and read as one, or must be written as one, on later
 * cores; on ARMv7 bit 5 enables the CP15 barrier operations. */
#define SCTLR_M 0x1          /* MMU or protection unit */
#define SCTLR_A 0x2          /* alignment faults */
#define SCTLR_C 0x4          /* data or unified cache */
#define SCTLR_W 0x8          /* write buffer */
#define SCTLR_P 0x10         /* ARMv4: 32-bit exception handlers */
#define SCTLR_D 0x20         /* ARMv4: 32-bit data address checks */
#define SCTLR_CP15BEN 0x20   /* ARMv7: CP15 barrier operations */
#define SCTLR_ITD 0x80       /* IT instruction disable */
#define SCTLR_SED 0x100      /* SETEND instruction disable */
#define SCTLR_I 0x1000       /* instruction cache */
#define SCTLR_RR 0x4000      /* round-robin cache replacement */
#define SCTLR_WXN 0x80000    /* writable means execute-never */
#define SCTLR_UWXN 0x100000  /* writable by user mode means execute-never */
#define SCTLR_U 0x400000     /* unaligned access model */
#define SCTLR_TRE 0x10000000 /* TEX remap */

/* HSCTLR, the system control register of HYP mode. */
#define HSCTLR_M 0x1
#define HSCTLR_A 0x2
#define HSCTLR_C 0x4
#define HSCTLR_I 0x1000
#define HSCTLR_WXN 0x80000
#define HSCTLR_EE 0x2000000  /* big-endian exception entry */
#define HSCTLR_TE 0x40000000 /* HYP exceptions taken in Thumb state */

/* Identification register fields. */
#define ID_MMFR0_VMSA 0xf                /* virtual memory system architecture */
#define ID_MMFR1_L1_HARVARD_WHOLE 0xf0000 /* whole-cache maintenance, Harvard L1 */
#define ID_PFR1_GENERIC_TIMER 0xf0000
#define ID_PFR1_GIC 0xf0000000           /* GIC system register interface */

/* HDCR, ICC_HSRE: HYP debug configuration, GIC HYP system register enable. */
#define HDCR_HPMN_MASK 0x1f
#define ICC_HSRE_SRE 0x1
#define ICC_HSRE_ENABLE 0x8

/* TTBCR, the translation table base control register. */
#define TTBCR_N_MASK 0x7
#define TTBCR_PD0 0x10
#define TTBCR_EAE 0x80000000 /* long descriptors */

/* First-level section descriptor of the short-descriptor format. */
#define SECTION_TYPE 0x2
#define SECTION_B 0x4      /* bufferable */
#define SECTION_C 0x8      /* cacheable */
#define SECTION_XN 0x10    /* execute-never in the ARMv7 format; one in the older */
#define SECTION_AP_RW 0xc00 /* read/write at every privilege */
