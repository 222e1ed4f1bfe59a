# SPDX-License-Identifier: BSD-2-Clause
# The GStreamer demuxer's time line is plain C++: its test (demux_timeline_test.cpp)
# builds it from gst/demux without GStreamer.
if(TARGET demux_timeline_test)
  target_sources(demux_timeline_test PRIVATE ${PROJECT_SOURCE_DIR}/gst/demux/timeline.cpp)
  target_include_directories(demux_timeline_test PRIVATE ${PROJECT_SOURCE_DIR}/gst)
endif()
