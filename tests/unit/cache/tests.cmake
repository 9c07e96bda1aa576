# build_identity_map runs unprivileged, so it is assembled from boot/ as it
# is and called through a wrapper that sets the start-up code's registers.
enable_language(ASM)
unit_test(identity_map_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/identity_map_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/call_startup_routine.S
            ${REPO}/boot/cache_identity_map.S)
target_link_options(identity_map_test PRIVATE -Wl,-z,noexecstack)

# The clean loops run unprivileged too: each CP15 access traps and is
# answered or recorded (cp15_trap.cpp). The routines are assembled from boot/
# with the dispatcher and the routines its table names. qemu-arm traps MIDR
# reads only when it emulates a named core, hence QEMU_CPU.
unit_test(cache_clean_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/cache_clean_test.cpp ${CMAKE_CURRENT_LIST_DIR}/cp15_trap.cpp
            ${CMAKE_CURRENT_LIST_DIR}/call_startup_routine.S
            ${REPO}/boot/cache_clean.S ${REPO}/boot/cache_dispatch.S ${REPO}/boot/cache_enable.S
            ${REPO}/boot/cache_disable.S ${REPO}/boot/cache_identity_map.S)
target_link_options(cache_clean_test PRIVATE -Wl,-z,noexecstack)
set_tests_properties(cache_clean_test PROPERTIES ENVIRONMENT QEMU_CPU=cortex-a15)
