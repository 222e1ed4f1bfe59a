# SPDX-License-Identifier: BSD-2-Clause
# Tests of the code the tool and the plugin share (tools/support): they link its library.
if(TARGET frame_pipeline_test)
  target_link_libraries(frame_pipeline_test PRIVATE difkit_support)
endif()
