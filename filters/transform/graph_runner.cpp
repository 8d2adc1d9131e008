/*
 * Connects a frame source, the added filters and a frame sink in one line and hands frames between
 * the caller's thread and the streaming thread. push leaves a pointer in pending_ and waits; the
 * source calls produce, which copies that frame into its sample and clears pending_; the sink
 * calls consume, which passes the result to the output callback. mutex_ guards pending_, ending_
 * and stopping_, and changed_ wakes the side that waits. The frame size and the filters come
 * first, then start, the pushes, and finish or stop.
 */
#include "filters/transform/graph_runner.h"

#include <string>

#include "filters/transform/effect_filter.h"

namespace zk {
namespace {

// How often a waiting push or finish looks for an abort reported by the graph.
constexpr auto kAbortPoll = std::chrono::milliseconds(5);

}  // namespace

GraphRunner::GraphRunner()
    : graph_(CFilterGraph::Create()), source_(CFrameSource::Create()), sink_(CFrameSink::Create()) {
    source_->SetProducer([this](BYTE* data, LONG size, int64_t) { return produce(data, size); });
    sink_->SetConsumer([this](const BYTE* data, LONG length, const AM_SAMPLE2_PROPERTIES&) {
        return consume(data, length);
    });
}

GraphRunner::~GraphRunner() {
    // The callbacks given to source and sink capture this, so the graph is stopped while the
    // members they use still exist.
    stop();
}

HRESULT GraphRunner::setFrameSize(int32_t width, int32_t height) {
    if (started_) return VFW_E_NOT_STOPPED;
    LayoutResult layout = makeFrameLayout(width, height, 24);
    if (!layout.layout || layout.layout->bytes > INT32_MAX) return E_INVALIDARG;
    layout_ = *layout.layout;
    return S_OK;
}

HRESULT GraphRunner::addEffect(const FilterClass& filterClass, ComPtr<IBaseFilter>* filter) {
    HRESULT hr = S_OK;
    ComPtr<IBaseFilter> created = EffectFilter::Create(filterClass, &hr);
    if (!created) return FAILED(hr) ? hr : E_FAIL;
    hr = addFilter(created.get());
    if (SUCCEEDED(hr) && filter) *filter = created;
    return hr;
}

HRESULT GraphRunner::addFilter(IBaseFilter* filter) {
    if (!filter) return E_POINTER;
    if (started_) return VFW_E_NOT_STOPPED;
    filters_.emplace_back(filter);
    return S_OK;
}

HRESULT GraphRunner::start() {
    if (started_) return S_OK;
    if (used_) return VFW_E_WRONG_STATE;
    if (!layout_) return VFW_E_SIZENOTSET;
    // Set before anything can fail: after a failed start, a second call gets VFW_E_WRONG_STATE
    // instead of adding the same filters again.
    used_ = true;
    source_->SetMediaType(makeVideoType(layout_->width, layout_->height, 24));
    source_->SetFrameDuration(frameDuration_);

    // Every filter gets a name of its own in the graph.
    HRESULT hr = graph_->AddFilter(source_.get(), u"Source");
    for (size_t i = 0; SUCCEEDED(hr) && i < filters_.size(); ++i) {
        const std::u16string name = u"Filter " + toWide(std::to_string(i + 1));
        hr = graph_->AddFilter(filters_[i].get(), name.c_str());
    }
    if (SUCCEEDED(hr)) hr = graph_->AddFilter(sink_.get(), u"Sink");

    IBaseFilter* upstream = source_.get();
    std::vector<IBaseFilter*> chain;
    for (auto& f : filters_) chain.push_back(f.get());
    chain.push_back(sink_.get());
    // With two filters this makes three connections: source to first, first to second, second to
    // sink. With none, the source meets the sink directly.
    for (IBaseFilter* next : chain) {
        if (FAILED(hr)) break;
        ComPtr<IPin> out = findPinByDirection(upstream, PINDIR_OUTPUT);
        ComPtr<IPin> in = findPinByDirection(next, PINDIR_INPUT);
        hr = out && in ? graph_->ConnectDirect(out.get(), in.get(), nullptr) : VFW_E_NOT_FOUND;
        upstream = next;
    }
    if (SUCCEEDED(hr)) {
        graph_->ClearEvents();
        {
            std::lock_guard lock(mutex_);
            ending_ = stopping_ = false;
            pending_ = nullptr;
            framesOut_ = 0;
        }
        hr = graph_->Run();
    }
    started_ = SUCCEEDED(hr);
    return hr;
}

HRESULT GraphRunner::produce(BYTE* data, LONG size) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return pending_ || ending_ || stopping_; });
    // A waiting frame wins over ending_ and stopping_, so S_FALSE is answered only when pending_
    // is empty.
    if (!pending_) return S_FALSE;  // the end of the stream
    FrameView target = viewPacked(data, *layout_);
    if (static_cast<size_t>(size) < layout_->bytes) return VFW_E_BUFFER_OVERFLOW;
    copyFrame(*pending_, target);
    pending_ = nullptr;
    changed_.notify_all();
    return S_OK;
}

HRESULT GraphRunner::consume(const BYTE* data, LONG length) {
    if (static_cast<size_t>(length) < layout_->bytes) return VFW_E_BUFFER_OVERFLOW;
    // The index is the count before this frame: the first call gets 0, and framesOut() read inside
    // it still answers 0.
    if (output_) output_(viewPacked(data, *layout_), framesOut_.load());
    ++framesOut_;
    return S_OK;
}

std::optional<HRESULT> GraphRunner::abortCode() const {
    if (const auto e = graph_->FirstErrorAbort()) return static_cast<HRESULT>(e->param1);
    return std::nullopt;
}

HRESULT GraphRunner::push(ConstFrameView frame) {
    if (!started_) return VFW_E_WRONG_STATE;
    if (frame.width != layout_->width || frame.height != layout_->height ||
        frame.bytesPerPixel != 3)
        return E_INVALIDARG;
    std::unique_lock lock(mutex_);
    if (ending_ || stopping_) return VFW_E_WRONG_STATE;
    // The address of the parameter is enough, because push does not return while pending_ points
    // at it.
    pending_ = &frame;
    changed_.notify_all();
    // Wait until the streaming thread has copied the frame, or the graph failed.
    while (pending_) {
        if (const auto code = abortCode()) {
            pending_ = nullptr;
            return *code;
        }
        // Releases mutex_ so that produce can take it; the time limit is needed because an abort
        // in the graph does not signal changed_.
        changed_.wait_for(lock, kAbortPoll);
    }
    return S_OK;
}

HRESULT GraphRunner::finish(std::chrono::milliseconds timeout) {
    if (!started_) return VFW_E_WRONG_STATE;
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
        changed_.notify_all();
    }
    const auto done = graph_->WaitForCompletion(timeout);
    // Runs after a timeout too. The abort code is then tested before the timeout, so a failed
    // render answers its own code even if completion never came.
    stop();
    if (const auto code = abortCode()) return *code;
    if (!done) return VFW_E_TIMEOUT;
    return done->code == EC_COMPLETE ? S_OK : E_ABORT;
}

HRESULT GraphRunner::stop() {
    if (!started_) return S_OK;
    {
        // produce may be asleep in its wait, so it is woken before graph_->Stop(); the lock is
        // released by then, or produce could not return.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        changed_.notify_all();
    }
    started_ = false;
    return graph_->Stop();
}

}  // namespace zk
