# The memory-start choice, over device trees that dtc compiles from the
# fixtures at build time.
find_program(DTC dtc REQUIRED)
set(MEMORY_START_FIXTURES ${FIXTURES}/memory_start)
file(GLOB MEMORY_START_DTS CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/fixtures/*.dts)
set(MEMORY_START_DTBS)
foreach(dts ${MEMORY_START_DTS})
    get_filename_component(name ${dts} NAME_WE)
    set(dtb ${MEMORY_START_FIXTURES}/${name}.dtb)
    add_custom_command(OUTPUT ${dtb}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${MEMORY_START_FIXTURES}
        COMMAND ${DTC} -q -I dts -O dtb -o ${dtb} ${dts}
        DEPENDS ${dts} VERBATIM)
    list(APPEND MEMORY_START_DTBS ${dtb})
endforeach()
add_custom_target(memory_start_fixtures DEPENDS ${MEMORY_START_DTBS})

unit_test(memory_start_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory_start_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/libfdt_watch.cpp LIBS boot_code)
add_dependencies(memory_start_test memory_start_fixtures)
target_link_options(memory_start_test PRIVATE -Wl,--wrap=fdt_path_offset
                    -Wl,--wrap=fdt_getprop -Wl,--wrap=fdt_next_node)

unit_test(memory_start_fuzz_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/memory_start_fuzz_test.cpp
          LIBS boot_code)
add_dependencies(memory_start_fuzz_test memory_start_fixtures)
set_tests_properties(memory_start_fuzz_test PROPERTIES TIMEOUT 60)
