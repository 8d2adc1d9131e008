# Writes OUTPUT, a C++ source holding every file of ASSETS (a ;-list of paths)
# as bytes, with its name and content type, for assets.h.
# Run as: cmake -DOUTPUT=... -DASSETS=... -P embed_assets.cmake
set(_entries "")
set(_arrays "")
set(_index 0)
foreach(_path IN LISTS ASSETS)
  get_filename_component(_name ${_path} NAME)
  get_filename_component(_ext ${_path} LAST_EXT)
  if(_ext STREQUAL ".html")
    set(_type "text/html; charset=utf-8")
  elseif(_ext STREQUAL ".js")
    set(_type "text/javascript; charset=utf-8")
  elseif(_ext STREQUAL ".css")
    set(_type "text/css; charset=utf-8")
  elseif(_ext STREQUAL ".png")
    set(_type "image/png")
  elseif(_ext STREQUAL ".svg")
    set(_type "image/svg+xml")
  else()
    message(FATAL_ERROR "no content type for ${_path}")
  endif()
  file(READ ${_path} _hex HEX)
  string(LENGTH "${_hex}" _hexLength)
  math(EXPR _size "${_hexLength} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," _bytes "${_hex}")
  string(APPEND _arrays "const char kAsset${_index}[] = {${_bytes} 0};\n")
  string(APPEND _entries "    {\"${_name}\", \"${_type}\", {kAsset${_index}, ${_size}}},\n")
  math(EXPR _index "${_index} + 1")
endforeach()
file(WRITE ${OUTPUT}.tmp "// Generated from hosts/studio/assets by embed_assets.cmake.
#include \"hosts/studio/assets.h\"

namespace zk::studio {
namespace {
${_arrays}
const Asset kAssets[] = {
${_entries}};
}  // namespace

std::span<const Asset> studioAssets() {
    return kAssets;
}

const Asset* findAsset(std::string_view name) {
    for (const Asset& asset : kAssets)
        if (asset.name == name) return &asset;
    return nullptr;
}

}  // namespace zk::studio
")
file(COPY_FILE ${OUTPUT}.tmp ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUTPUT}.tmp)
