# The golden-digest test hashes pictures with the tool's MD5.
if(TARGET decode_golden_test)
  target_sources(decode_golden_test PRIVATE ${PROJECT_SOURCE_DIR}/tools/difkit/md5.cpp)
  target_include_directories(decode_golden_test PRIVATE ${PROJECT_SOURCE_DIR}/tools/difkit)
endif()
