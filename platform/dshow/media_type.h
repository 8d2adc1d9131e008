#pragma once
// Media types: the description of a stream that two pins agree on when they
// connect (major type, subtype, format block), with the video format block
// (VIDEOINFOHEADER around a BITMAPINFOHEADER) and an owning CMediaType.

#include <cstddef>
#include <optional>

#include "platform/com/guid.h"
#include "platform/com/unknown.h"
#include "platform/win/scalar_types.h"
#include "platform/win/win_types.h"  // RECT

// Standard media identifiers.
inline constexpr GUID MEDIATYPE_Video = zk::com::guid("73646976-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIATYPE_Audio = zk::com::guid("73647561-0000-0010-8000-00AA00389B71");
inline constexpr GUID MEDIASUBTYPE_RGB8 = zk::com::guid("E436EB7A-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_RGB565 = zk::com::guid("E436EB7B-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_RGB555 = zk::com::guid("E436EB7C-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_RGB24 = zk::com::guid("E436EB7D-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_RGB32 = zk::com::guid("E436EB7E-524F-11CE-9F53-0020AF0BA770");
inline constexpr GUID MEDIASUBTYPE_YUY2 = zk::com::guid("32595559-0000-0010-8000-00AA00389B71");
inline constexpr GUID FORMAT_VideoInfo = zk::com::guid("05589F80-C356-11CE-BF01-00AA0055595A");
inline constexpr GUID FORMAT_VideoInfo2 = zk::com::guid("F72A76A0-EB0A-11D0-ACE4-0000C0CC16BA");

inline constexpr DWORD BI_RGB = 0;

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
static_assert(sizeof(BITMAPINFOHEADER) == 40);

struct RGBQUAD {
    BYTE rgbBlue, rgbGreen, rgbRed, rgbReserved;
};

struct VIDEOINFOHEADER {
    RECT rcSource;
    RECT rcTarget;
    DWORD dwBitRate;
    DWORD dwBitErrorRate;
    REFERENCE_TIME AvgTimePerFrame;
    BITMAPINFOHEADER bmiHeader;
};
static_assert(sizeof(VIDEOINFOHEADER) == 88);
inline constexpr size_t kBitmapHeaderOffset = offsetof(VIDEOINFOHEADER, bmiHeader);

struct AM_MEDIA_TYPE {
    GUID majortype;
    GUID subtype;
    BOOL bFixedSizeSamples;
    BOOL bTemporalCompression;
    ULONG lSampleSize;
    GUID formattype;
    IUnknown* pUnk;
    ULONG cbFormat;
    BYTE* pbFormat;  // from the task allocator
};

// Frees the format block (and the unknown) of a type, leaving it empty.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Deep copy into an empty `dst`; E_OUTOFMEMORY when the format block cannot be copied.
HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src);
// A task-allocated copy (for out-parameters), freed with DeleteMediaType; null on failure.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src);
void DeleteMediaType(AM_MEDIA_TYPE* mt);

// An AM_MEDIA_TYPE that owns its format block.
class CMediaType : public AM_MEDIA_TYPE {
  public:
    CMediaType();
    CMediaType(const AM_MEDIA_TYPE& other);
    CMediaType(const CMediaType& other);
    CMediaType& operator=(const AM_MEDIA_TYPE& other);
    CMediaType& operator=(const CMediaType& other);
    ~CMediaType();

    bool operator==(const CMediaType& other) const;
    // Majortype, subtype and format block all set.
    bool IsValid() const { return majortype != GUID_NULL; }
    bool IsPartiallySpecified() const;

    const GUID* Type() const { return &majortype; }
    const GUID* Subtype() const { return &subtype; }
    const GUID* FormatType() const { return &formattype; }
    void SetType(const GUID& g) { majortype = g; }
    void SetSubtype(const GUID& g) { subtype = g; }
    void SetFormatType(const GUID& g) { formattype = g; }
    void SetSampleSize(ULONG size) {
        lSampleSize = size;
        bFixedSizeSamples = size != 0;
    }
    void SetTemporalCompression(bool on) { bTemporalCompression = on; }

    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // Replaces the format block with a copy of `length` bytes; false when out of memory.
    bool SetFormat(const BYTE* data, ULONG length);
    // A zeroed format block of `length` bytes, or null when out of memory.
    BYTE* AllocFormatBuffer(ULONG length);
    void ResetFormatBuffer();
};

// A copy of the video format block of `mt`, when its format type is
// FORMAT_VideoInfo and the block holds at least a whole VIDEOINFOHEADER.
std::optional<VIDEOINFOHEADER> videoInfoOf(const AM_MEDIA_TYPE& mt);

// A video type with a VIDEOINFOHEADER of the given size and bit count (24:
// MEDIASUBTYPE_RGB24; 8: MEDIASUBTYPE_RGB8 followed by `palette`); bottom-up,
// or top-down for a negative height.
CMediaType makeVideoType(LONG width, LONG height, WORD bitCount, const RGBQUAD* palette = nullptr,
                         DWORD paletteEntries = 0);
