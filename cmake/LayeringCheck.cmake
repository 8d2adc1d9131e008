# cmake -DROOT=<source tree> [-DLINKS=<link graph file>] [-DKNOWN=<uses>] -P LayeringCheck.cmake
#
# Fails when a file includes, or a target links, something of a room it may
# not stand on. A room is a top-level folder or one of its sub-folders; the
# table below says which rooms each may use. Includes are followed however
# they are written: "room/...", relative ("../x.h", "x.h") and <room/...>.
# The link graph comes from the configured build (cmake/LayeringLinks.cmake
# writes it): one line per target, "target room linked-target=room ...".
cmake_minimum_required(VERSION 3.25)
if(NOT DEFINED ROOT)
  message(FATAL_ERROR "ROOT (the source tree to check) is not set")
endif()
cmake_path(ABSOLUTE_PATH ROOT NORMALIZE OUTPUT_VARIABLE ROOT)
string(REGEX REPLACE "/$" "" ROOT "${ROOT}")

# The top-level rooms from the bottom; the rooms of one entry stand side by
# side (neither uses the other). A room uses its own level's sub-folders only
# as the table below allows, and anything of a lower level.
set(_levels "platform core" "effects" "resources" "filters" "module" "hosts")

# The sub-folders of each top-level room, from the bottom, each with the rooms
# of its own top-level room that it may use; "room" alone is the files
# directly in that folder, "room/*" any sub-folder of it (every effect's
# folder stands by itself). An entry may name only entries above it, so the
# table holds no loop; a folder missing from it fails the check.
set(_rooms
  "core"
  "platform/win"
  "platform/com: platform/win"
  "platform/dshow: platform/com platform/win"
  "platform: platform/*"
  # What every card is written in; each effect's folder stands on it alone.
  "effects/card"
  "effects/*: effects/card"
  "effects: effects/*"
  "resources"
  "filters/automation"
  "filters/stores"
  "filters/persist: filters/automation filters/stores"
  "filters/transform: filters/automation filters/persist"
  "filters/graph: filters/automation filters/persist filters/transform"
  "module/pages"
  "module/help_pages: module/pages"
  "module: module/pages"
  # What two hosts share lives in hosts/common; the studio is a subcommand of
  # the zkefx command and registers itself there.
  "hosts/common"
  "hosts/cli: hosts/common"
  "hosts/frei0r: hosts/common"
  "hosts/gstreamer: hosts/common"
  "hosts/python: hosts/common"
  "hosts/studio: hosts/cli hosts/common"
  # The zkefx program, put together from its subcommands.
  "hosts: hosts/*"
)

# Lower rooms a room may still not use: hosts reach the stores only through
# the filters the module makes.
set(_closed
  "hosts/*: filters/stores"
)

# Uses that break the table and are being moved ("from -> to", either side
# may be "room/*"; given by the caller in KNOWN) are reported, not failed.
set(_known "${KNOWN}")

# --- the table --------------------------------------------------------------
set(_table_errors "")
set(_level 0)
foreach(_entry ${_levels})
  string(REPLACE " " ";" _names "${_entry}")
  foreach(_name ${_names})
    set(_level_of_${_name} ${_level})
  endforeach()
  math(EXPR _level "${_level} + 1")
endforeach()

set(_patterns "")
foreach(_entry ${_rooms})
  string(REGEX MATCH "^[^:]+" _room "${_entry}")
  string(STRIP "${_room}" _room)
  set(_uses "")
  if(_entry MATCHES ":(.*)$")
    string(STRIP "${CMAKE_MATCH_1}" _uses)
    string(REGEX REPLACE "[ \t]+" ";" _uses "${_uses}")
  endif()
  list(APPEND _patterns "${_room}")
  string(MAKE_C_IDENTIFIER "${_room}" _id)
  set(_uses_${_id} "${_uses}")
endforeach()
foreach(_entry ${_closed})
  string(REGEX MATCH "^[^:]+" _room "${_entry}")
  string(STRIP "${_room}" _room)
  string(REGEX REPLACE "^[^:]*:[ \t]*" "" _uses "${_entry}")
  string(REGEX REPLACE "[ \t]+" ";" _uses "${_uses}")
  string(MAKE_C_IDENTIFIER "${_room}" _id)
  set(_closed_${_id} "${_uses}")
  list(APPEND _closed_patterns "${_room}")
endforeach()

# The table entry ("effects/*") a room ("effects/lens") falls under, or "".
function(_entry_of room out)
  set(_found "")
  if(room IN_LIST _patterns)
    set(_found "${room}")
  else()
    string(REGEX REPLACE "/[^/]+$" "/*" _wild "${room}")
    if(_wild IN_LIST _patterns)
      set(_found "${_wild}")
    endif()
  endif()
  set(${out} "${_found}" PARENT_SCOPE)
endfunction()

# Whether `pattern` (an entry of the table) covers `room`.
function(_covers pattern room out)
  set(_yes FALSE)
  if(pattern STREQUAL room)
    set(_yes TRUE)
  elseif(pattern MATCHES "^(.*)/\\*$")
    if(room MATCHES "^${CMAKE_MATCH_1}/[^/]+$")
      set(_yes TRUE)
    endif()
  endif()
  set(${out} ${_yes} PARENT_SCOPE)
endfunction()

# Sets `out` to "" when `from` may use `to`, else to why not.
function(_judge from to out)
  set(_why "")
  string(REGEX MATCH "^[^/]+" _top_from "${from}")
  string(REGEX MATCH "^[^/]+" _top_to "${to}")
  if(_top_from STREQUAL _top_to)
    _entry_of("${from}" _entry)
    string(MAKE_C_IDENTIFIER "${_entry}" _id)
    set(_allowed FALSE)
    foreach(_use ${_uses_${_id}})
      _covers("${_use}" "${to}" _yes)
      if(_yes)
        set(_allowed TRUE)
      endif()
    endforeach()
    if(NOT _allowed)
      set(_why "not below it")
    endif()
  elseif(NOT DEFINED _level_of_${_top_to} OR NOT _level_of_${_top_to} LESS _level_of_${_top_from})
    set(_why "not below it")
  else()
    foreach(_pattern ${_closed_patterns})
      _covers("${_pattern}" "${from}" _yes)
      if(_yes)
        string(MAKE_C_IDENTIFIER "${_pattern}" _id)
        foreach(_shut ${_closed_${_id}})
          _covers("${_shut}" "${to}" _hit)
          if(_hit)
            set(_why "closed to it")
          endif()
        endforeach()
      endif()
    endforeach()
  endif()
  set(${out} "${_why}" PARENT_SCOPE)
endfunction()

# Each entry may name only entries above it.
set(_below "")
foreach(_room ${_patterns})
  string(MAKE_C_IDENTIFIER "${_room}" _id)
  foreach(_use ${_uses_${_id}})
    set(_names_one FALSE)
    foreach(_other ${_patterns})
      _covers("${_use}" "${_other}" _yes)
      if(_yes AND _other IN_LIST _below)
        set(_names_one TRUE)
      elseif(_yes)
        list(APPEND _table_errors "${_room} uses ${_use}, which covers ${_other}, not below it")
      endif()
    endforeach()
    if(NOT _names_one)
      list(APPEND _table_errors "${_room} uses ${_use}, which names no room below it")
    endif()
  endforeach()
  list(APPEND _below "${_room}")
endforeach()
if(_table_errors)
  list(JOIN _table_errors "\n  " _text)
  message(FATAL_ERROR "the table of rooms is wrong:\n  ${_text}")
endif()

# The room of a path relative to ROOT: its folder below the top-level room,
# or the top-level room for files directly in it; "" outside the rooms.
function(_room_of path out)
  set(_room "")
  if(path MATCHES "^([^/]+)/(.*)$")
    set(_top "${CMAKE_MATCH_1}")
    set(_rest "${CMAKE_MATCH_2}")
    if(DEFINED _level_of_${_top})
      if(_rest MATCHES "^([^/]+)/")
        set(_room "${_top}/${CMAKE_MATCH_1}")
      else()
        set(_room "${_top}")
      endif()
    endif()
  endif()
  set(${out} "${_room}" PARENT_SCOPE)
endfunction()

# Whether a use of `to` by `from` is one of the known ones ("from -> to",
# either side may be "room/*").
function(_is_known from to out)
  set(_yes FALSE)
  foreach(_entry ${_known})
    string(REPLACE " -> " ";" _pair "${_entry}")
    list(GET _pair 0 _known_from)
    list(GET _pair 1 _known_to)
    _covers("${_known_from}" "${from}" _a)
    _covers("${_known_to}" "${to}" _b)
    if(_a AND _b)
      set(_yes TRUE)
    endif()
  endforeach()
  set(${out} ${_yes} PARENT_SCOPE)
endfunction()

set(_violations "")
set(_known_seen "")
set(_edges "")
# Records a use of `to` by `from`; `what` says where it is written.
macro(_use from to what)
  if(NOT "${from}" STREQUAL "${to}")
    _judge("${from}" "${to}" _why)
    _is_known("${from}" "${to}" _tolerated)
    if(_why AND _tolerated)
      list(APPEND _known_seen "${what}")
    else()
      list(APPEND _edges "${from} -> ${to}")
      if(_why)
        list(APPEND _violations "${what}: ${from} may not use ${to} (${_why})")
      endif()
    endif()
  endif()
endmacro()

# --- includes -----------------------------------------------------------------
set(_checked 0)
foreach(_level_entry ${_levels})
  string(REPLACE " " ";" _tops "${_level_entry}")
  foreach(_top ${_tops})
    file(GLOB_RECURSE _files RELATIVE ${ROOT}
      ${ROOT}/${_top}/*.h ${ROOT}/${_top}/*.hpp ${ROOT}/${_top}/*.c ${ROOT}/${_top}/*.cpp
      ${ROOT}/${_top}/*.inc)
    foreach(_file ${_files})
      math(EXPR _checked "${_checked} + 1")
      _room_of("${_file}" _room)
      _entry_of("${_room}" _entry)
      if(NOT _entry)
        list(APPEND _violations "${_file}: its folder ${_room} is not in the table of rooms")
        continue()
      endif()
      cmake_path(GET _file PARENT_PATH _dir)
      file(STRINGS ${ROOT}/${_file} _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
      foreach(_line ${_includes})
        if(NOT _line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
          continue()
        endif()
        set(_quote "${CMAKE_MATCH_1}")
        set(_name "${CMAKE_MATCH_2}")
        # A quoted name is looked for beside the file first, then from the
        # top of the tree; an angle-bracket name only from the top.
        set(_path "")
        if(_quote STREQUAL "\"" AND (_name MATCHES "^\\.\\.?/" OR EXISTS ${ROOT}/${_dir}/${_name}))
          cmake_path(APPEND _dir "${_name}" OUTPUT_VARIABLE _path)
          cmake_path(NORMAL_PATH _path)
        else()
          set(_path "${_name}")
        endif()
        _room_of("${_path}" _target)
        if(NOT _target)
          continue()
        endif()
        string(STRIP "${_line}" _line)
        _use("${_room}" "${_target}" "${_file} (${_line})")
      endforeach()
    endforeach()
  endforeach()
endforeach()

# --- links --------------------------------------------------------------------
set(_links 0)
if(DEFINED LINKS)
  if(NOT EXISTS "${LINKS}")
    message(FATAL_ERROR "no link graph at ${LINKS}")
  endif()
  file(STRINGS "${LINKS}" _targets)
  foreach(_line ${_targets})
    string(REPLACE " " ";" _words "${_line}")
    list(POP_FRONT _words _target _room)
    _entry_of("${_room}" _entry)
    if(NOT _entry)
      list(APPEND _violations "target ${_target}: its folder ${_room} is not in the table of rooms")
      continue()
    endif()
    foreach(_word ${_words})
      string(REPLACE "=" ";" _pair "${_word}")
      list(GET _pair 0 _linked)
      list(GET _pair 1 _linked_room)
      math(EXPR _links "${_links} + 1")
      _use("${_room}" "${_linked_room}" "target ${_target} (${_room}) links ${_linked}")
    endforeach()
  endforeach()
endif()

# --- loops ----------------------------------------------------------------------
# Any loop holds a use the table refuses; a loop of two rooms is named as one.
list(REMOVE_DUPLICATES _edges)
set(_loops "")
foreach(_edge ${_edges})
  string(REPLACE " -> " ";" _pair "${_edge}")
  list(GET _pair 0 _a)
  list(GET _pair 1 _b)
  if("${_b} -> ${_a}" IN_LIST _edges AND _a STRLESS _b)
    list(APPEND _loops "loop between ${_a} and ${_b}")
  endif()
endforeach()

foreach(_seen ${_known_seen})
  message(STATUS "known, being moved: ${_seen}")
endforeach()
if(_violations OR _loops)
  set(_all ${_loops} ${_violations})
  list(JOIN _all "\n  " _text)
  message(FATAL_ERROR "layering broken:\n  ${_text}")
endif()
message(STATUS "layering holds in ${_checked} files and ${_links} links")
