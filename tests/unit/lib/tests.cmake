# The string, memory and division routines have their standard results.
unit_test(string_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/string_test.cpp LIBS orvex_lib)
unit_test(udiv_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/udiv_test.cpp LIBS orvex_lib)
