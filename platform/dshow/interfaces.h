#pragma once
// The runtime interfaces of the media-streaming layer: samples and allocators,
// pins, filters, the filter graph with its control, configuration and event
// sink, flow control and seeking. Every method answers an HRESULT.

#include <cstdint>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/unknown.h"
#include "platform/dshow/dshow_results.h"
#include "platform/dshow/media_type.h"
#include "platform/dshow/sync.h"
#include "platform/win/scalar_types.h"

using LONG_PTR = intptr_t;

inline constexpr IID IID_IPin = zk::com::guid("56A86891-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IEnumPins = zk::com::guid("56A86892-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IEnumMediaTypes = zk::com::guid("89C31040-846B-11CE-97D3-00AA0055595A");
inline constexpr IID IID_IBaseFilter = zk::com::guid("56A86895-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IMediaFilter = zk::com::guid("56A86899-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IMediaSample = zk::com::guid("56A8689A-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IMediaSample2 = zk::com::guid("36B73884-C2C8-11CF-8B46-00805F6CEF60");
inline constexpr IID IID_IMemAllocator = zk::com::guid("56A8689C-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IMemInputPin = zk::com::guid("56A8689D-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IFilterGraph = zk::com::guid("56A8689F-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IGraphBuilder = zk::com::guid("56A868A9-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IMediaEventSink = zk::com::guid("56A868A2-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IQualityControl = zk::com::guid("56A868A5-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IMediaControl = zk::com::guid("56A868B1-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IMediaPosition = zk::com::guid("56A868B2-0AD4-11CE-B03A-0020AF0BA770");
inline constexpr IID IID_IMediaSeeking = zk::com::guid("36B73880-C2C8-11CF-8B46-00805F6CEF60");
inline constexpr IID IID_IGraphConfig = zk::com::guid("03A1EB8E-32BF-4245-8502-114D08A9CB88");
inline constexpr IID IID_IPinFlowControl = zk::com::guid("C56E9858-DBF3-4F6B-8119-384AF2060DEB");
inline constexpr IID IID_IAMovieSetup = zk::com::guid("A3D8CEC0-7E5A-11CF-BBC5-00805F6CEF20");
inline constexpr IID IID_IAMVideoCompression =
    zk::com::guid("C6E13343-30AC-11D0-A18C-00A0C9118956");
inline constexpr CLSID CLSID_FilterGraph = zk::com::guid("E436EBB3-524F-11CE-9F53-0020AF0BA770");
inline constexpr CLSID CLSID_MemoryAllocator =
    zk::com::guid("1E651CC0-B199-11D0-8212-00C04FC32C45");

// Declared ahead because the info records and IPin refer to interfaces defined further down.
struct IBaseFilter;
struct IFilterGraph;
struct IPin;

enum PIN_DIRECTION { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
// IMediaControl::GetState reports the same numbers as a LONG, so the values must stay in step.
enum FILTER_STATE { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

// Both name limits count characters including the terminator, which leaves 127 for the text.
inline constexpr int MAX_PIN_NAME = 128;
inline constexpr int MAX_FILTER_NAME = 128;

struct PIN_INFO {
    IBaseFilter* pFilter;  // holds a reference the caller releases
    PIN_DIRECTION dir;
    OLECHAR achName[MAX_PIN_NAME];
};

struct FILTER_INFO {
    OLECHAR achName[MAX_FILTER_NAME];
    IFilterGraph* pGraph;  // holds a reference the caller releases
};

// cBuffers is the number of buffers and cbBuffer the bytes in each, not counting the cbPrefix
// bytes reserved in front; cbAlign is the alignment. As a request these are wishes, so read the
// actual values SetProperties answers.
struct ALLOCATOR_PROPERTIES {
    LONG cBuffers;
    LONG cbBuffer;
    LONG cbAlign;
    LONG cbPrefix;
};

// Sample flags.
inline constexpr DWORD AM_SAMPLE_SPLICEPOINT = 0x1;
inline constexpr DWORD AM_SAMPLE_PREROLL = 0x2;
inline constexpr DWORD AM_SAMPLE_DATADISCONTINUITY = 0x4;
inline constexpr DWORD AM_SAMPLE_TYPECHANGED = 0x8;
// Marks tStart as valid; tStop needs AM_SAMPLE_STOPVALID as well, so a sample with both times
// carries 0x110.
inline constexpr DWORD AM_SAMPLE_TIMEVALID = 0x10;
inline constexpr DWORD AM_SAMPLE_TIMEDISCONTINUITY = 0x40;
inline constexpr DWORD AM_SAMPLE_FLUSH_ON_PAUSE = 0x80;
inline constexpr DWORD AM_SAMPLE_STOPVALID = 0x100;
inline constexpr DWORD AM_SAMPLE_ENDOFSTREAM = 0x200;
// Stream identifiers.
inline constexpr DWORD AM_STREAM_MEDIA = 0;
inline constexpr DWORD AM_STREAM_CONTROL = 1;
// GetBuffer flags.
inline constexpr DWORD AM_GBF_PREVFRAMESKIPPED = 1;
inline constexpr DWORD AM_GBF_NOTASYNCPOINT = 2;
// Makes GetBuffer fail at once when no buffer is free, where it would otherwise wait.
inline constexpr DWORD AM_GBF_NOWAIT = 4;

// A sample's properties in one record, which may be passed in part. With 4-byte DWORD and LONG and
// 8-byte times, the stream id lies at offset 32, so the first 32 bytes hold the flags, length and
// times. With 8-byte pointers the media type is aligned from 36 up to 40. Reordering the fields
// shifts both byte counts derived below.
struct AM_SAMPLE2_PROPERTIES {
    DWORD cbData;  // bytes of this record that are meant
    DWORD dwTypeSpecificFlags;
    DWORD dwSampleFlags;
    // Bytes of valid data, as opposed to cbBuffer, the capacity of the buffer.
    LONG lActual;
    REFERENCE_TIME tStart;
    REFERENCE_TIME tStop;
    DWORD dwStreamId;
    AM_MEDIA_TYPE* pMediaType;
    BYTE* pbBuffer;
    LONG cbBuffer;
};
// The part of the record that carries the flags and times (cbData up to the stream id).
inline constexpr DWORD kSamplePropertiesTimesBytes = offsetof(AM_SAMPLE2_PROPERTIES, dwStreamId);
// The part that carries everything up to the media type.
inline constexpr DWORD kSamplePropertiesHeadBytes = offsetof(AM_SAMPLE2_PROPERTIES, pMediaType);

// One buffer with its timing and flags. The yes/no queries answer S_OK for yes and S_FALSE for no;
// both pass SUCCEEDED, so compare with S_OK.
struct IMediaSample : IUnknown {
    virtual HRESULT GetPointer(BYTE** buffer) = 0;
    // Answers the capacity directly, not an HRESULT; GetActualDataLength does the same for the
    // part that holds data.
    virtual LONG GetSize() = 0;
    virtual HRESULT GetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
    // The times are passed by address because null is meaningful: a null start clears the time
    // stamps.
    virtual HRESULT SetTime(REFERENCE_TIME* start, REFERENCE_TIME* stop) = 0;
    virtual HRESULT IsSyncPoint() = 0;
    virtual HRESULT SetSyncPoint(BOOL on) = 0;
    virtual HRESULT IsPreroll() = 0;
    virtual HRESULT SetPreroll(BOOL on) = 0;
    virtual LONG GetActualDataLength() = 0;
    virtual HRESULT SetActualDataLength(LONG length) = 0;
    // S_FALSE with a null type means the format has not changed since the previous sample. A type
    // that is returned is a copy the caller frees.
    virtual HRESULT GetMediaType(AM_MEDIA_TYPE** type) = 0;
    virtual HRESULT SetMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT IsDiscontinuity() = 0;
    virtual HRESULT SetDiscontinuity(BOOL on) = 0;
    // Media times are positions in the stream, such as frame numbers, and are independent of the
    // presentation times of GetTime.
    virtual HRESULT GetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
    virtual HRESULT SetMediaTime(LONGLONG* start, LONGLONG* end) = 0;
};

struct IMediaSample2 : IMediaSample {
    // `bytes` limits how much of AM_SAMPLE2_PROPERTIES is copied, so a caller can ask for the
    // leading fields alone, for example kSamplePropertiesHeadBytes.
    virtual HRESULT GetProperties(DWORD bytes, BYTE* properties) = 0;
    virtual HRESULT SetProperties(DWORD bytes, const BYTE* properties) = 0;
};

// Call order matters: set the properties while decommitted, then Commit, then GetBuffer. Decommit
// makes waiting and later GetBuffer calls fail, which is how a streaming thread blocked on a
// buffer is released.
struct IMemAllocator : IUnknown {
    virtual HRESULT SetProperties(ALLOCATOR_PROPERTIES* request, ALLOCATOR_PROPERTIES* actual) = 0;
    virtual HRESULT GetProperties(ALLOCATOR_PROPERTIES* props) = 0;
    virtual HRESULT Commit() = 0;
    virtual HRESULT Decommit() = 0;
    virtual HRESULT GetBuffer(IMediaSample** sample, REFERENCE_TIME* start, REFERENCE_TIME* stop,
                              DWORD flags) = 0;
    // Called by a sample when its last reference goes; users of a sample call Release on it
    // instead.
    virtual HRESULT ReleaseBuffer(IMediaSample* sample) = 0;
};

struct IEnumMediaTypes : IUnknown {
    // S_OK only when all `count` entries were filled; S_FALSE means fewer, with the number in
    // `fetched`. The caller frees each type returned.
    virtual HRESULT Next(ULONG count, AM_MEDIA_TYPE** types, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumMediaTypes** copy) = 0;
};

// One end of a connection. Connect is called on the output pin, which proposes types to its peer
// through ReceiveConnection; each side then holds the other until Disconnect is called on both.
struct IPin : IUnknown {
    virtual HRESULT Connect(IPin* receivePin, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT ReceiveConnection(IPin* connector, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT Disconnect() = 0;
    virtual HRESULT ConnectedTo(IPin** pin) = 0;
    // Fills the caller's structure, including a copy of the format block that the caller must
    // free.
    virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT QueryPinInfo(PIN_INFO* info) = 0;
    virtual HRESULT QueryDirection(PIN_DIRECTION* dir) = 0;
    virtual HRESULT QueryId(LPOLESTR* id) = 0;
    virtual HRESULT QueryAccept(const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT EnumMediaTypes(IEnumMediaTypes** types) = 0;
    virtual HRESULT EndOfStream() = 0;
    // Flushing comes in pairs: from BeginFlush the pin refuses samples and releases blocked calls,
    // and only EndFlush lets data in again.
    virtual HRESULT BeginFlush() = 0;
    virtual HRESULT EndFlush() = 0;
    // Sample times that follow are relative to `start`.
    virtual HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) = 0;
};

struct IEnumPins : IUnknown {
    virtual HRESULT Next(ULONG count, IPin** pins, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumPins** copy) = 0;
};

// The input side of sample transport. The output pin may ask for an allocator and its
// requirements, but it makes the choice and announces it with NotifyAllocator before the first
// Receive.
struct IMemInputPin : IUnknown {
    virtual HRESULT GetAllocator(IMemAllocator** allocator) = 0;
    virtual HRESULT NotifyAllocator(IMemAllocator* allocator, BOOL readOnly) = 0;
    virtual HRESULT GetAllocatorRequirements(ALLOCATOR_PROPERTIES* props) = 0;
    // S_OK asks for more, S_FALSE for no further samples, and a failure ends the stream;
    // CFrameSource::streamLoop acts on these three answers.
    virtual HRESULT Receive(IMediaSample* sample) = 0;
    // `processed` tells how many samples were accepted, which matters when the call stops partway.
    virtual HRESULT ReceiveMultiple(IMediaSample** samples, long count, long* processed) = 0;
    // S_OK means Receive may block, S_FALSE that it will not.
    virtual HRESULT ReceiveCanBlock() = 0;
};

struct IPersist : IUnknown {
    virtual HRESULT GetClassID(CLSID* clsid) = 0;
};

// No reference clock exists in this layer: a graph streams as fast as its source
// pushes, so the clock methods of the media filter are left out.
struct IMediaFilter : IPersist {
    virtual HRESULT Stop() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Run(REFERENCE_TIME start) = 0;
    // State changes may finish later than the call that asks for them, so this waits up to
    // `timeoutMs` for the change to complete.
    virtual HRESULT GetState(DWORD timeoutMs, FILTER_STATE* state) = 0;
};

struct IBaseFilter : IMediaFilter {
    virtual HRESULT EnumPins(IEnumPins** pins) = 0;
    // Takes the identifier that IPin::QueryId gives, which need not be the name in PIN_INFO.
    virtual HRESULT FindPin(LPCOLESTR id, IPin** pin) = 0;
    virtual HRESULT QueryFilterInfo(FILTER_INFO* info) = 0;
    // A null graph means the filter is leaving. The filter keeps the graph pointer without a
    // reference, since the graph holds the filter and a counted pointer would form a cycle.
    virtual HRESULT JoinFilterGraph(IFilterGraph* graph, LPCOLESTR name) = 0;
    virtual HRESULT QueryVendorInfo(LPOLESTR* vendor) = 0;
};

struct IFilterGraph : IUnknown {
    virtual HRESULT AddFilter(IBaseFilter* filter, LPCOLESTR name) = 0;
    virtual HRESULT RemoveFilter(IBaseFilter* filter) = 0;
    virtual HRESULT FindFilterByName(LPCOLESTR name, IBaseFilter** filter) = 0;
    virtual HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) = 0;
    virtual HRESULT Reconnect(IPin* pin) = 0;
    // Breaks only the given pin's side, so a full disconnection takes a call for each of the two
    // pins.
    virtual HRESULT Disconnect(IPin* pin) = 0;
};

// Connection without intermediate filters: Connect is a direct connection.
struct IGraphBuilder : IFilterGraph {
    virtual HRESULT Connect(IPin* out, IPin* in) = 0;
};

// The graph's control: a plain interface here (no automation dispatch).
struct IMediaControl : IUnknown {
    virtual HRESULT Run() = 0;
    virtual HRESULT Pause() = 0;
    virtual HRESULT Stop() = 0;
    // The graph's state (0 stopped, 1 paused, 2 running) into `state`.
    virtual HRESULT GetState(LONG timeoutMs, LONG* state) = 0;
};

// The meaning of the parameters depends on the code: the frame source sends EC_ERRORABORT with the
// failing HRESULT first, the frame sink EC_COMPLETE with S_OK. LONG_PTR is wide enough for a
// pointer.
struct IMediaEventSink : IUnknown {
    virtual HRESULT Notify(long code, LONG_PTR param1, LONG_PTR param2) = 0;
};

// Reconnection of a running graph, asked for by a dynamic output pin.
struct IGraphConfig : IUnknown {
    // Reconnects `out` to `in` (either may be null: the peer of the other) with `type`.
    virtual HRESULT Reconnect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type,
                              IBaseFilter* usingFilter, ManualResetEvent* abortEvent,
                              DWORD flags) = 0;
};

inline constexpr DWORD AM_PIN_FLOW_CONTROL_BLOCK = 0x1;

// Blocking of a dynamic output pin: while blocked, the streaming calls that use
// the pin wait.
struct IPinFlowControl : IUnknown {
    // With AM_PIN_FLOW_CONTROL_BLOCK: block; `event` (optional) is set once no
    // streaming call uses the pin, else the call itself waits for that. Without:
    // unblock.
    virtual HRESULT Block(DWORD flags, ManualResetEvent* event) = 0;
};

enum QualityMessageType { Famine = 0, Flood = 1 };
// A renderer's report on how well it keeps up. Proportion is in thousandths of the current rate,
// so 800 asks for 80 percent of the data; Late is how far behind the sample stamped TimeStamp
// arrived.
struct Quality {
    QualityMessageType Type;
    long Proportion;
    REFERENCE_TIME Late;
    REFERENCE_TIME TimeStamp;
};

struct IQualityControl : IUnknown {
    virtual HRESULT Notify(IBaseFilter* self, Quality q) = 0;
    virtual HRESULT SetSink(IQualityControl* sink) = 0;
};

struct IMediaSeeking : IUnknown {
    virtual HRESULT GetCapabilities(DWORD* caps) = 0;
    // `caps` goes in as the wanted flags and comes back as those available; S_FALSE means only
    // some of them are.
    virtual HRESULT CheckCapabilities(DWORD* caps) = 0;
    virtual HRESULT IsFormatSupported(const GUID* format) = 0;
    virtual HRESULT QueryPreferredFormat(GUID* format) = 0;
    virtual HRESULT GetTimeFormat(GUID* format) = 0;
    virtual HRESULT IsUsingTimeFormat(const GUID* format) = 0;
    virtual HRESULT SetTimeFormat(const GUID* format) = 0;
    virtual HRESULT GetDuration(LONGLONG* duration) = 0;
    virtual HRESULT GetStopPosition(LONGLONG* stop) = 0;
    virtual HRESULT GetCurrentPosition(LONGLONG* current) = 0;
    virtual HRESULT ConvertTimeFormat(LONGLONG* target, const GUID* targetFormat, LONGLONG source,
                                      const GUID* sourceFormat) = 0;
    // Each flags word says how its position is to be read, for example absolute, relative or
    // unchanged, so a value has no meaning without its flags.
    virtual HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop,
                                 DWORD stopFlags) = 0;
    virtual HRESULT GetPositions(LONGLONG* current, LONGLONG* stop) = 0;
    virtual HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) = 0;
    virtual HRESULT SetRate(double rate) = 0;
    virtual HRESULT GetRate(double* rate) = 0;
    virtual HRESULT GetPreroll(LONGLONG* preroll) = 0;
};
