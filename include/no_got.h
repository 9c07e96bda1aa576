/*
 * Forced into every source that runs before the start-up code has fixed up
 * the GOT (the EFI stub, the memory-start choice, libfdt): with every symbol
 * hidden, the compiler reaches data PC-relatively and never through a GOT
 * entry. The build's relocation check proves it.
 */
#pragma GCC visibility push(hidden)
