# The graphics output: the choice of the output and its mode, the listing
# with its key wait, the framebuffer record for the kernel, and the
# firmware failures on the way.
unit_test(efi_graphics_pixels_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/pixel_bits_test.cpp
          LIBS efi_stub orvex_lib)
foreach(test output_choice mode_request mode_list key_wait framebuffer_record graphics_faults)
    unit_test(efi_graphics_${test}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${test}_test.cpp
              LIBS fake_firmware efi_stub orvex_lib)
endforeach()
