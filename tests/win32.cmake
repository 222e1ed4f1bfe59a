# SPDX-License-Identifier: BSD-2-Clause
# Windows-only checks: the profile override through the real GetProfileStringA, and the
# one diagnostic through OutputDebugStringA (read back from wine's debug channel).
if(WIN32)
  if(BUILD_SHARED_LIBS AND CMAKE_OBJDUMP)
    add_test(NAME dll_exports_and_imports
      COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_dll.sh ${CMAKE_OBJDUMP} $<TARGET_FILE:difkit>
              $<TARGET_FILE:checkasm> $<TARGET_FILE:api_test>)
  endif()

  add_executable(win32_profile_test ${CMAKE_CURRENT_SOURCE_DIR}/win32/profile_test.cpp)
  target_link_libraries(win32_profile_test PRIVATE difkit_internal difkit_test_support GTest::gtest GTest::gtest_main)
  target_include_directories(win32_profile_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_options(win32_profile_test PRIVATE ${DIFKIT_WARNINGS})
  add_test(NAME win32_profile_test COMMAND win32_profile_test)
  # The profile is per Windows user (under wine: the prefix's win.ini); nothing else
  # may write it meanwhile.
  set_tests_properties(win32_profile_test PROPERTIES TIMEOUT 300 RUN_SERIAL TRUE)

  if(TARGET dll_host AND CMAKE_CROSSCOMPILING_EMULATOR MATCHES "wine")
    add_test(NAME dll_host_debug_message COMMAND dll_host unknown-type ${DIFKIT_TEST_DATA})
    set_tests_properties(dll_host_debug_message PROPERTIES
      ENVIRONMENT "WINEDEBUG=-all,warn+debugstr"
      PASS_REGULAR_EXPRESSION "OutputDebugStringA \"DV: Unknown type \\\\r\\\\n\""
      # A failed decode, or the message twice.
      FAIL_REGULAR_EXPRESSION "status [^1];Unknown type.*Unknown type"
      TIMEOUT 120)
  endif()
endif()
