// Link name of a routine of lib/. In the image the routines carry their
// standard names; in the unit tests, which run on a hosted C library, they
// carry a prefix so that both sets can live in one program.
#pragma once

#ifdef ORVEX_HOSTED_TEST
#define LIB_NAME(name) orvex_##name
#else
#define LIB_NAME(name) name
#endif
