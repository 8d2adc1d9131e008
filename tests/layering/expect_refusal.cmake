# cmake -DCHECK=<LayeringCheck.cmake> -DROOT=<tree> [-DLINKS=<file>] -DEXPECT=<lines> -P expect_refusal.cmake
#
# Runs the layering check on a tree that breaks it and fails unless the check
# fails naming every expected line (each a regular expression).
set(_args -DROOT=${ROOT})
if(DEFINED LINKS)
  list(APPEND _args -DLINKS=${LINKS})
endif()
execute_process(COMMAND ${CMAKE_COMMAND} ${_args} -P ${CHECK}
  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _err)
set(_text "${_out}${_err}")
# The message wraps no line, but CMake indents it; compare without the breaks.
string(REGEX REPLACE "\n[ \t]*" " " _flat "${_text}")
if(_rc EQUAL 0)
  message(FATAL_ERROR "the check passed a tree that breaks the layering:\n${_text}")
endif()
set(_missing "")
foreach(_line ${EXPECT})
  if(NOT _flat MATCHES "${_line}")
    list(APPEND _missing "${_line}")
  endif()
endforeach()
if(_missing)
  list(JOIN _missing "\n  " _list)
  message(FATAL_ERROR "the check did not name:\n  ${_list}\nit said:\n${_text}")
endif()
message(STATUS "refused as expected")
