#pragma once
// A small graph around one effect filter for tests: a frame source (whose
// thread stays idle unless the graph runs), the filter, and a frame sink with an
// allocator that records what it is asked for and can hand out a sample of the
// test's choosing. Tests feed the filter's input pin directly.

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "filters/transform/effect_filter.h"
#include "module/class_table.h"
#include "platform/dshow/allocator.h"
#include "platform/dshow/filter_graph.h"
#include "platform/dshow/frame_sink.h"
#include "platform/dshow/frame_source.h"

namespace zk::test {

// A standalone sample that counts the references taken and dropped; the test
// keeps one reference.
class CountingSample : public CMediaSample {
  public:
    using CMediaSample::CMediaSample;
    ULONG AddRef() override {
        ++references;
        return CMediaSample::AddRef();
    }
    ULONG Release() override {
        --references;
        return CMediaSample::Release();
    }
    // References held now (the test's included).
    std::atomic<int> references{0};
};

class RecordingAllocator : public CUnknown, public IMemAllocator {
  public:
    RecordingAllocator() : CUnknown("recording allocator") {}
    ZK_DECLARE_IUNKNOWN
    HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IMemAllocator) return GetInterface(static_cast<IMemAllocator*>(this), ppv);
        return CUnknown::NonDelegatingQueryInterface(riid, ppv);
    }
    HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) override {
        requests.push_back(*request);
        return inner->SetProperties(request, actual);
    }
    HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) override {
        return inner->GetProperties(props);
    }
    HRESULT Commit() override { return inner->Commit(); }
    HRESULT Decommit() override { return inner->Decommit(); }
    HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                      DWORD flags) override {
        ++getBufferCalls;
        lastFlags = flags;
        if (IMediaSample* s = substitute.exchange(nullptr)) {
            s->AddRef();
            *sample = s;
            return S_OK;
        }
        return inner->GetBuffer(sample, start, stop, flags);
    }
    HRESULT ReleaseBuffer(IMediaSample* sample) override { return inner->ReleaseBuffer(sample); }

    ComPtr<IMemAllocator> inner = CMemAllocator::Create();
    std::vector<ALLOCATOR_PROPERTIES> requests;
    std::atomic<int> getBufferCalls{0};
    std::atomic<DWORD> lastFlags{0};
    // Handed out (with an added reference) by the next GetBuffer instead of a pool sample.
    std::atomic<IMediaSample*> substitute{nullptr};
};

struct ReceivedFrame {
    const BYTE* data;
    std::vector<uint8_t> bytes;
    AM_SAMPLE2_PROPERTIES props;
};

class FilterRig {
  public:
    explicit FilterRig(const FilterClass& entry, const CMediaType& type);
    ~FilterRig();

    // Adds the three filters and connects source → filter → sink.
    HRESULT connect();
    EffectFilter& filter() { return *filter_; }
    IBaseFilter* filterInterface() { return filterRef_.get(); }
    ComPtr<IPin> filterPin(PIN_DIRECTION dir);
    // The filter's input pin as a sample receiver.
    ComPtr<IMemInputPin> input();
    // A sample of the input type's frame size, holding `fill` in every byte.
    ComPtr<CountingSample> makeSample(uint8_t fill = 0x5A) const;
    std::vector<ReceivedFrame> received();

    ComPtr<CFilterGraph> graph = CFilterGraph::Create();
    ComPtr<CFrameSource> source = CFrameSource::Create();
    ComPtr<CFrameSink> sink = CFrameSink::Create();
    ComPtr<RecordingAllocator> allocator;
    std::atomic<HRESULT> sinkAnswer{S_OK};
    CMediaType type;

  private:
    ComPtr<IBaseFilter> filterRef_;
    EffectFilter* filter_ = nullptr;
    std::mutex mutex_;
    std::vector<ReceivedFrame> received_;
};

// An RGB24 video type of the given size.
CMediaType rgb24Type(LONG width, LONG height);
// The Maze entry of the catalog.
const FilterClass& mazeEntry();

}  // namespace zk::test
