# The fake firmware fills the EFI stub's `system_table` and reports through
# GoogleTest.
target_link_libraries(fake_firmware PUBLIC efi_stub GTest::gtest)

unit_test(fake_firmware_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/fake_firmware_test.cpp
          LIBS fake_firmware)
