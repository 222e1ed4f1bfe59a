# SPDX-License-Identifier: BSD-2-Clause
# End-to-end tests of the difkit tool: cli_test runs the built tool. The tool's directory
# is added after this one, so its path is wired in once the whole project is read.
# Without the tool (DIFKIT_BUILD_TOOLS off, or its libraries missing) the test skips.
if(TARGET cli_test)
  find_package(PNG QUIET)
  find_package(nlohmann_json CONFIG QUIET)
  if(PNG_FOUND AND nlohmann_json_FOUND)
    target_link_libraries(cli_test PRIVATE PNG::PNG nlohmann_json::nlohmann_json)
    target_compile_definitions(cli_test PRIVATE DIFKIT_CLI_CHECKS=1)
  endif()
  # The damage map picture's layout and colours, to find its cells.
  target_link_libraries(cli_test PRIVATE difkit_support)
  function(difkit_cli_test_use_tool)
    if(TARGET difkit_cli)
      target_compile_definitions(cli_test PRIVATE DIFKIT_CLI_PATH="$<TARGET_FILE:difkit_cli>")
      add_dependencies(cli_test difkit_cli)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY ${PROJECT_SOURCE_DIR} CALL difkit_cli_test_use_tool)
endif()
