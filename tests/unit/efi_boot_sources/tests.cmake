# The EFI stub's random seed, Secure Boot state, files named on the command
# line and initial RAM disk, on the fake firmware's boot media.
foreach(test rng_seed secure_boot file_option_scan load_files initrd)
    unit_test(efi_${test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${test}_test.cpp
              ${CMAKE_CURRENT_LIST_DIR}/boot_media_fixture.cpp
              LIBS fake_firmware efi_stub orvex_lib libfdt)
endforeach()

# The whole flow with the real routines of this group: the boot-flow
# fixture without its stand-ins for them.
unit_test(efi_flow_fault_sweep_with_media_test
          SOURCES ${CMAKE_CURRENT_LIST_DIR}/flow_fault_sweep_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/boot_media_fixture.cpp
          ${EFI_FLOW_FAKES}
          LIBS fake_firmware efi_stub orvex_lib libfdt)
