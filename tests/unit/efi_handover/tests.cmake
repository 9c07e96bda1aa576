# What the EFI stub hands over on the fake firmware: the device tree for the
# kernel, the exit from boot services, the TPM event log table (on the
# fake's TCG2 protocol and final-events table) and the PCI bus-master
# disable (on its PCI I/O devices).
foreach(test device_tree exit_boot_services)
    unit_test(efi_${test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${test}_test.cpp
              ${EFI_FLOW_FAKES} ${STAND_IN_ROUTINES}
              LIBS fake_firmware efi_stub orvex_lib libfdt)
endforeach()

foreach(test tpm_event_log pci_bus_master)
    unit_test(efi_${test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${test}_test.cpp
              LIBS fake_firmware efi_stub orvex_lib libfdt)
endforeach()
target_sources(efi_tpm_event_log_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/alternating_pages.cpp)
