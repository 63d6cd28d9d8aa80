# Turns the icon font's SCSS codepoint map ("name": e8b6,) into a C++ table of {name, codepoint}.
# Run with -DINPUT=<_variables.scss> -DOUTPUT=<file.inc>. A missing map gives an empty table; icons are
# then drawn through the font's ligatures alone.
set(_entries "")
if(EXISTS "${INPUT}")
  file(STRINGS "${INPUT}" _lines REGEX "^[ \t]*\"[a-z0-9_]+\": [0-9a-f]+,?")
  foreach(_line IN LISTS _lines)
    if(_line MATCHES "\"([a-z0-9_]+)\": ([0-9a-f]+)")
      string(APPEND _entries "    {\"${CMAKE_MATCH_1}\", 0x${CMAKE_MATCH_2}},\n")
    endif()
  endforeach()
endif()
file(WRITE "${OUTPUT}.tmp" "// Generated from the Material Icons codepoint map; do not edit.\n${_entries}")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
