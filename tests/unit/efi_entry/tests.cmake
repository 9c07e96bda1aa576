# The EFI stub's entry on the fake firmware: the CPU state it records and
# refuses, the boot flow in its order, and every failure return with what
# it releases.
foreach(test cpu_state loader_entry fault_sweep)
    unit_test(efi_${test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${test}_test.cpp
              ${EFI_FLOW_FAKES} ${STAND_IN_ROUTINES}
              LIBS fake_firmware efi_stub orvex_lib libfdt)
endforeach()
