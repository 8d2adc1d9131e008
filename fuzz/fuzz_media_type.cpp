// Media types and format blocks offered to a filter's input pin: any type is
// accepted or refused without reading outside its format block.
#include <cstdint>
#include <cstring>

#include "fuzz/fuzz_filters.h"
#include "fuzz/fuzz_support.h"
#include "platform/dshow/media_type.h"

namespace {

GUID pick(uint8_t choice, std::initializer_list<GUID> known, zk::fuzz::Input& input) {
    if (choice < known.size()) return *(known.begin() + choice);
    return input.take<GUID>();  // any other identifier
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zk::fuzz::Input input(data, size);
    ComPtr<IBaseFilter> filter = zk::fuzz::makeFilter(input.take<uint8_t>());
    CMediaType type;
    type.SetType(pick(input.take<uint8_t>() % 3, {MEDIATYPE_Video, MEDIATYPE_Audio}, input));
    type.SetSubtype(pick(
        input.take<uint8_t>() % 5,
        {MEDIASUBTYPE_RGB24, MEDIASUBTYPE_RGB8, MEDIASUBTYPE_RGB565, MEDIASUBTYPE_RGB555}, input));
    type.SetFormatType(
        pick(input.take<uint8_t>() % 3, {FORMAT_VideoInfo, FORMAT_VideoInfo2}, input));
    // The format block is exactly the rest of the input, so that the sanitizer
    // sees any read past its end.
    if (!input.empty() && !type.SetFormat(input.rest(), static_cast<ULONG>(input.restSize())))
        zk::fuzz::fail("no memory for a format block");

    auto* effect = static_cast<zk::EffectFilter*>(filter.get());
    const HRESULT checked = effect->CheckInputType(&type);
    ComPtr<IPin> in;
    if (FAILED(filter->FindPin(u"In", in.put())) || !in) zk::fuzz::fail("no input pin");
    const HRESULT accepted = in->QueryAccept(&type);
    if ((checked == S_OK) != (accepted == S_OK))
        zk::fuzz::fail("the pin and the filter disagree about a type");
    return 0;
}
