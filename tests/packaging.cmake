# SPDX-License-Identifier: BSD-2-Clause
# Checks of the library as a product: the public header as strict C, the exported
# symbol set, and an installed copy used through pkg-config and find_package, with its
# licence and the GStreamer plugin in the folders GStreamer and packagers expect.

add_executable(public_header_c ${CMAKE_CURRENT_SOURCE_DIR}/c/public_header.c)
set_target_properties(public_header_c PROPERTIES C_STANDARD 99 C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
target_compile_options(public_header_c PRIVATE -Wall -Wextra -Werror -pedantic)
target_link_libraries(public_header_c PRIVATE difkit::difkit)
add_test(NAME public_header_c COMMAND public_header_c)

if(BUILD_SHARED_LIBS AND NOT WIN32)
  add_test(NAME exported_symbols
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_exports.sh ${CMAKE_NM} $<TARGET_FILE:difkit>)

  add_test(NAME install_consumers
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/install_test.sh ${PROJECT_BINARY_DIR}
            ${CMAKE_COMMAND} ${CMAKE_C_COMPILER} "${CMAKE_C_FLAGS}" ${DIFKIT_TEST_DATA}/sd625_420.dv
            ${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_INSTALL_DOCDIR} ${CMAKE_INSTALL_LIBDIR}
            $<TARGET_EXISTS:gstdifkit> ${PROJECT_HOMEPAGE_URL})
  # 77: pkg-config is missing on this machine.
  # One install of the build tree at a time (its install manifest is shared).
  set_tests_properties(install_consumers PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77 RESOURCE_LOCK difkit_install)
endif()
