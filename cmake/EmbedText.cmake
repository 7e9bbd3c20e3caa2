# Turns a readable script into one line of printable 7-bit ASCII and writes a C++
# source that defines it as a constant std::string.
#   cmake -DINPUT=script.js -DOUTPUT=out.cxx -DHEADER=Header.hxx -DSYMBOL=Name -P EmbedText.cmake
# Whole-line "//" comments and blank lines are dropped, every line is trimmed, and the
# lines are joined with one space; the script must therefore end its statements with
# semicolons and keep "//" comments on lines of their own. file(STRINGS) treats an
# unbalanced "[" as the start of a bracket argument and merges lines, so every line
# keeps its square brackets balanced.
file(STRINGS "${INPUT}" lines ENCODING UTF-8)
set(out "")
foreach(line IN LISTS lines)
  string(STRIP "${line}" line)
  if(line STREQUAL "" OR line MATCHES "^//")
    continue()
  endif()
  if(out STREQUAL "")
    set(out "${line}")
  else()
    string(APPEND out " ${line}")
  endif()
endforeach()
string(REGEX MATCH "[^ -~]" bad "${out}")
if(NOT bad STREQUAL "")
  message(FATAL_ERROR "${INPUT}: the script must be printable 7-bit ASCII")
endif()
if(out MATCHES "\\)JS\"")
  message(FATAL_ERROR "${INPUT}: the script must not contain the text )JS\"")
endif()
string(LENGTH "${out}" len)
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT}; do not edit.\n#include \"${HEADER}\"\n\nnamespace morva {\nnamespace internal {\n\nconst std::string ${SYMBOL} = R\"JS(${out})JS\";\n\n} // namespace internal\n} // namespace morva\n")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
