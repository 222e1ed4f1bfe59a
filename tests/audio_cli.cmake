# SPDX-License-Identifier: BSD-2-Clause
# audio_cli_test runs the built tool's audio command (and the audio parts of info and
# scan); it skips without the tool.
if(TARGET audio_cli_test)
  find_package(nlohmann_json CONFIG QUIET)
  if(nlohmann_json_FOUND)
    target_link_libraries(audio_cli_test PRIVATE nlohmann_json::nlohmann_json)
    target_compile_definitions(audio_cli_test PRIVATE DIFKIT_AUDIO_CLI_CHECKS=1)
  endif()
  target_link_libraries(audio_cli_test PRIVATE difkit_cli_fixture)
endif()
