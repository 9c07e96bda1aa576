# The console chunks and converts text, the printer honours levels and its
# 256-byte buffer, and the formatter agrees with its rules byte for byte.
unit_test(efi_format_test
          SOURCES ${CMAKE_CURRENT_LIST_DIR}/format_test.cpp
                  ${CMAKE_CURRENT_LIST_DIR}/format_differential_test.cpp
                  ${CMAKE_CURRENT_LIST_DIR}/c_library_format.cpp
          LIBS efi_stub orvex_lib)
unit_test(efi_console_test
          SOURCES ${CMAKE_CURRENT_LIST_DIR}/console_test.cpp
                  ${CMAKE_CURRENT_LIST_DIR}/log_printf_test.cpp
          LIBS fake_firmware efi_stub orvex_lib)
