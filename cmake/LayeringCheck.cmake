# cmake -DROOT=<source tree> -P LayeringCheck.cmake
#
# Fails when a file of a lower room includes a file of a higher one. The rooms
# from the bottom: platform and core (side by side: neither includes the
# other), effects, resources, filters, module, hosts. A room may include
# itself and any room below it.
if(NOT DEFINED ROOT)
  message(FATAL_ERROR "ROOT (the source tree to check) is not set")
endif()

set(_rooms platform core effects resources filters module hosts)
set(_rank_platform 0)
set(_rank_core 0)
set(_rank_effects 1)
set(_rank_resources 2)
set(_rank_filters 3)
set(_rank_module 4)
set(_rank_hosts 5)

set(_violations "")
set(_checked 0)
foreach(_room ${_rooms})
  file(GLOB_RECURSE _files RELATIVE ${ROOT}
    ${ROOT}/${_room}/*.h ${ROOT}/${_room}/*.hpp ${ROOT}/${_room}/*.c ${ROOT}/${_room}/*.cpp
    ${ROOT}/${_room}/*.inc)
  foreach(_file ${_files})
    math(EXPR _checked "${_checked} + 1")
    file(STRINGS ${ROOT}/${_file} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    foreach(_line ${_includes})
      if(NOT _line MATCHES "#[ \t]*include[ \t]*\"([A-Za-z0-9_]+)/")
        continue()
      endif()
      set(_target ${CMAKE_MATCH_1})
      if(_target STREQUAL _room OR NOT DEFINED _rank_${_target})
        continue()
      endif()
      if(NOT _rank_${_target} LESS _rank_${_room})
        string(STRIP "${_line}" _line)
        list(APPEND _violations "${_file} (${_room}) may not include ${_line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_violations)
  list(JOIN _violations "\n  " _text)
  message(FATAL_ERROR "layering broken:\n  ${_text}")
endif()
message(STATUS "layering holds in ${_checked} files")
