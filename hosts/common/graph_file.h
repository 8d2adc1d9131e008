#pragma once
// Graph files: the effect filters of one chain, first to last, each saved with
// its class identifier and its stream record, so that the chain can be rebuilt
// with the same settings.
//
// Format (version 1). All numbers are unsigned little-endian.
//
//   offset  bytes  field
//   0       8      magic: the ASCII letters "ZKEFXGRF"
//   8       4      format version: 1
//   12      4      number of filters N (0 to 1024)
//   16      ...    N filter entries, first filter of the chain first:
//                    16  the filter's class identifier in its binary layout:
//                        Data1 (4 bytes), Data2 (2), Data3 (2), then the 8 bytes
//                        of Data4 as they stand; the Aging filter's
//                        {7623D031-F3B8-4B1F-B19A-54F2476150B1} is stored as
//                        31 D0 23 76 B8 F3 1F 4B B1 9A 54 F2 47 61 50 B1
//                    4   length L of the filter's stream data (at most 65536)
//                    L   what the filter's IPersistStream::Save wrote: for the
//                        filters of this pack the version text (12 UTF-16
//                        characters, "00000000000 ") followed by the settings
//                        record, one 4-byte value per setting in stream order
//   The file ends with the last entry; anything after it makes the file invalid.
//
// A file is written to a temporary file in the same directory, flushed and
// renamed over the target, so a crash leaves the old file or the new one. A file
// is refused, with a message naming the file and the problem, when it does not
// start with the magic, has another format version, is cut short or has bytes
// after the last entry, names a class that is not one of the pack's filters, or
// holds a record its filter does not load exactly (a bad version text, a record
// shorter than the filter's settings or longer than what the filter reads). The
// layout and the classes of the whole file are checked before any filter is made.

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/dshow/interfaces.h"

namespace zk {

inline constexpr char kGraphFileMagic[8] = {'Z', 'K', 'E', 'F', 'X', 'G', 'R', 'F'};
inline constexpr uint32_t kGraphFileVersion = 1;
inline constexpr uint32_t kGraphFileMaxFilters = 1024;
inline constexpr uint32_t kGraphFileMaxRecordBytes = 65536;

// Saves `filters` in order (each through IPersistStream::Save, clearing its dirty
// flag). Answers S_OK, or a failure code with `error` set to a message for the
// user; the file is then left as it was.
HRESULT saveGraphFile(const std::string& path, std::span<const ComPtr<IBaseFilter>> filters,
                      std::string& error);
// The bytes saveGraphFile would write to `path` (named in the messages only),
// for a writer that publishes the file together with others.
HRESULT encodeGraphFile(const std::string& path, std::span<const ComPtr<IBaseFilter>> filters,
                        std::string& content, std::string& error);

struct LoadedGraph {
    HRESULT result = S_OK;
    std::string error;                         // empty on success
    std::vector<ComPtr<IBaseFilter>> filters;  // the chain, first filter first

    explicit operator bool() const { return SUCCEEDED(result); }
};

// Makes a new filter of one of the pack's classes; null with the reason in `hr`.
// A host passes the one place where it makes its filters (through the module).
using FilterMaker = std::function<ComPtr<IBaseFilter>(const CLSID& classId, HRESULT* hr)>;

// Rebuilds the chain of a graph file: each filter's class identifier must be one
// of the catalog's filters, the filter is made by `make` (so it first loads the
// user's registry settings, as every new filter does) and then loads its record
// through IPersistStream::Load.
// `commitOnDestroy` is given to each filter made (a host that keeps renders from
// changing the user's stored settings passes false). When the file is refused no
// filter is returned, and the filters made for it are discarded without
// committing anything.
LoadedGraph loadGraphFile(const std::string& path, const FilterMaker& make,
                          bool commitOnDestroy = true);

}  // namespace zk
