# The decompressor keeps its promises: the heap bumps and rewinds, the XZ
# front end decodes in place or reports exactly one message, the CRC table
# is the standard one, and the halt hooks print their texts and stop.
unit_test(heap_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/heap_test.cpp LIBS boot_code)

# Streams for the XZ front end, made by the host xz when the tests are built.
set(XZ_FIXTURE_FILES ${FIXTURES}/xz_original.bin ${FIXTURES}/xz_image_options.xz
    ${FIXTURES}/xz_crc64.xz ${FIXTURES}/xz_x86_filter.xz ${FIXTURES}/xz_payload.bin)
add_custom_command(OUTPUT ${XZ_FIXTURE_FILES}
    COMMAND /usr/bin/python3 ${CMAKE_CURRENT_LIST_DIR}/make_xz_fixtures.py ${FIXTURES}
    DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_xz_fixtures.py
    COMMENT "Compressing the XZ fixtures")
add_custom_target(xz_fixtures DEPENDS ${XZ_FIXTURE_FILES})

unit_test(xz_front_end_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/xz_front_end_test.cpp
          LIBS boot_code)
add_dependencies(xz_front_end_test xz_fixtures)
unit_test(crc32_table_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/crc32_table_test.cpp
          LIBS boot_code)
unit_test(halt_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/halt_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/recording_putc.cpp LIBS boot_code)

# The driver decodes the payload that the test links in as the image does.
unit_test(unpack_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/unpack_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/recording_putc.cpp LIBS boot_code)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/unpack_test.cpp PROPERTIES
                            OBJECT_DEPENDS ${FIXTURES}/xz_payload.bin)
add_dependencies(unpack_test xz_fixtures)
