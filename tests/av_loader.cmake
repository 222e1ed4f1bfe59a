# SPDX-License-Identifier: BSD-2-Clause
# The run-time loader of libavformat and its libraries (tools/support/avlib), where the
# build found their headers.
if(NOT TARGET difkit_avlib)
  return()
endif()
add_executable(av_loader_test ${CMAKE_CURRENT_LIST_DIR}/avlib/av_loader_test.cpp)
target_link_libraries(av_loader_test PRIVATE difkit_avlib GTest::gtest GTest::gtest_main)
target_compile_options(av_loader_test PRIVATE ${DIFKIT_WARNINGS})
gtest_discover_tests(av_loader_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
