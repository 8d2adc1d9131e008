/*
 * Runs host frames through a chain of filters held in one DirectShow graph: a source, the added
 * filters in order, and a sink. connect fixes the frame type and links the pins; process then
 * starts the graph when needed, delivers one frame from the source and expects the sink's consumer
 * to have filled the output before Deliver returns. The output allocator and the consumer share
 * the target of the current frame, which lets the last filter write straight into a suitable host
 * buffer. Stopping ends the run, and the next frame starts a new one from index 0. Failures are
 * thrown as HostFailure with their HRESULT, and an unknown effect name as UsageError.
 */
#include "hosts/common/host_graph.h"

#include <array>

#include "core/frame_slices.h"
#include "hosts/common/filter_factory.h"
#include "hosts/common/graph_file.h"
#include "hosts/common/host_buffer_allocator.h"
#include "hosts/common/host_source.h"
#include "hosts/common/pack_filter.h"
#include "module/catalog.h"
#include "platform/dshow/filter_graph.h"
#include "platform/dshow/frame_sink.h"

namespace zk::host {
namespace {

std::string sizeText(int32_t width, int32_t height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

CMediaType frameType(const FrameLayout& layout, RowOrder order) {
    // A top-down bitmap has a negative height.
    const LONG height = order == RowOrder::TopDown ? -layout.height : layout.height;
    // 24-bit frames hold their colours directly and need no palette. A top-down 640x480 frame gets
    // here with a height of -480.
    if (layout.bitsPerPixel == 24) return makeVideoType(layout.width, height, 24);
    // Grey frames carry a palette of 256 evenly spaced greys.
    std::array<RGBQUAD, 256> grey{};
    for (size_t i = 0; i < grey.size(); ++i) {
        const auto level = static_cast<BYTE>(i * 255 / grey.size());
        grey[i] = {level, level, level, 0};
    }
    return makeVideoType(layout.width, height, 8, grey.data(), static_cast<DWORD>(grey.size()));
}

// Owns the graph and all its filters. `connected_` and `streaming_` track the state: streaming
// needs a connected chain, so disconnect stops first.
class ChainGraph final : public HostGraph {
  public:
    explicit ChainGraph(HostOptions options)
        : options_(options),
          graph_(CFilterGraph::Create()),
          source_(HostSource::Create()),
          sink_(CFrameSink::Create()),
          output_(HostBufferAllocator::Create()) {
        // Makes the last link use the host's allocator, which is how process can offer the
        // caller's buffer for the output sample.
        sink_->SetAllocator(output_.get());
        // The consumer keeps a plain `this`, so the object must stay at one address; create hands
        // it out behind a unique_ptr.
        sink_->SetConsumer([this](const BYTE* data, LONG length, const AM_SAMPLE2_PROPERTIES&) {
            return received(data, length);
        });
        HRESULT hr = graph_->AddFilter(source_.get(), u"Source");
        if (SUCCEEDED(hr)) hr = graph_->AddFilter(sink_.get(), u"Sink");
        if (FAILED(hr)) throw HostFailure("cannot build the filter graph: " + hresultHex(hr), hr);
    }

    ~ChainGraph() override {
        // The order matters: the graph stops before its pins are disconnected, and the filters
        // leave the graph only once nothing links them.
        if (streaming_) graph_->Stop();
        disconnectAll();
        for (const auto& f : filters_) graph_->RemoveFilter(f->filter());
    }

    HostFilter& add(const CLSID& classId) override {
        HRESULT hr = S_OK;
        ComPtr<IBaseFilter> filter = createFilter(classId, &hr);
        if (!filter)
            throw HostFailure(
                "cannot create the filter " + com::guidToString(classId) + ": " +
                    hresultHex(FAILED(hr) ? hr : E_FAIL) +
                    (createFailureDetail().empty() ? "" : " (" + createFailureDetail() + ")"),
                FAILED(hr) ? hr : E_FAIL);
        return add(std::move(filter));
    }

    HostFilter& add(std::string_view name) override {
        const catalog::Filter* filterClass = catalog::find(name);
        if (!filterClass) throw UsageError("unknown effect " + std::string(name));
        return add(filterClass->ids.filter);
    }

    // Both other overloads and addGraphFile end here, so each filter gets the same host options. A
    // connected chain is taken apart, extended at its end and connected again for the same frame
    // type.
    HostFilter& add(ComPtr<IBaseFilter> filter) override {
        auto made = std::make_unique<PackFilter>(std::move(filter));
        PackFilter& f = *made;
        const std::string name(f.name());
        HRESULT hr = f.options().SetCommitOnDestroy(options_.commitOnDestroy);
        if (SUCCEEDED(hr)) hr = f.options().SetSharedThreads(options_.sharedThreads);
        if (SUCCEEDED(hr)) hr = f.options().SetThreadCount(options_.threads);
        if (FAILED(hr))
            throw HostFailure(name + ": the host options were refused (" + hresultHex(hr) + ")",
                              hr);
        // Numbered from the current count, so the third filter is named "Filter 3" in the graph.
        const std::u16string graphName = u"Filter " + toWide(std::to_string(filters_.size() + 1));
        const bool wasConnected = connected_;
        // disconnect clears connected_, hence the copy above. It also stops a run in progress, so
        // the next frame starts again at index 0.
        if (wasConnected) disconnect();
        hr = graph_->AddFilter(f.filter(), graphName.c_str());
        if (FAILED(hr))
            throw HostFailure("cannot add the " + name + " filter to the graph: " + hresultHex(hr),
                              hr);
        filters_.push_back(std::move(made));
        // An unconnected chain stays so; the later connect call links all filters at once.
        if (wasConnected) connectChain();
        return f;
    }

    std::vector<HostFilter*> filters() const override {
        std::vector<HostFilter*> out;
        for (const auto& f : filters_) out.push_back(f.get());
        return out;
    }

    void addGraphFile(const std::string& path) override {
        // The file is loaded in full before the first add, so a refused file leaves the chain as
        // it was. The loaded filters go after those already present.
        LoadedGraph loaded = loadGraphFile(path, &createFilter, options_.commitOnDestroy);
        if (!loaded) throw HostFailure(loaded.error, loaded.result);
        for (ComPtr<IBaseFilter>& filter : loaded.filters) add(std::move(filter));
    }

    void saveGraphFile(const std::string& path) const override {
        std::vector<ComPtr<IBaseFilter>> chain;
        for (const auto& f : filters_) chain.emplace_back(f->filter());
        std::string error;
        // The zk:: is needed: inside the class the plain name finds this member instead of the
        // free function.
        const HRESULT hr = zk::saveGraphFile(path, chain, error);
        if (FAILED(hr)) throw HostFailure(error, hr);
    }

    std::string graphFileContent(const std::string& path) const override {
        std::vector<ComPtr<IBaseFilter>> chain;
        for (const auto& f : filters_) chain.emplace_back(f->filter());
        std::string content, error;
        const HRESULT hr = zk::encodeGraphFile(path, chain, content, error);
        if (FAILED(hr)) throw HostFailure(error, hr);
        return content;
    }

    // Calling it before each frame is cheap: the same size, depth and row order return at once,
    // without disturbing a run.
    void connect(int32_t width, int32_t height, PixelFormat format, RowOrder order) override {
        const int bits = format == PixelFormat::Bgr24 ? 24 : 8;
        if (connected_ && layout_.width == width && layout_.height == height &&
            layout_.bitsPerPixel == bits && order_ == order)
            return;
        const LayoutResult layout = makeFrameLayout(width, height, bits);
        // Buffer lengths travel through the graph as LONG, so a frame must fit in 31 bits. The
        // test precedes disconnect, so a refused size leaves the old connection working.
        if (!layout.layout || layout.layout->bytes > INT32_MAX)
            throw HostFailure(
                "the filter graph cannot take a " + sizeText(width, height) + " frame",
                E_INVALIDARG);
        disconnect();
        layout_ = *layout.layout;
        order_ = order;
        // The source needs the new type before connectChain, since the first link is made from its
        // output pin.
        source_->SetMediaType(frameType(layout_, order_), layout_, order_);
        connectChain();
    }

    void process(ConstFrameView in, FrameView out) override {
        if (!connected_) throw HostFailure("the chain is not connected", VFW_E_NOT_CONNECTED);
        // Input and output get the same test, because the chain is connected for a single frame
        // size and depth on both ends.
        for (const ConstFrameView& v : {in, ConstFrameView(out)})
            if (!v.base || v.width != layout_.width || v.height != layout_.height ||
                v.bytesPerPixel * 8 != layout_.bitsPerPixel)
                throw HostFailure("a " + sizeText(v.width, v.height) +
                                      " frame given to a chain connected for " +
                                      sizeText(layout_.width, layout_.height),
                                  E_INVALIDARG);
        if (!streaming_) startStreaming();
        const bool packed = isPacked(out, layout_, order_);
        // Must be set before Deliver, as the allocator wraps the target in the next sample it
        // gives out. Null makes it use its own buffer, and received then copies the frame.
        output_->setTarget(packed ? out.memoryStart() : nullptr);
        target_ = &out;
        SliceExecutor& slices = copySlices(in, out);
        targetSlices_ = &slices;
        // Reset for each frame, so that a frame written earlier cannot hide one that never
        // arrived.
        targetWritten_ = false;
        const HRESULT hr = source_->Deliver(in, frameIndex_++, slices);
        // The caller's buffer is only lent for this call, so neither the allocator nor the
        // consumer may keep a pointer to it.
        output_->setTarget(nullptr);
        target_ = nullptr;
        HRESULT failure = FAILED(hr) ? hr : S_OK;
        // An abort event takes precedence over Deliver's result, as it carries the code of the
        // filter that failed.
        if (const auto abort = graph_->FirstErrorAbort())
            failure = static_cast<HRESULT>(abort->param1);
        // A delivery that succeeds without reaching the sink still counts as failed. S_OK becomes
        // E_UNEXPECTED, while another success code such as S_FALSE is reported as it is.
        if (failure == S_OK && !targetWritten_) failure = hr == S_OK ? E_UNEXPECTED : hr;
        if (failure != S_OK) {
            // Ends the run before throwing, so a later process call starts afresh with cleared
            // events.
            stop();
            throw HostFailure(
                "the filter graph aborted the render: a filter failed with " + hresultHex(failure),
                failure);
        }
    }

    void stop() override {
        if (!streaming_) return;
        // Does nothing when no run is active, so disconnect can call it at any time.
        streaming_ = false;
        graph_->Stop();
    }

  private:
    // Where the copies of host buffers not laid out as the pins carry frames
    // run: a pool of the filters' thread count, made on the first such frame
    // (hosts that hand over packed buffers never need it).
    SliceExecutor& copySlices(ConstFrameView in, ConstFrameView out) {
        // One thread gains nothing from a pool, and when both frames are packed there is no copy
        // to share out.
        if (options_.threads == 1 ||
            (isPacked(in, layout_, order_) && isPacked(out, layout_, order_)))
            return serialExecutor();
        if (copyPool_) return *copyPool_;
        try {
            copyPool_ = makeThreadPoolExecutor(options_.threads);
        } catch (const std::exception&) {
            // copyPool_ stays null here, so the next frame that needs a copy tries again.
            return serialExecutor();  // no threads to be had: the copy runs here
        }
        return *copyPool_;
    }

    // The sink's consumer: the output sample wraps the host's buffer, or its
    // frame is copied there.
    HRESULT received(const BYTE* data, LONG length) {
        // Refuses a frame that arrives outside process, when no target is set, and one too short
        // to fill the picture.
        if (!target_ || static_cast<size_t>(length) < layout_.bytes) return VFW_E_BUFFER_OVERFLOW;
        // Equal pointers mean the last filter already wrote into the host's buffer, so the copy is
        // skipped.
        if (data != target_->memoryStart())
            copyFrameSliced(viewPacked(data, layout_, order_), *target_, *targetSlices_);
        targetWritten_ = true;
        return S_OK;
    }

    // Runs at the first frame after a connect or stop. Every filter gets the seed again, so each
    // run begins with the same generator seed and frame index.
    void startStreaming() {
        for (const auto& f : filters_) f->options().SetGeneratorSeed(options_.seed);
        // An abort event left from an earlier run would otherwise make the first process call of
        // this one fail.
        graph_->ClearEvents();
        frameIndex_ = 0;
        const HRESULT hr = graph_->Run();
        if (FAILED(hr)) {
            graph_->Stop();
            throw HostFailure("the filter graph did not start: " + hresultHex(hr), hr);
        }
        streaming_ = true;
    }

    // Connects source → filters → sink for the current frame type.
    void connectChain() {
        std::vector<IBaseFilter*> chain{source_.get()};
        for (const auto& f : filters_) chain.push_back(f->filter());
        chain.push_back(sink_.get());
        // Link i joins chain[i - 1] to chain[i]. With two filters the chain has four members:
        // links 1 and 2 lead into filters_[0] and filters_[1], and link 3 into the sink. With no
        // filters, link 1 joins source and sink directly.
        for (size_t i = 1; i < chain.size(); ++i) {
            ComPtr<IPin> out = findPinByDirection(chain[i - 1], PINDIR_OUTPUT);
            ComPtr<IPin> in = findPinByDirection(chain[i], PINDIR_INPUT);
            const HRESULT hr =
                out && in ? graph_->ConnectDirect(out.get(), in.get(), nullptr) : VFW_E_NOT_FOUND;
            if (FAILED(hr)) {
                // Undoes the links made so far, so a failure leaves no half-connected chain.
                disconnectAll();
                const std::string frame = sizeText(layout_.width, layout_.height);
                // Only a link that leads into a filter can name an effect; the last one leads into
                // the sink.
                if (i < chain.size() - 1)
                    throw HostFailure("effect " + std::string(filters_[i - 1]->name()) +
                                          " does not take a " + frame + " frame (" +
                                          hresultHex(hr) + ")",
                                      hr);
                throw HostFailure(
                    "the filter graph cannot take a " + frame + " frame: " + hresultHex(hr), hr);
            }
        }
        connected_ = true;
    }

    void disconnect() {
        stop();
        disconnectAll();
    }

    // Also works on a partly connected chain, since outputs without a peer are skipped. The sink
    // is not listed because its input is reached as the peer of the last output.
    void disconnectAll() {
        std::vector<IBaseFilter*> chain{source_.get()};
        for (const auto& f : filters_) chain.push_back(f->filter());
        for (IBaseFilter* filter : chain)
            if (ComPtr<IPin> out = findPinByDirection(filter, PINDIR_OUTPUT)) {
                ComPtr<IPin> peer;
                if (SUCCEEDED(out->ConnectedTo(peer.put())) && peer) {
                    // Each pin is disconnected by its own call, so both ends of the link need one.
                    graph_->Disconnect(out.get());
                    graph_->Disconnect(peer.get());
                }
            }
        connected_ = false;
    }

    HostOptions options_;
    ComPtr<CFilterGraph> graph_;
    ComPtr<HostSource> source_;
    ComPtr<CFrameSink> sink_;
    ComPtr<HostBufferAllocator> output_;
    std::vector<std::unique_ptr<PackFilter>> filters_;
    FrameLayout layout_;
    RowOrder order_ = RowOrder::BottomUp;
    bool connected_ = false;
    bool streaming_ = false;
    // Index of the next frame within the current run.
    int64_t frameIndex_ = 0;
    // Points at process's own parameter, so it is valid only while Deliver runs and null
    // otherwise.
    FrameView* target_ = nullptr;
    SliceExecutor* targetSlices_ = &serialExecutor();
    bool targetWritten_ = false;
    std::unique_ptr<SliceExecutor> copyPool_;
};

}  // namespace

std::unique_ptr<HostGraph> HostGraph::create(HostOptions options) {
    return std::make_unique<ChainGraph>(options);
}

}  // namespace zk::host
