# SPDX-License-Identifier: BSD-2-Clause
# Replay programs of the fuzz targets over the committed clips.
foreach(t decode info differential audio stream segment_check qc merge)
  add_executable(replay_${t} ${PROJECT_SOURCE_DIR}/fuzz/fuzz_${t}.cpp ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
  target_link_libraries(replay_${t} PRIVATE difkit_internal)
  target_include_directories(replay_${t} PRIVATE ${PROJECT_SOURCE_DIR}/fuzz)
  target_compile_options(replay_${t} PRIVATE ${DIFKIT_WARNINGS})
  add_test(NAME fuzz_replay_${t} COMMAND replay_${t} ${PROJECT_SOURCE_DIR}/tests/data ${PROJECT_SOURCE_DIR}/fuzz/corpus)
endforeach()
