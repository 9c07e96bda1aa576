@ An entry of cpu_cache_table (boot/cache_dispatch.S): cpu_id, cpu_id_mask,
@ then one instruction per operation. caches_enable, caches_disable and
@ caches_clean_range pass their slot's byte offset to cpu_cache_dispatch.
#pragma once

#define ENTRY_SIZE      20
#define SLOT_ENABLE     8
#define SLOT_DISABLE    12
#define SLOT_CLEAN      16
