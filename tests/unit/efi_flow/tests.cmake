# The EFI stub's boot flow on the fake firmware: memory services, CPU state
# and kernel placement, the device tree and the exit from boot services,
# and the entry with its failure returns. Every program links the fakes of
# the CPU registers, the image, the re-entry point and the later routines
# as its own objects, so that they stand in for the image's versions.
set(EFI_FLOW_FAKES
    ${CMAKE_CURRENT_LIST_DIR}/fake_cpu.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fake_image.cpp
    ${CMAKE_CURRENT_LIST_DIR}/fake_later_parts.cpp
    ${CMAKE_CURRENT_LIST_DIR}/boot_firmware.cpp)

foreach(test memory_services cpu_state kernel_placement runtime_map device_tree
        exit_boot_services loader_entry fault_sweep)
    unit_test(efi_${test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${test}_test.cpp ${EFI_FLOW_FAKES}
              LIBS fake_firmware efi_stub orvex_lib libfdt)
endforeach()
