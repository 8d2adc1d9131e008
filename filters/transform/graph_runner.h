#pragma once
// A whole render for a host: a graph of a frame source, one or more effect
// filters in order and a frame sink. The host sets the frame size, adds the
// filters, starts the graph, pushes 24-bit frames (any view, top-down ones
// included) and receives every output frame as a bottom-up view; a failure in
// the graph (EC_ERRORABORT) ends the render with its code. One render per runner.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "core/frame.h"
#include "filters/automation/filter_class.h"
#include "platform/dshow/filter_graph.h"
#include "platform/dshow/frame_sink.h"
#include "platform/dshow/frame_source.h"

namespace zk {

class GraphRunner {
  public:
    // One output frame, valid during the call, with its position in the stream.
    using FrameCallback = std::function<void(ConstFrameView frame, int64_t index)>;

    GraphRunner();
    ~GraphRunner();
    GraphRunner(const GraphRunner&) = delete;
    GraphRunner& operator=(const GraphRunner&) = delete;

    // Frames of width × height, 24 bits; before start().
    HRESULT setFrameSize(int32_t width, int32_t height);
    // Appends a new filter of a filter class and answers it (for its automation
    // interfaces); before start().
    HRESULT addEffect(const FilterClass& filterClass, ComPtr<IBaseFilter>* filter = nullptr);
    // Appends any transform filter with one input and one output pin.
    HRESULT addFilter(IBaseFilter* filter);
    void setOutput(FrameCallback callback) { output_ = std::move(callback); }
    // Time stamps of frame n: n × duration (100 ns units).
    void setFrameDuration(REFERENCE_TIME duration) { frameDuration_ = duration; }

    // Connects source → filters → sink and runs the graph.
    HRESULT start();
    // Hands one frame to the source's streaming thread; returns once it has been
    // copied into a sample. After a failure in the graph, answers its code.
    HRESULT push(ConstFrameView frame);
    // Ends the stream, waits until the sink has received everything and stops.
    // Answers S_OK or the code of the failure that aborted the render.
    HRESULT finish(std::chrono::milliseconds timeout = std::chrono::minutes(10));
    // Stops at once (frames not yet delivered are dropped).
    HRESULT stop();

    // The code of the first EC_ERRORABORT the graph received, if any.
    std::optional<HRESULT> abortCode() const;
    int64_t framesOut() const { return framesOut_.load(); }
    CFilterGraph* graph() const { return graph_.get(); }
    const std::vector<ComPtr<IBaseFilter>>& filters() const { return filters_; }

  private:
    HRESULT produce(BYTE* data, LONG size);
    HRESULT consume(const BYTE* data, LONG length);

    ComPtr<CFilterGraph> graph_;
    ComPtr<CFrameSource> source_;
    ComPtr<CFrameSink> sink_;
    std::vector<ComPtr<IBaseFilter>> filters_;
    FrameCallback output_;
    std::optional<FrameLayout> layout_;
    REFERENCE_TIME frameDuration_ = 400000;
    bool started_ = false;
    bool used_ = false;  // a runner renders once

    // The hand-over of one pushed frame to the source's streaming thread.
    std::mutex mutex_;
    std::condition_variable changed_;
    const ConstFrameView* pending_ = nullptr;
    bool ending_ = false;
    bool stopping_ = false;
    std::atomic<int64_t> framesOut_{0};
};

}  // namespace zk
