# SPDX-License-Identifier: BSD-2-Clause
# End-to-end tests of the difkit tool: cli_test runs the built tool (the CLI fixture's).
# Without the tool (DIFKIT_BUILD_TOOLS off, or its libraries missing) the test skips.
if(TARGET cli_test)
  find_package(PNG QUIET)
  find_package(nlohmann_json CONFIG QUIET)
  if(PNG_FOUND AND nlohmann_json_FOUND)
    target_link_libraries(cli_test PRIVATE PNG::PNG nlohmann_json::nlohmann_json)
    target_compile_definitions(cli_test PRIVATE DIFKIT_CLI_CHECKS=1)
  endif()
  # difkit_support: the damage map picture's layout and colours, to find its cells.
  target_link_libraries(cli_test PRIVATE difkit_support difkit_cli_fixture)
endif()
