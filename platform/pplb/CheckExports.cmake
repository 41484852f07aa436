# Checks that a built library exports exactly the names of its .def file, undecorated.
# cmake -DOBJDUMP=<objdump> -DLIBRARY=<dll> -DDEF=<def> -P CheckExports.cmake
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -p ${LIBRARY} failed")
endif()

# The export name table: lines "	[   0] name" after "[Ordinal/Name Pointer] Table".
string(FIND "${dump}" "[Ordinal/Name Pointer] Table" start)
if(start LESS 0)
  message(FATAL_ERROR "${LIBRARY} has no export name table")
endif()
string(SUBSTRING "${dump}" ${start} -1 table)
string(REGEX MATCHALL "\n[ \t]+\\[ *[0-9]+\\] [^\n]+" rows "${table}")
set(exported "")
foreach(row ${rows})
  string(REGEX REPLACE "^\n[ \t]+\\[ *[0-9]+\\] " "" exportName "${row}")
  string(STRIP "${exportName}" exportName)
  list(APPEND exported "${exportName}")
endforeach()

file(READ ${DEF} def)
string(REGEX MATCHALL "\n    [A-Za-z0-9_]+" entries "${def}")
set(expected "")
foreach(entry ${entries})
  string(STRIP "${entry}" entry)
  list(APPEND expected "${entry}")
endforeach()

list(SORT exported)
list(SORT expected)
list(LENGTH exported exportedCount)
list(LENGTH expected expectedCount)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "${LIBRARY} exports ${exportedCount} names, expected the ${expectedCount} of ${DEF}:\n"
                      "exported: ${exported}\nexpected: ${expected}")
endif()
message(STATUS "${LIBRARY}: ${exportedCount} undecorated exports as in ${DEF}")
