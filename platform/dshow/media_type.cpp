/*
 * Copies, compares and frees media types, whose format block lives in task memory and whose pUnk
 * is a counted reference. CopyMediaType and FreeMediaType carry the ownership rules:
 * CreateMediaType and DeleteMediaType wrap them around a task-allocated structure, and CMediaType
 * uses them for construction, assignment and destruction. makeVideoType builds an uncompressed
 * video type on top of that, and videoInfoOf reads its header back.
 */
#include "platform/dshow/media_type.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/com/task_memory.h"

void FreeMediaType(AM_MEDIA_TYPE& mt) {
    if (mt.pbFormat) CoTaskMemFree(mt.pbFormat);
    // Pointers and length are cleared as they are given up, so a second call finds nothing left to
    // free.
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    if (mt.pUnk) mt.pUnk->Release();
    mt.pUnk = nullptr;
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* dst, const AM_MEDIA_TYPE* src) {
    if (!dst || !src) return E_POINTER;
    *dst = *src;
    // The structure copy has just brought over the source's block pointer. It is cleared before
    // allocating, so a failed copy never shares that block.
    dst->pbFormat = nullptr;
    dst->cbFormat = 0;
    if (src->cbFormat != 0 && src->pbFormat) {
        dst->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(src->cbFormat));
        if (!dst->pbFormat) return E_OUTOFMEMORY;
        std::memcpy(dst->pbFormat, src->pbFormat, src->cbFormat);
        dst->cbFormat = src->cbFormat;
    }
    // The reference is taken last, after the one step that can run out of memory. On failure
    // dst->pUnk is therefore uncounted, and dst must be dropped without FreeMediaType.
    if (dst->pUnk) dst->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* src) {
    auto* mt = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!mt) return nullptr;
    if (FAILED(CopyMediaType(mt, src))) {
        // Only the structure is freed, because DeleteMediaType would release a pUnk reference that
        // the failed copy never took.
        CoTaskMemFree(mt);
        return nullptr;
    }
    return mt;
}

void DeleteMediaType(AM_MEDIA_TYPE* mt) {
    if (!mt) return;
    FreeMediaType(*mt);
    CoTaskMemFree(mt);
}

CMediaType::CMediaType() : AM_MEDIA_TYPE{} {
    bFixedSizeSamples = 1;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& other) : AM_MEDIA_TYPE{} {
    // When a constructor throws here the destructor does not run, so the uncounted pUnk is not
    // released.
    if (FAILED(CopyMediaType(this, &other))) throw std::bad_alloc();
}

CMediaType::CMediaType(const CMediaType& other)
    : CMediaType(static_cast<const AM_MEDIA_TYPE&>(other)) {}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& other) {
    if (&other == this) return *this;
    // The copy is made aside, so a failed allocation leaves this type unchanged. The later
    // structure assignment hands over the block and the reference; a plain AM_MEDIA_TYPE has no
    // destructor that would free them again.
    AM_MEDIA_TYPE copy{};
    if (FAILED(CopyMediaType(&copy, &other))) throw std::bad_alloc();
    FreeMediaType(*this);
    static_cast<AM_MEDIA_TYPE&>(*this) = copy;
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& other) {
    // The cast selects the other assignment; without it this operator would call itself.
    return *this = static_cast<const AM_MEDIA_TYPE&>(other);
}

CMediaType::~CMediaType() {
    FreeMediaType(*this);
}

bool CMediaType::operator==(const CMediaType& o) const {
    // Sample size, the two BOOL fields and pUnk take no part, so types that differ only there are
    // equal. Lengths are compared before memcmp reads that many bytes from both blocks.
    return majortype == o.majortype && subtype == o.subtype && formattype == o.formattype &&
           cbFormat == o.cbFormat &&
           (cbFormat == 0 || std::memcmp(pbFormat, o.pbFormat, cbFormat) == 0);
}

bool CMediaType::IsPartiallySpecified() const {
    return majortype == GUID_NULL || subtype == GUID_NULL || formattype == GUID_NULL;
}

bool CMediaType::SetFormat(const BYTE* data, ULONG length) {
    BYTE* block = AllocFormatBuffer(length);
    // A null block means failure only for a nonzero length, as a length of 0 simply clears the
    // format. On failure the former block is already gone.
    if (!block && length != 0) return false;
    if (length != 0) std::memcpy(block, data, length);
    return true;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length) {
    ResetFormatBuffer();
    if (length == 0) return nullptr;
    auto* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!block) return nullptr;
    std::memset(block, 0, length);
    pbFormat = block;
    cbFormat = length;
    return block;
}

void CMediaType::ResetFormatBuffer() {
    if (pbFormat) CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

std::optional<VIDEOINFOHEADER> videoInfoOf(const AM_MEDIA_TYPE& mt) {
    if (mt.formattype != FORMAT_VideoInfo || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return std::nullopt;
    VIDEOINFOHEADER vih;
    std::memcpy(&vih, mt.pbFormat, sizeof vih);  // the block need not be aligned
    return vih;
}

CMediaType makeVideoType(LONG width, LONG height, WORD bitCount, const RGBQUAD* palette,
                         DWORD paletteEntries) {
    CMediaType mt;
    mt.SetType(MEDIATYPE_Video);
    mt.SetSubtype(bitCount == 8 ? MEDIASUBTYPE_RGB8 : MEDIASUBTYPE_RGB24);
    mt.SetFormatType(FORMAT_VideoInfo);
    const ULONG paletteBytes = palette ? paletteEntries * sizeof(RGBQUAD) : 0;
    BYTE* block = mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER) + paletteBytes);
    if (!block) throw std::bad_alloc();
    VIDEOINFOHEADER vih{};
    vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih.bmiHeader.biWidth = width;
    vih.bmiHeader.biHeight = height;
    vih.bmiHeader.biPlanes = 1;
    vih.bmiHeader.biBitCount = bitCount;
    vih.bmiHeader.biCompression = BI_RGB;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) >> 3 is 18, and
    // clearing the two low bits gives 16.
    const int64_t stride = ((int64_t{width} * bitCount + 31) >> 3) & ~int64_t{3};
    // The height is widened before it is negated, since the lowest LONG has no positive
    // counterpart in 32 bits.
    const int64_t lines = height < 0 ? -int64_t{height} : int64_t{height};
    const int64_t image = stride * lines;
    // A size that is zero or does not fit in 32 bits is stored as 0, and SetSampleSize below then
    // marks the samples as not fixed in size.
    vih.bmiHeader.biSizeImage = image > 0 && image <= 0xFFFFFFFF ? static_cast<DWORD>(image) : 0;
    vih.bmiHeader.biClrUsed = palette ? paletteEntries : 0;
    // The rectangles count lines from the top whichever way the rows are stored.
    vih.rcSource = {0, 0, width, static_cast<LONG>(std::min<int64_t>(lines, INT32_MAX))};
    vih.rcTarget = vih.rcSource;
    std::memcpy(block, &vih, sizeof vih);
    if (paletteBytes) std::memcpy(block + sizeof vih, palette, paletteBytes);
    mt.SetSampleSize(vih.bmiHeader.biSizeImage);
    return mt;
}
