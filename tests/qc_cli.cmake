# SPDX-License-Identifier: BSD-2-Clause
# End-to-end tests of scan's QC report: qc_cli_test runs the built tool, and checks the
# JSON report against docs/qc-report.schema.json with Debian's /usr/bin/python3 and
# python3-jsonschema (the check skips when that python lacks jsonschema).
if(TARGET qc_cli_test)
  find_package(nlohmann_json CONFIG QUIET)
  if(nlohmann_json_FOUND)
    target_link_libraries(qc_cli_test PRIVATE nlohmann_json::nlohmann_json)
    target_compile_definitions(qc_cli_test PRIVATE DIFKIT_QC_CLI_CHECKS=1
                               DIFKIT_QC_SCHEMA="${PROJECT_SOURCE_DIR}/docs/qc-report.schema.json")
  endif()
  target_link_libraries(qc_cli_test PRIVATE difkit_cli_fixture)
endif()
