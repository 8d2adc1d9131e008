#pragma once
// Storage streams: ISequentialStream (read and write) and IStream (seek, size,
// status), with the 64-bit integers and the status record they use.

#include <cstdint>

#include "platform/com/guid.h"
#include "platform/com/hresult.h"
#include "platform/com/unknown.h"
#include "platform/win/scalar_types.h"

// 64-bit values in their two 32-bit halves, low half first (little-endian hosts).
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    LONGLONG QuadPart;
};
union ULARGE_INTEGER {
    struct {
        DWORD LowPart;
        DWORD HighPart;
    } u;
    uint64_t QuadPart;
};

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

inline constexpr DWORD STREAM_SEEK_SET = 0;
inline constexpr DWORD STREAM_SEEK_CUR = 1;
inline constexpr DWORD STREAM_SEEK_END = 2;

inline constexpr DWORD STGTY_STREAM = 2;
inline constexpr DWORD STATFLAG_DEFAULT = 0;
inline constexpr DWORD STATFLAG_NONAME = 1;

struct STATSTG {
    LPOLESTR pwcsName;  // freed by the caller with CoTaskMemFree; null with STATFLAG_NONAME
    DWORD type;
    ULARGE_INTEGER cbSize;
    FILETIME mtime;
    FILETIME ctime;
    FILETIME atime;
    DWORD grfMode;
    DWORD grfLocksSupported;
    CLSID clsid;
    DWORD grfStateBits;
    DWORD reserved;
};

inline constexpr HRESULT STG_E_INVALIDFUNCTION = hresultFromBits(0x80030001u);
inline constexpr HRESULT STG_E_INSUFFICIENTMEMORY = hresultFromBits(0x80030008u);
inline constexpr HRESULT STG_E_INVALIDPOINTER = hresultFromBits(0x80030009u);
inline constexpr HRESULT STG_E_SEEKERROR = hresultFromBits(0x80030019u);
inline constexpr HRESULT STG_E_MEDIUMFULL = hresultFromBits(0x80030070u);

inline constexpr IID IID_ISequentialStream = zk::com::guid("0C733A30-2A1C-11CE-ADE5-00AA0044773D");

struct ISequentialStream : IUnknown {
    // Reads up to `cb` bytes; fewer at the end of the stream (S_OK or S_FALSE).
    // `read` may be null.
    virtual HRESULT Read(void* pv, ULONG cb, ULONG* read) = 0;
    // Writes `cb` bytes; `written` may be null.
    virtual HRESULT Write(const void* pv, ULONG cb, ULONG* written) = 0;

  protected:
    ~ISequentialStream() = default;
};

struct IStream : ISequentialStream {
    virtual HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* newPosition) = 0;
    virtual HRESULT SetSize(ULARGE_INTEGER newSize) = 0;
    virtual HRESULT CopyTo(IStream* target, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                           ULARGE_INTEGER* written) = 0;
    virtual HRESULT Commit(DWORD flags) = 0;
    virtual HRESULT Revert() = 0;
    virtual HRESULT LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) = 0;
    virtual HRESULT UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD lockType) = 0;
    virtual HRESULT Stat(STATSTG* stat, DWORD flags) = 0;
    virtual HRESULT Clone(IStream** copy) = 0;

  protected:
    ~IStream() = default;
};
