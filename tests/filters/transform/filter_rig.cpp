/*
 * Builds the source, effect filter and sink that the tests push frames through, and records what
 * comes out. The constructor gives the sink the recording allocator and a consumer that stores
 * each frame it is handed; connect() is a separate step, so a test can also question an
 * unconnected pin. Samples go in through input(), and a mutex guards the record because frames can
 * arrive on a different thread from the one reading it.
 */
#include "tests/filters/transform/filter_rig.h"

#include <stdexcept>

namespace zk::test {

CMediaType rgb24Type(LONG width, LONG height) {
    return makeVideoType(width, height, 24);
}

const FilterClass& mazeEntry() {
    const FilterClass* entry = findFilter("maze");
    if (!entry) throw std::logic_error("no maze in the catalog");
    return *entry;
}

FilterRig::FilterRig(const FilterClass& entry, const CMediaType& mediaType)
    : allocator(new RecordingAllocator()), type(mediaType) {
    HRESULT hr = S_OK;
    filterRef_ = EffectFilter::Create(entry, &hr);
    if (!filterRef_) throw std::runtime_error("filter not created");
    filter_ = static_cast<EffectFilter*>(filterRef_.get());
    source->SetMediaType(type);
    sink->SetAllocator(allocator.get());
    sink->SetConsumer([this](const BYTE* data, LONG length, const AM_SAMPLE2_PROPERTIES& props) {
        std::lock_guard lock(mutex_);
        // The pointer serves only to tell buffers apart; the bytes are copied because a buffer may
        // be reused after this call. Storing comes before the answer, so a refused frame is
        // recorded too.
        received_.push_back({data, std::vector<uint8_t>(data, data + length), props});
        return sinkAnswer.load();
    });
}

FilterRig::~FilterRig() {
    // The consumer captures `this`, and mutex_ and received_, declared last, are destroyed before
    // the sink, so the flow has to end first.
    graph->Stop();
}

// The first failing step skips the rest and its code is returned. The filters join the graph
// before their pins are connected, and the null type leaves the format to the pins.
HRESULT FilterRig::connect() {
    HRESULT hr = graph->AddFilter(source.get(), u"Source");
    if (SUCCEEDED(hr)) hr = graph->AddFilter(filterRef_.get(), u"Effect");
    if (SUCCEEDED(hr)) hr = graph->AddFilter(sink.get(), u"Sink");
    if (SUCCEEDED(hr))
        hr = graph->ConnectDirect(findPinByDirection(source.get(), PINDIR_OUTPUT).get(),
                                  filterPin(PINDIR_INPUT).get(), nullptr);
    if (SUCCEEDED(hr))
        hr = graph->ConnectDirect(filterPin(PINDIR_OUTPUT).get(),
                                  findPinByDirection(sink.get(), PINDIR_INPUT).get(), nullptr);
    return hr;
}

ComPtr<IPin> FilterRig::filterPin(PIN_DIRECTION dir) {
    return findPinByDirection(filterRef_.get(), dir);
}

ComPtr<IMemInputPin> FilterRig::input() {
    ComPtr<IMemInputPin> pin;
    filterPin(PINDIR_INPUT)->QueryInterface(IID_IMemInputPin, pin.putVoid());
    return pin;
}

ComPtr<CountingSample> FilterRig::makeSample(uint8_t fill) const {
    const auto vih = videoInfoOf(type);
    auto* sample = new CountingSample(static_cast<LONG>(vih->bmiHeader.biSizeImage));
    ComPtr<CountingSample> held(sample);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::fill(data, data + sample->GetSize(), fill);
    // A new sample claims a full frame; tests that want a shorter payload cut it afterwards.
    sample->SetActualDataLength(sample->GetSize());
    return held;
}

std::vector<ReceivedFrame> FilterRig::received() {
    std::lock_guard lock(mutex_);
    return received_;
}

}  // namespace zk::test
