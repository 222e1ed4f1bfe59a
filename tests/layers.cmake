# SPDX-License-Identifier: BSD-2-Clause
# The library's include layers (scripts/check-layers.sh), and the check itself: on a small
# tree with one include running up a layer it must fail.
find_program(DIFKIT_BASH bash)
if(DIFKIT_BASH AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME layers COMMAND ${DIFKIT_BASH} ${PROJECT_SOURCE_DIR}/scripts/check-layers.sh)
  add_test(NAME layers_catch_upward_include
    COMMAND ${DIFKIT_BASH} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/check_layers_selftest.sh
            ${PROJECT_SOURCE_DIR}/scripts/check-layers.sh)
endif()
