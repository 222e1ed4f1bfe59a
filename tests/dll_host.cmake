# SPDX-License-Identifier: BSD-2-Clause
# The host program that loads the shared library by name and checks every clip's
# pictures against the digest table of the Linux build (tests/dll_host/digests.inc).
# On Linux it checks the table against libdifkit.so; on Windows against difkit.dll.
# Regenerate the table with the Linux build after an intended change of output bytes:
#   build/default/tests/dll_host print tests/data build/default/libdifkit.so > tests/dll_host/digests.inc
if(BUILD_SHARED_LIBS)
  add_executable(dll_host ${CMAKE_CURRENT_SOURCE_DIR}/dll_host/dll_host.cpp)
  # Only the public header and the MD5: the functions come from the library loaded at run time.
  target_include_directories(dll_host PRIVATE ${PROJECT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}/dll_host)
  target_link_libraries(dll_host PRIVATE difkit_md5)
  target_compile_definitions(dll_host PRIVATE DIFKIT_STATIC)  # no import declarations
  target_compile_options(dll_host PRIVATE ${DIFKIT_WARNINGS})
  target_link_libraries(dll_host PRIVATE ${CMAKE_DL_LIBS})
  add_dependencies(dll_host difkit)
  add_test(NAME dll_host COMMAND dll_host check ${DIFKIT_TEST_DATA} $<IF:$<BOOL:${WIN32}>,difkit.dll,$<TARGET_FILE:difkit>>)
  set_tests_properties(dll_host PROPERTIES TIMEOUT 600)
endif()
