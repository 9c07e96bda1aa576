# The GUIDs under which the kernel looks for its tables.
unit_test(kernel_table_guids_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/kernel_table_guids_test.cpp)
