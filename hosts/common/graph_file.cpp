/*
 * Turns a chain of filters into one binary file and back. Saving asks each filter for its class
 * identifier and stream record, builds the whole content in memory and only then replaces the
 * target. Loading takes two passes: the first reads the file into a list of checked entries, the
 * second makes each filter, sets its commit option and feeds it its record. Failures come back as
 * an HRESULT with a message that starts with the path, and a failed load also empties the filter
 * list after turning commits off.
 */
#include "hosts/common/graph_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>

#include "filters/persist/persist_stream.h"
#include "filters/transform/host_options.h"
#include "module/catalog.h"
#include "platform/com/memory_stream.h"
#include "platform/com/stream.h"
#include "platform/win/file_replace.h"

namespace zk {
namespace {

// The magic fills bytes 0 to 7, the version starts at offset 8 and the filter count at offset 12.
constexpr size_t kHeaderBytes = 16;
constexpr size_t kClassIdBytes = 16;

std::string hex(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// Turns a zero-based index into the position shown to users: index 0 of 3 gives "filter 1 of 3".
std::string ordinal(size_t index, size_t count) {
    return "filter " + std::to_string(index + 1) + " of " + std::to_string(count);
}

// Shifting the low byte out first gives the file's byte order on any host: 65536 becomes 00 00 01
// 00.
void putU32(std::string& out, uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<char>(v >> shift));
}

// The upper bytes are widened to uint32_t before the shift, since a byte of 0x80 or more moved up
// 24 bits as an int would reach the sign bit. The caller must have four bytes at `in`.
uint32_t getU32(const uint8_t* in) {
    return in[0] | (uint32_t{in[1]} << 8) | (uint32_t{in[2]} << 16) | (uint32_t{in[3]} << 24);
}

// Written field by field instead of copying the struct, so the host's byte order has no effect.
// getClassId reads the same fields back at offsets 0, 4, 6 and 8; the two must change together.
void putClassId(std::string& out, const CLSID& id) {
    putU32(out, id.Data1);
    out.push_back(static_cast<char>(id.Data2));
    out.push_back(static_cast<char>(id.Data2 >> 8));
    out.push_back(static_cast<char>(id.Data3));
    out.push_back(static_cast<char>(id.Data3 >> 8));
    out.append(reinterpret_cast<const char*>(id.Data4), sizeof id.Data4);
}

CLSID getClassId(const uint8_t* in) {
    CLSID id{};
    id.Data1 = getU32(in);
    id.Data2 = static_cast<uint16_t>(in[4] | (in[5] << 8));
    id.Data3 = static_cast<uint16_t>(in[6] | (in[7] << 8));
    std::memcpy(id.Data4, in + 8, sizeof id.Data4);
    return id;
}

// Keeps apart the errors a caller can act on, a missing file and a denied access. Any other errno
// gives `otherwise`, which is the read fault when loading and the write fault when saving.
HRESULT fromErrno(int error, HRESULT otherwise) {
    if (error == ENOENT) return hresultFromWin32(2);  // ERROR_FILE_NOT_FOUND
    if (error == EACCES || error == EPERM) return E_ACCESSDENIED;
    return otherwise;
}

// One filter of the file as read. An entry joins the list only after its class was found in the
// catalog, so filterClass is not null there.
struct Entry {
    CLSID classId;
    std::vector<uint8_t> record;
    const catalog::Filter* filterClass = nullptr;
};

// Reads and checks the whole file; fills `entries` or answers the refusal.
HRESULT readEntries(const std::string& path, std::vector<Entry>& entries, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Copied at once, because the string work for the message could change errno.
        const int e = errno;
        error = path + ": cannot open the graph file: " + std::strerror(e);
        return fromErrno(e, STG_E_READFAULT);
    }
    // True only when all `count` bytes arrived. After a short read, gcount still tells how many
    // did.
    const auto readExactly = [&in](void* data, size_t count) {
        in.read(static_cast<char*>(data), static_cast<std::streamsize>(count));
        return static_cast<size_t>(in.gcount()) == count;
    };
    const auto refuse = [&](const std::string& why) {
        error = path + ": " + why;
        return VFW_E_INVALID_FILE_FORMAT;
    };

    uint8_t header[kHeaderBytes] = {};
    // The result is not tested here because a short header has two meanings, which the byte count
    // separates below.
    readExactly(header, sizeof header);
    const auto got = static_cast<size_t>(in.gcount());
    if (in.bad()) return refuse("the graph file cannot be read");
    // The magic is judged before the length, so a 5-byte file is "not a graph file", while a
    // 10-byte file with the right magic is "truncated inside its header".
    if (got < sizeof kGraphFileMagic ||
        std::memcmp(header, kGraphFileMagic, sizeof kGraphFileMagic) != 0)
        return refuse("not a graph file (it does not start with \"ZKEFXGRF\")");
    if (got < sizeof header) return refuse("the graph file is truncated inside its header");
    if (const uint32_t version = getU32(header + 8); version != kGraphFileVersion)
        return refuse("graph file format version " + std::to_string(version) +
                      " is not supported (this program reads version " +
                      std::to_string(kGraphFileVersion) + ")");
    const uint32_t count = getU32(header + 12);
    // Bounds the loop below, whatever number the file claims.
    if (count > kGraphFileMaxFilters)
        return refuse("the graph file names " + std::to_string(count) + " filters, more than the " +
                      std::to_string(kGraphFileMaxFilters) + " a graph file may hold");

    entries.clear();
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t head[kClassIdBytes + 4];
        if (!readExactly(head, sizeof head))
            return refuse("the graph file is truncated: " + ordinal(i, count) +
                          " ends before its record");
        Entry entry{getClassId(head), {}, nullptr};
        const uint32_t length = getU32(head + kClassIdBytes);
        // Must come before the resize: the length is read from the file and could otherwise ask
        // for almost 4 GiB.
        if (length > kGraphFileMaxRecordBytes)
            return refuse(ordinal(i, count) + " has a record of " + std::to_string(length) +
                          " bytes, more than the " + std::to_string(kGraphFileMaxRecordBytes) +
                          " a graph file allows");
        entry.record.resize(length);
        // A length of 0 passes: nothing is read and the count of 0 matches.
        if (!readExactly(entry.record.data(), length))
            return refuse("the graph file is truncated inside the record of " + ordinal(i, count));
        entry.filterClass = catalog::find(entry.classId);
        // Does not go through refuse, since an unknown class has its own result code.
        if (!entry.filterClass) {
            error = path + ": " + ordinal(i, count) + " is of the unknown filter class " +
                    com::guidToString(entry.classId);
            return REGDB_E_CLASSNOTREG;
        }
        entries.push_back(std::move(entry));
    }
    char extra = 0;
    // Here a successful read is the error: after the last entry the stream has to be at its end.
    if (readExactly(&extra, 1)) return refuse("the graph file has data after its last filter");
    // The failed probe above may also come from a read error, which must not pass for a proper end
    // of file.
    if (in.bad()) return refuse("the graph file cannot be read");
    return S_OK;
}

// Also answers a failure when the query succeeds but hands back a null pointer, so callers need
// only test the result.
HRESULT setCommitOnDestroy(IBaseFilter* filter, bool commit) {
    ComPtr<IZKHostOptions> options;
    const HRESULT hr = filter->QueryInterface(IID_IZKHostOptions, options.putVoid());
    if (FAILED(hr) || !options) return FAILED(hr) ? hr : E_NOINTERFACE;
    return options->SetCommitOnDestroy(commit);
}

// Commits must be off before the list is cleared, because releasing the last reference destroys a
// filter. Results are ignored: there is nothing more to do for a filter that takes no host
// options.
void discard(std::vector<ComPtr<IBaseFilter>>& filters) {
    for (ComPtr<IBaseFilter>& f : filters) setCommitOnDestroy(f.get(), false);
    filters.clear();
}

}  // namespace

HRESULT encodeGraphFile(const std::string& path, std::span<const ComPtr<IBaseFilter>> filters,
                        std::string& content, std::string& error) {
    error.clear();
    // The same limit as in readEntries, so a saved chain is never refused for its length on
    // loading.
    if (filters.size() > kGraphFileMaxFilters) {
        error = path + ": a graph file holds at most " + std::to_string(kGraphFileMaxFilters) +
                " filters";
        return E_INVALIDARG;
    }
    try {
        // Replaces whatever the caller had in `content`; the fields after it are appended in file
        // order.
        content.assign(kGraphFileMagic, sizeof kGraphFileMagic);
        putU32(content, kGraphFileVersion);
        putU32(content, static_cast<uint32_t>(filters.size()));
        for (size_t i = 0; i < filters.size(); ++i) {
            const std::string which = ordinal(i, filters.size());
            ComPtr<IPersistStream> persist;
            if (!filters[i] ||
                FAILED(filters[i]->QueryInterface(IID_IPersistStream, persist.putVoid())) ||
                !persist) {
                error = path + ": " + which + " cannot be saved (it has no stream persistence)";
                return E_NOINTERFACE;
            }
            CLSID classId{};
            if (const HRESULT hr = persist->GetClassID(&classId); FAILED(hr)) {
                error = path + ": " + which + " gives no class identifier (" + hex(hr) + ")";
                return hr;
            }
            // A fresh stream for each filter, so its size is exactly the record's length, which
            // has to be written before the record.
            ComPtr<MemoryStream> record(new MemoryStream);
            if (const HRESULT hr = persist->Save(record.get(), 1); FAILED(hr)) {
                error = path + ": " + which + " failed to save its record (" + hex(hr) + ")";
                return hr;
            }
            const std::vector<uint8_t>& bytes = record->bytes();
            if (bytes.size() > kGraphFileMaxRecordBytes) {
                error = path + ": the record of " + which + " is too large for a graph file";
                return E_FAIL;
            }
            putClassId(content, classId);
            putU32(content, static_cast<uint32_t>(bytes.size()));
            content.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        }
        return S_OK;
    } catch (const std::bad_alloc&) {
        error = path + ": out of memory while saving the graph";
        return E_OUTOFMEMORY;
    }
}

HRESULT saveGraphFile(const std::string& path, std::span<const ComPtr<IBaseFilter>> filters,
                      std::string& error) {
    std::string content;
    // The content is complete before the target is touched, so a filter that fails to save leaves
    // the old file alone.
    if (const HRESULT hr = encodeGraphFile(path, filters, content, error); FAILED(hr)) return hr;
    if (const int e = win::replaceFile(path, content, 0666); e != 0) {
        error = path + ": cannot write the graph file: " + std::strerror(e);
        return fromErrno(e, STG_E_WRITEFAULT);
    }
    return S_OK;
}

LoadedGraph loadGraphFile(const std::string& path, const FilterMaker& make, bool commitOnDestroy) {
    LoadedGraph graph;
    try {
        std::vector<Entry> entries;
        // The whole file is checked here first, so a bad last entry is found before any filter is
        // made.
        graph.result = readEntries(path, entries, graph.error);
        if (FAILED(graph.result)) return graph;

        for (size_t i = 0; i < entries.size(); ++i) {
            const Entry& entry = entries[i];
            const std::string which = ordinal(i, entries.size()) + " (" +
                                      std::string(entry.filterClass->descriptor.displayName) + ")";
            HRESULT hr = S_OK;
            ComPtr<IBaseFilter> filter = make(entry.classId, &hr);
            if (!filter) {
                // A maker may return null without setting a failure code; E_FAIL then keeps the
                // result from reading as a success.
                graph.result = FAILED(hr) ? hr : E_FAIL;
                graph.error = path + ": " + which + " cannot be made (" + hex(graph.result) + ")";
                break;
            }
            // Every filter made is in the list at once, so a refusal below
            // discards it without a commit.
            graph.filters.push_back(filter);
            // Set before the record is loaded, so the caller's choice already holds while the
            // filter's settings change.
            if (FAILED(hr = setCommitOnDestroy(filter.get(), commitOnDestroy))) {
                graph.result = hr;
                graph.error = path + ": " + which + " takes no host options (" + hex(hr) + ")";
                break;
            }

            ComPtr<IPersistStream> persist;
            filter->QueryInterface(IID_IPersistStream, persist.putVoid());
            // The stream starts with the entry's bytes, and its position after Load shows how many
            // the filter consumed.
            ComPtr<MemoryStream> record(new MemoryStream(entry.record));
            hr = persist ? persist->Load(record.get()) : E_NOINTERFACE;
            if (FAILED(hr)) {
                graph.result = hr;
                graph.error = path + ": the record of " + which +
                              (hr == VFW_E_INVALID_FILE_FORMAT ? " has no valid version text"
                               : hr == STG_E_READFAULT ? " is shorter than the filter's settings"
                                                       : " cannot be loaded (" + hex(hr) + ")");
                break;
            }
            // Load can succeed without reading everything. If a filter reads 60 bytes of a 64-byte
            // record, the position is 60 and the file is refused.
            if (record->position() != entry.record.size()) {
                graph.result = VFW_E_INVALID_FILE_FORMAT;
                graph.error = path + ": the record of " + which + " is longer than the " +
                              std::to_string(record->position()) + " bytes the filter reads";
                break;
            }
        }
    } catch (const std::bad_alloc&) {
        graph.result = E_OUTOFMEMORY;
        graph.error = path + ": out of memory while loading the graph";
    }
    // Every break above and the out-of-memory case end up here, so a failed result never carries a
    // partial chain.
    if (FAILED(graph.result)) discard(graph.filters);
    return graph;
}

}  // namespace zk
