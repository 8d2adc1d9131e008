/*
 * Converts picture rows between 4:2:0 planes and packed B, G, R bytes, each direction once in
 * plain C++ and once in AVX2. The weights are fixed-point numbers scaled by 256, so results are
 * rounded by adding a half and shifting right. An AVX2 row takes 16 pixels at a time and hands
 * what is left of the row to the plain row, so both must compute the same integers. What outlives
 * a call is the shuffle table and the two chosen row pointers, each set on first use and constant
 * from then on.
 */
#include "hosts/cli/yuv_convert.h"

#include <immintrin.h>

#include "core/cpu_features.h"
#include "core/target_attributes.h"

namespace zk::cli::yuv {
namespace {

inline uint8_t clampByte(int value) {
    return static_cast<uint8_t>(value < 0 ? 0 : (value > 255 ? 255 : value));
}

// The 128 inside c is half of 256 and rounds all three channels, since each sum contains c once.
// With y at yOffset and u = v = 128, c is 128 and each channel is 128 >> 8 = 0, black. Sums can be
// negative or pass 255 for colours outside the BGR cube, so the clamp comes after the shift.
inline void toBgrPixel(const Coefficients& k, int y, int u, int v, uint8_t* bgr) {
    const int c = k.yScale * (y - k.yOffset) + 128;
    const int d = u - 128;
    const int e = v - 128;
    bgr[0] = clampByte((c + k.bU * d) >> 8);
    bgr[1] = clampByte((c + k.gU * d + k.gV * e) >> 8);
    bgr[2] = clampByte((c + k.rV * e) >> 8);
}

// Luma never leaves the byte: the weights are positive and sum to 220 (limited)
// or 256 (full).
inline uint8_t lumaOf(const Coefficients& k, const uint8_t* bgr) {
    return static_cast<uint8_t>(((k.yR * bgr[2] + k.yG * bgr[1] + k.yB * bgr[0] + 128) >> 8) +
                                k.yOffset);
}

// U and V of a block from the sums of its pixels' components (four pixels). In
// the full range, pure blue and red reach 256 and are clamped.
inline void chromaOf(const Coefficients& k, int bs, int gs, int rs, uint8_t* u, uint8_t* v) {
    *u = clampByte(((k.uR * rs + k.uG * gs + k.uB * bs + 512) >> 10) + 128);
    *v = clampByte(((k.vR * rs + k.vG * gs + k.vB * bs + 512) >> 10) + 128);
}

// Two 16-bit coefficients in the 32-bit lane that _mm*_madd_epi16 pairs them in.
inline int pairOf(int low, int high) {
    // The mask keeps a negative low coefficient from spreading its sign bits over the high one:
    // pairOf(-1, 2) gives 0x0002ffff, which madd reads as -1 and 2.
    return static_cast<int>((static_cast<uint32_t>(high) << 16) |
                            (static_cast<uint32_t>(low) & 0xffff));
}

// Byte shuffles between three planes of 16 bytes and 48 bytes of packed B, G, R.
struct Interleave {
    __m128i fromB[3], fromG[3], fromR[3];  // packed chunk k from each plane
    __m128i toB[3], toG[3], toR[3];        // plane bytes from packed chunk k
};

// Builds both directions of the shuffle by arithmetic. Packed byte 16, for example, is byte 0 of
// chunk 1 and has 16 % 3 = 1, so it is the G of pixel 5: fromG[1] holds 5 at position 0, and
// toG[1] holds 0 at position 5.
Interleave makeInterleave() {
    Interleave t{};
    alignas(16) int8_t masks[3][3][16];  // [plane][chunk][byte]
    alignas(16) int8_t back[3][3][16];   // [plane][chunk][plane byte]
    for (int p = 0; p < 3; ++p)
        for (int k = 0; k < 3; ++k)
            for (int i = 0; i < 16; ++i) {
                const int packed = 16 * k + i;  // byte of the 48
                // An index of -128 has its high bit set, and pshufb writes zero for it. Each
                // output byte is therefore non-zero in at most one of three shuffles, which lets
                // the callers merge them with a plain OR.
                masks[p][k][i] = packed % 3 == p ? static_cast<int8_t>(packed / 3) : -128;
                const int pixel = i;  // plane byte i comes from packed 3i + p
                const int source = 3 * pixel + p;
                back[p][k][i] = source / 16 == k ? static_cast<int8_t>(source % 16) : -128;
            }
    for (int k = 0; k < 3; ++k) {
        t.fromB[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(masks[0][k]));
        t.fromG[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(masks[1][k]));
        t.fromR[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(masks[2][k]));
        t.toB[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(back[0][k]));
        t.toG[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(back[1][k]));
        t.toR[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(back[2][k]));
    }
    return t;
}

const Interleave& interleave() {
    // A function-local static is initialised once even when several threads arrive together;
    // afterwards the table is only read.
    static const Interleave table = makeInterleave();
    return table;
}

ZK_AVX2 inline __m128i bytesOf(__m256i lo, __m256i hi) {
    // lo and hi hold 32-bit values of pixels 0-3 | 8-11 and 4-7 | 12-15 (the
    // lane order of the 16-bit unpacks); packing restores pixel order.
    const __m256i words = _mm256_packs_epi32(_mm256_srai_epi32(lo, 8), _mm256_srai_epi32(hi, 8));
    // The two saturating packs do the work of clampByte. The first limits to the signed 16-bit
    // range, which cannot change the outcome, because values beyond it would end at 0 or 255
    // anyway.
    return _mm_packus_epi16(_mm256_castsi256_si128(words), _mm256_extracti128_si256(words, 1));
}

ZK_AVX2 void toBgrRowAvx2(const Coefficients& k, const uint8_t* y, const uint8_t* u,
                          const uint8_t* v, uint8_t* bgr, int width) {
    const Interleave& t = interleave();
    const __m256i k16 = _mm256_set1_epi16(k.yOffset), k128 = _mm256_set1_epi16(128);
    const __m256i round = _mm256_set1_epi32(128);
    // G needs three products but madd sums only two, so gV gets a madd of its own with a zero
    // partner. The order inside each pair must match the unpacks in the loop: c low, d or e high.
    const __m256i cb = _mm256_set1_epi32(pairOf(k.yScale, k.bU));  // C, D
    const __m256i cg = _mm256_set1_epi32(pairOf(k.yScale, k.gU));  // C, D
    const __m256i cgE = _mm256_set1_epi32(pairOf(k.gV, 0));        // E, 0
    const __m256i cr = _mm256_set1_epi32(pairOf(k.yScale, k.rV));  // C, E
    int x = 0;
    // A step reads 16 luma and 8 samples of each chroma plane and writes exactly 48 bytes, so with
    // this condition nothing past the row is touched.
    for (; x + 16 <= width; x += 16) {
        const __m128i u8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(u + x / 2));
        const __m128i v8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v + x / 2));
        const __m256i c = _mm256_sub_epi16(
            _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(y + x))), k16);
        // Unpacking a register with itself doubles each sample (u0 u0 u1 u1 ...), the vector form
        // of u[x / 2] in the plain row.
        const __m256i d = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(u8, u8)), k128);
        const __m256i e = _mm256_sub_epi16(_mm256_cvtepu8_epi16(_mm_unpacklo_epi8(v8, v8)), k128);
        const __m256i zero = _mm256_setzero_si256();
        const __m256i cdLo = _mm256_unpacklo_epi16(c, d), cdHi = _mm256_unpackhi_epi16(c, d);
        const __m256i ceLo = _mm256_unpacklo_epi16(c, e), ceHi = _mm256_unpackhi_epi16(c, e);
        const __m256i e0Lo = _mm256_unpacklo_epi16(e, zero), e0Hi = _mm256_unpackhi_epi16(e, zero);
        // Here the rounding 128 is added after the products, whereas toBgrPixel has it inside c;
        // the integer sum is the same, so the shift in bytesOf gives the same result.
        const __m128i b = bytesOf(_mm256_add_epi32(_mm256_madd_epi16(cdLo, cb), round),
                                  _mm256_add_epi32(_mm256_madd_epi16(cdHi, cb), round));
        const __m128i g = bytesOf(
            _mm256_add_epi32(
                _mm256_add_epi32(_mm256_madd_epi16(cdLo, cg), _mm256_madd_epi16(e0Lo, cgE)), round),
            _mm256_add_epi32(
                _mm256_add_epi32(_mm256_madd_epi16(cdHi, cg), _mm256_madd_epi16(e0Hi, cgE)),
                round));
        const __m128i r = bytesOf(_mm256_add_epi32(_mm256_madd_epi16(ceLo, cr), round),
                                  _mm256_add_epi32(_mm256_madd_epi16(ceHi, cr), round));
        for (int k = 0; k < 3; ++k) {
            const __m128i chunk = _mm_or_si128(
                _mm_or_si128(_mm_shuffle_epi8(b, t.fromB[k]), _mm_shuffle_epi8(g, t.fromG[k])),
                _mm_shuffle_epi8(r, t.fromR[k]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bgr + 3 * x + 16 * k), chunk);
        }
    }
    // x is a multiple of 16, so x / 2 is exact and the remainder starts on a chroma sample. At
    // most 15 pixels are left, and an odd width is dealt with there.
    toBgrRowPlain(k, y + x, u + x / 2, v + x / 2, bgr + 3 * x, width - x);
}

ZK_AVX2 inline void planesOf(const Interleave& t, const uint8_t* src, __m128i& b, __m128i& g,
                             __m128i& r) {
    const __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
    const __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16));
    const __m128i p2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 32));
    // The lambda is a function of its own and so carries the target attribute itself.
    auto gather = [](__m128i a0, __m128i a1, __m128i a2, const __m128i* masks) ZK_AVX2 {
        return _mm_or_si128(
            _mm_or_si128(_mm_shuffle_epi8(a0, masks[0]), _mm_shuffle_epi8(a1, masks[1])),
            _mm_shuffle_epi8(a2, masks[2]));
    };
    b = gather(p0, p1, p2, t.toB);
    g = gather(p0, p1, p2, t.toG);
    r = gather(p0, p1, p2, t.toR);
}

// The luma weights and offset in vector lanes.
struct LumaWeights {
    __m128i r, g, b, round, offset;
};

// Luma of 8 pixels in 16-bit lanes: every term is non-negative and the sum stays
// below 65536, so unsigned 16-bit arithmetic is exact.
ZK_AVX2 inline __m128i luma8(const LumaWeights& w, __m128i b, __m128i g, __m128i r) {
    // The largest case is full-range white: 256 * 255 + 128 = 65408. That sets the top bit of the
    // lane, so the shift below must be the logical one; an arithmetic shift would take the sum for
    // a negative number.
    const __m128i sum =
        _mm_add_epi16(_mm_add_epi16(_mm_mullo_epi16(r, w.r), _mm_mullo_epi16(g, w.g)),
                      _mm_add_epi16(_mm_mullo_epi16(b, w.b), w.round));
    return _mm_srli_epi16(sum, 8);
}

ZK_AVX2 inline __m128i luma16(const LumaWeights& w, __m128i b, __m128i g, __m128i r) {
    const __m128i z = _mm_setzero_si128();
    const __m128i lo =
        luma8(w, _mm_unpacklo_epi8(b, z), _mm_unpacklo_epi8(g, z), _mm_unpacklo_epi8(r, z));
    const __m128i hi =
        luma8(w, _mm_unpackhi_epi8(b, z), _mm_unpackhi_epi8(g, z), _mm_unpackhi_epi8(r, z));
    // Both halves hold at most 255, so the pack does not clip, and the offset can be added in
    // bytes because luma stays within the byte.
    return _mm_add_epi8(_mm_packus_epi16(lo, hi), w.offset);
}

// Eight chroma samples from the block sums: c1 weighs (Rs, Gs), c2 (Bs, 1).
ZK_AVX2 inline __m128i chroma8(__m128i rs, __m128i gs, __m128i bs, __m128i c1, __m128i c2) {
    // Pairing bs with 1 lets the madd add the rounding term too: c2 holds 512 as its high
    // coefficient, so bs * weight + 1 * 512 comes out of one instruction.
    const __m128i one = _mm_set1_epi16(1), c128 = _mm_set1_epi32(128);
    const __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(rs, gs), c1),
                                     _mm_madd_epi16(_mm_unpacklo_epi16(bs, one), c2));
    const __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(rs, gs), c1),
                                     _mm_madd_epi16(_mm_unpackhi_epi16(bs, one), c2));
    const __m128i words = _mm_packs_epi32(_mm_add_epi32(_mm_srai_epi32(lo, 10), c128),
                                          _mm_add_epi32(_mm_srai_epi32(hi, 10), c128));
    // Both halves of the result are the same eight samples; callers store the low half. The
    // saturation turns a 256 into 255 as chromaOf does.
    return _mm_packus_epi16(words, words);
}

ZK_AVX2 void toYuvRowsAvx2(const Coefficients& k, const uint8_t* bgr0, const uint8_t* bgr1,
                           uint8_t* y0, uint8_t* y1, uint8_t* u, uint8_t* v, int width) {
    const Interleave& t = interleave();
    const __m128i ones = _mm_set1_epi8(1);
    const LumaWeights w{_mm_set1_epi16(k.yR), _mm_set1_epi16(k.yG), _mm_set1_epi16(k.yB),
                        _mm_set1_epi16(128), _mm_set1_epi8(static_cast<char>(k.yOffset))};
    const __m128i cU1 = _mm_set1_epi32(pairOf(k.uR, k.uG));  // Rs, Gs
    const __m128i cU2 = _mm_set1_epi32(pairOf(k.uB, 512));   // Bs, 1
    const __m128i cV1 = _mm_set1_epi32(pairOf(k.vR, k.vG));  // Rs, Gs
    const __m128i cV2 = _mm_set1_epi32(pairOf(k.vB, 512));   // Bs, 1
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i b0, g0, r0, b1, g1, r1;
        planesOf(t, bgr0 + 3 * x, b0, g0, r0);
        planesOf(t, bgr1 + 3 * x, b1, g1, r1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y0 + x), luma16(w, b0, g0, r0));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y1 + x), luma16(w, b1, g1, r1));
        // maddubs with ones adds neighbouring bytes into 16-bit lanes, at most 510 per row and
        // 1020 for both, which leaves the sums valid as the signed inputs that madd in chroma8
        // expects.
        const __m128i bs = _mm_add_epi16(_mm_maddubs_epi16(b0, ones), _mm_maddubs_epi16(b1, ones));
        const __m128i gs = _mm_add_epi16(_mm_maddubs_epi16(g0, ones), _mm_maddubs_epi16(g1, ones));
        const __m128i rs = _mm_add_epi16(_mm_maddubs_epi16(r0, ones), _mm_maddubs_epi16(r1, ones));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + x / 2), chroma8(rs, gs, bs, cU1, cU2));
        _mm_storel_epi64(reinterpret_cast<__m128i*>(v + x / 2), chroma8(rs, gs, bs, cV1, cV2));
    }
    // Taking off multiples of 16 keeps the remaining width even, as the plain rows need.
    toYuvRowsPlain(k, bgr0 + 3 * x, bgr1 + 3 * x, y0 + x, y1 + x, u + x / 2, v + x / 2, width - x);
}

bool hasAvx2() {
    return (zk::cpuFeatures() & zk::kCpuAvx2) != 0;
}

}  // namespace

void toBgrRowPlain(const Coefficients& k, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                   uint8_t* bgr, int width) {
    // Two neighbours read the same chroma sample. With width 5 the last pixel reads u[2], which is
    // why a chroma row has (width + 1) / 2 samples.
    for (int x = 0; x < width; ++x) toBgrPixel(k, y[x], u[x / 2], v[x / 2], bgr + 3 * x);
}

void toYuvRowsPlain(const Coefficients& k, const uint8_t* bgr0, const uint8_t* bgr1, uint8_t* y0,
                    uint8_t* y1, uint8_t* u, uint8_t* v, int width) {
    // The condition keeps both pixels of a block inside the rows, so a last odd column would get
    // neither luma nor chroma.
    for (int x = 0; x + 1 < width; x += 2) {
        const uint8_t* a = bgr0 + 3 * x;
        const uint8_t* b = bgr1 + 3 * x;
        y0[x] = lumaOf(k, a);
        y0[x + 1] = lumaOf(k, a + 3);
        y1[x] = lumaOf(k, b);
        y1[x + 1] = lumaOf(k, b + 3);
        chromaOf(k, a[0] + a[3] + b[0] + b[3], a[1] + a[4] + b[1] + b[4], a[2] + a[5] + b[2] + b[5],
                 u + x / 2, v + x / 2);
    }
}

ToBgrRow avx2ToBgrRow() {
    return hasAvx2() ? &toBgrRowAvx2 : nullptr;
}
ToYuvRows avx2ToYuvRows() {
    return hasAvx2() ? &toYuvRowsAvx2 : nullptr;
}
ToBgrRow bestToBgrRow() {
    // The choice is made on the first call and kept, so later calls cost no feature test and the
    // pointer is never null.
    static const ToBgrRow row = avx2ToBgrRow() ? avx2ToBgrRow() : &toBgrRowPlain;
    return row;
}
ToYuvRows bestToYuvRows() {
    static const ToYuvRows rows = avx2ToYuvRows() ? avx2ToYuvRows() : &toYuvRowsPlain;
    return rows;
}

}  // namespace zk::cli::yuv
