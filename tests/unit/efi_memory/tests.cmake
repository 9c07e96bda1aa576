# The EFI stub's memory on the fake firmware: the memory map and page
# services, the kernel region it keeps, and the virtual map of the
# runtime regions.
foreach(test memory_services kernel_placement runtime_map)
    unit_test(efi_${test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${test}_test.cpp
              ${EFI_FLOW_FAKES} ${STAND_IN_ROUTINES}
              LIBS fake_firmware efi_stub orvex_lib libfdt)
endforeach()
