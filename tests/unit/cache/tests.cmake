# build_identity_map runs unprivileged, so it is assembled from boot/ as it
# is and called through a wrapper that sets the start-up code's registers.
enable_language(ASM)
unit_test(identity_map_test
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/identity_map_test.cpp
            ${CMAKE_CURRENT_LIST_DIR}/call_build_identity_map.S
            ${REPO}/boot/cache_identity_map.S)
target_link_options(identity_map_test PRIVATE -Wl,-z,noexecstack)
