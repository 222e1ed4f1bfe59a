# SPDX-License-Identifier: BSD-2-Clause
# End-to-end tests of `difkit merge`: merge_cli_test runs the built tool.
if(TARGET merge_cli_test)
  find_package(nlohmann_json CONFIG QUIET)
  if(nlohmann_json_FOUND)
    target_link_libraries(merge_cli_test PRIVATE nlohmann_json::nlohmann_json)
    target_compile_definitions(merge_cli_test PRIVATE DIFKIT_MERGE_CLI_CHECKS=1)
  endif()
  target_link_libraries(merge_cli_test PRIVATE difkit_cli_fixture)
endif()
