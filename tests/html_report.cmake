# SPDX-License-Identifier: BSD-2-Clause
# The QC page of `difkit scan --html` (tools/support/qc_page): the writer's tests and the
# browser test (label `browser`: headless Chromium loads pages, their DOM is checked,
# screenshots are kept in the build tree; one case runs the tool when it is built).
find_package(nlohmann_json CONFIG QUIET)
find_package(PNG QUIET)
if(NOT TARGET difkit_qc_page OR NOT PNG_FOUND OR WIN32)
  return()
endif()
set(DIFKIT_HTML_TEST_DIR ${CMAKE_CURRENT_LIST_DIR}/html)
add_library(difkit_html_test_support STATIC ${DIFKIT_HTML_TEST_DIR}/sample_report.cpp
            ${DIFKIT_HTML_TEST_DIR}/page_checks.cpp)
target_include_directories(difkit_html_test_support PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(difkit_html_test_support PUBLIC nlohmann_json::nlohmann_json)
target_compile_options(difkit_html_test_support PRIVATE ${DIFKIT_WARNINGS})
foreach(name html_report_test html_browser_test)
  add_executable(${name} ${DIFKIT_HTML_TEST_DIR}/${name}.cpp)
  target_link_libraries(${name} PRIVATE difkit_html_test_support difkit_qc_page difkit_test_support PNG::PNG
                                        GTest::gtest GTest::gtest_main)
  target_compile_options(${name} PRIVATE ${DIFKIT_WARNINGS})
endforeach()
target_compile_definitions(html_report_test PRIVATE DIFKIT_QC_SCHEMA="${PROJECT_SOURCE_DIR}/docs/qc-report.schema.json")
target_compile_definitions(html_browser_test PRIVATE DIFKIT_HTML_OUT="${CMAKE_CURRENT_BINARY_DIR}/html_report")
# The end-to-end case runs the tool.
target_link_libraries(html_browser_test PRIVATE difkit_cli_fixture)
gtest_discover_tests(html_report_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
gtest_discover_tests(html_browser_test DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600 LABELS browser)
