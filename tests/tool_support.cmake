# SPDX-License-Identifier: BSD-2-Clause
# Tests of the code the tool and the plugin share (tools/support): they link its library.
if(TARGET frame_pipeline_test)
  target_link_libraries(frame_pipeline_test PRIVATE difkit_support)
endif()
if(TARGET read_ahead_test AND TARGET difkit_input)
  target_link_libraries(read_ahead_test PRIVATE difkit_input)
endif()
