# SPDX-License-Identifier: BSD-2-Clause
# The builder of the 12-bit audio clip (run by hand to rewrite tests/data/sd525_411_12bit.dv:
# make_sd525_411_12bit tests/data/sd525_411.dv tests/data/sd525_411_12bit.dv); the audio
# tests check that the committed clip is what it builds.
if(TARGET difkit_test_support)
  add_executable(make_sd525_411_12bit ${CMAKE_CURRENT_SOURCE_DIR}/fixture_tools/make_sd525_411_12bit.cpp)
  target_link_libraries(make_sd525_411_12bit PRIVATE difkit_test_support)
  target_compile_options(make_sd525_411_12bit PRIVATE ${DIFKIT_WARNINGS})
endif()
