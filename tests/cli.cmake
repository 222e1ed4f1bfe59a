# End-to-end tests of the difkit tool: cli_test runs the built tool, whose path it gets
# here. Without the tool (DIFKIT_BUILD_TOOLS off) the test program skips.
if(TARGET cli_test)
  if(DIFKIT_BUILD_TOOLS AND EXISTS ${PROJECT_SOURCE_DIR}/tools/CMakeLists.txt)
    target_compile_definitions(cli_test PRIVATE DIFKIT_CLI_PATH="$<TARGET_FILE:difkit_cli>")
    add_dependencies(cli_test difkit_cli)
    find_package(PNG QUIET)
    find_package(nlohmann_json CONFIG QUIET)
    if(PNG_FOUND AND nlohmann_json_FOUND)
      target_link_libraries(cli_test PRIVATE PNG::PNG nlohmann_json::nlohmann_json)
      target_compile_definitions(cli_test PRIVATE DIFKIT_CLI_CHECKS=1)
    endif()
  endif()
endif()
