# The load options become a UTF-8 command line of at most 1023 bytes, and
# the boot options and the video request are read from it as written.
unit_test(efi_cmdline_text_test
          SOURCES ${CMAKE_CURRENT_LIST_DIR}/char_class_test.cpp
                  ${CMAKE_CURRENT_LIST_DIR}/parse_u64_test.cpp
          LIBS orvex_lib)
unit_test(efi_option_split_test
          SOURCES ${CMAKE_CURRENT_LIST_DIR}/option_text_test.cpp
                  ${CMAKE_CURRENT_LIST_DIR}/video_option_test.cpp
          LIBS efi_stub orvex_lib)
unit_test(efi_cmdline_test
          SOURCES ${CMAKE_CURRENT_LIST_DIR}/load_options_test.cpp
                  ${CMAKE_CURRENT_LIST_DIR}/boot_options_test.cpp
          LIBS fake_firmware efi_stub orvex_lib)
unit_test(efi_cmdline_property_test
          SOURCES ${CMAKE_CURRENT_LIST_DIR}/cmdline_property_test.cpp
          LIBS fake_firmware efi_stub orvex_lib)
