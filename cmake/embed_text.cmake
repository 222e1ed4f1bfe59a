# SPDX-License-Identifier: BSD-2-Clause
# Writes the text files INPUTS as char arrays NAMES into the C++ header OUTPUT, so a
# program carries them without reading files at run time. Run as a script:
#   cmake -DINPUTS="a.css|b.js" -DNAMES="kCss|kJs" -DOUTPUT=out.h -P embed_text.cmake
# (lists separated by '|', which passes through a custom command unchanged). Each array
# ends with a zero byte that is not part of the text.
string(REPLACE "|" ";" INPUTS "${INPUTS}")
string(REPLACE "|" ";" NAMES "${NAMES}")
list(LENGTH INPUTS count)
list(LENGTH NAMES names)
if(NOT count EQUAL names)
  message(FATAL_ERROR "embed_text: ${count} inputs but ${names} names")
endif()
set(text "// Generated from ${INPUTS} by embed_text.cmake; do not edit.\n#pragma once\n\n")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  list(GET INPUTS ${i} input)
  list(GET NAMES ${i} name)
  file(READ ${input} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)"
         "\\1\n" bytes "${bytes}")
  string(APPEND text "inline constexpr unsigned char ${name}[] = {\n${bytes}0x00};\n\n")
endforeach()
file(WRITE ${OUTPUT}.tmp "${text}")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
