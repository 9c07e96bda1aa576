# The TPM event log table and the PCI bus-master disable, on the fake
# firmware's TCG2 protocol, final-events table and PCI I/O devices.
foreach(test tpm_event_log pci_bus_master)
    unit_test(efi_${test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${test}_test.cpp
                                       ${CMAKE_CURRENT_LIST_DIR}/console_utf8.cpp
              LIBS fake_firmware efi_stub orvex_lib libfdt)
endforeach()
target_sources(efi_tpm_event_log_test PRIVATE ${CMAKE_CURRENT_LIST_DIR}/alternating_pages.cpp)
