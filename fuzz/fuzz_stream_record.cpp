// Stream records through the filters' own IPersistStream: any bytes load or are
// refused, and what a filter saves it loads back to the same record.
#include <cstdint>
#include <vector>

#include "filters/persist/memory_stream.h"
#include "fuzz/fuzz_filters.h"
#include "fuzz/fuzz_support.h"

namespace {

// The 1 passed to Save is its clear-dirty flag.
std::vector<uint8_t> saved(IPersistStream& persist) {
    ComPtr<zk::MemoryStream> out(new zk::MemoryStream);
    if (FAILED(persist.Save(out.get(), 1))) zk::fuzz::fail("a filter could not save");
    return out->bytes();
}

}  // namespace

// One filter goes through load, save, load and save. The first load may refuse the bytes, which
// ends the input without a finding; once it succeeds, every later step has to succeed too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zk::fuzz::Input input(data, size);
    ComPtr<IBaseFilter> filter = zk::fuzz::makeFilter(input.take<uint8_t>());
    ComPtr<IPersistStream> persist;
    if (FAILED(filter->QueryInterface(IID_IPersistStream, persist.putVoid())) || !persist)
        zk::fuzz::fail("a filter without IPersistStream");
    ComPtr<zk::MemoryStream> in(
        new zk::MemoryStream(std::vector<uint8_t>(input.rest(), input.rest() + input.restSize())));
    if (FAILED(persist->Load(in.get()))) return 0;
    ULARGE_INTEGER most{};
    // Asked before saving, because a caller sizes its storage from this answer and the record must
    // then fit.
    if (FAILED(persist->GetSizeMax(&most))) zk::fuzz::fail("no size for a loaded filter");
    const std::vector<uint8_t> first = saved(*persist);
    if (first.size() > most.QuadPart) zk::fuzz::fail("a record longer than GetSizeMax");
    // The record goes back into the same filter object, and saving again must give identical
    // bytes.
    ComPtr<zk::MemoryStream> again(new zk::MemoryStream(first));
    if (FAILED(persist->Load(again.get()))) zk::fuzz::fail("a saved record does not load");
    if (saved(*persist) != first) zk::fuzz::fail("a saved record loads differently");
    return 0;
}
