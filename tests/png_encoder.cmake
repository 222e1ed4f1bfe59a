# SPDX-License-Identifier: BSD-2-Clause
# The PNG encoder of the tool's PNG sequences (tools/support/png): its files are read back
# with libpng and its zlib streams inflated with zlib.
find_package(PNG QUIET)
find_package(ZLIB QUIET)
if(NOT TARGET difkit_png OR NOT PNG_FOUND OR NOT ZLIB_FOUND)
  return()
endif()
add_executable(png_encoder_test ${CMAKE_CURRENT_LIST_DIR}/png/png_encoder_test.cpp)
target_link_libraries(png_encoder_test PRIVATE difkit_png PNG::PNG ZLIB::ZLIB GTest::gtest GTest::gtest_main)
target_compile_options(png_encoder_test PRIVATE ${DIFKIT_WARNINGS})
gtest_discover_tests(png_encoder_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
