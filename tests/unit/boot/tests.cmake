unit_test(heap_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/heap_test.cpp LIBS boot_code)
