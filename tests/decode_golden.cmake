# SPDX-License-Identifier: BSD-2-Clause
# The golden-digest test hashes pictures with the shared MD5.
if(TARGET decode_golden_test)
  target_link_libraries(decode_golden_test PRIVATE difkit_md5)
endif()
