# SPDX-License-Identifier: BSD-2-Clause
# The pytest suite, run by ctest with the label python on the interpreter the module is
# built for, with the package from the build tree and the tool to compare against.
# pytest exits 5 when it collects nothing; the suite always has tests, so that fails too.
execute_process(COMMAND ${Python3_EXECUTABLE} -c "import numpy, pytest"
                RESULT_VARIABLE _python_test_deps OUTPUT_QUIET ERROR_QUIET)
if(NOT _python_test_deps EQUAL 0)
  add_test(NAME python_tests COMMAND ${CMAKE_COMMAND} -E echo
           "skipped: ${Python3_EXECUTABLE} lacks numpy or pytest (Debian: python3-numpy python3-pytest)")
  set_tests_properties(python_tests PROPERTIES LABELS python SKIP_REGULAR_EXPRESSION "skipped:")
  return()
endif()
add_test(NAME python_tests
         COMMAND ${Python3_EXECUTABLE} -m pytest -q -p no:cacheprovider ${CMAKE_CURRENT_SOURCE_DIR}/tests)
set(_python_env "PYTHONPATH=${CMAKE_CURRENT_BINARY_DIR}" "DIFKIT_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data"
    "PYTHONDONTWRITEBYTECODE=1")
if(TARGET difkit_cli)
  list(APPEND _python_env "DIFKIT_TOOL=$<TARGET_FILE:difkit_cli>")
endif()
# It installs the build tree, as install_consumers does: one at a time.
set_tests_properties(python_tests PROPERTIES LABELS python ENVIRONMENT "${_python_env}" RESOURCE_LOCK difkit_install)
# The install test installs the build tree under a temporary prefix.
set_property(TEST python_tests APPEND PROPERTY ENVIRONMENT "DIFKIT_BUILD_DIR=${PROJECT_BINARY_DIR}"
             "DIFKIT_CMAKE=${CMAKE_COMMAND}" "DIFKIT_PYTHON_INSTALL_DIR=${DIFKIT_PYTHON_INSTALL_DIR}")
