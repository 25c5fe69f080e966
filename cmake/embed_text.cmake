# SPDX-License-Identifier: MIT
# Turns a text file into a C++ source that returns it: cmake -DINPUT=... -DOUTPUT=...
# -DFUNCTION=ns::Class::Name -DHEADER=file.h -P embed_text.cmake. The build runs it, so that
# the repository keeps only the text.
file(READ "${INPUT}" text)
set(delimiter "ondrix_text")
string(FIND "${text}" ")${delimiter}\"" clash)
if(NOT clash EQUAL -1)
  message(FATAL_ERROR "${INPUT} holds the raw string delimiter")
endif()
file(WRITE "${OUTPUT}"
  "// Generated from ${INPUT} by cmake/embed_text.cmake; do not edit.\n"
  "#include \"${HEADER}\"\n\n"
  "std::string_view ${FUNCTION}() {\n"
  "  static constexpr char kText[] = R\"${delimiter}(${text})${delimiter}\";\n"
  "  return {kText, sizeof(kText) - 1};\n"
  "}\n")
