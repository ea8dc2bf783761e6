// Pixel rows in SSE2 vector code, 16 pixels at a time, as 16-bit lanes of
// the even and of the odd pixels: a chroma sample at half width then serves
// the even and the odd pixel alike without being repeated. Each term of the
// conversion is computed exactly as the plain form computes it:
//   blue  = Y + ((116130 Cb + 32768) >> 16) = Y + 2 Cb + ((-14942 Cb + 32768) >> 16)
//   green = Y + ((-22554 Cb - 46802 Cr + 32768) >> 16) = Y - Cr + ((-22554 Cb + 18734 Cr + 32768) >> 16)
//   red   = Y + ((91881 Cr + 32768) >> 16) = Y + Cr + ((26345 Cr + 32768) >> 16)
// (whole multiples of 65536 moved out of the shifted sum), so that every
// factor fits 16 bits; the sums are held to 0..255 by the packing.
#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

#include <cstring>

#include "services/jpegsse2.h"

namespace dorlix {
namespace {

// (x f + 32768) >> 16 for |x| <= 128 and |f| < 2^15: the high half of
// 2x f, then halved with rounding, is the same floor.
inline __m128i ScaledRounded(__m128i x, short f) {
    const __m128i high = _mm_mulhi_epi16(_mm_add_epi16(x, x), _mm_set1_epi16(f));
    return _mm_srai_epi16(_mm_add_epi16(high, _mm_set1_epi16(1)), 1);
}

struct Terms {
    __m128i blue, green, red; // added to the luma of the pixel
};

// b, r: eight chroma samples less 128, as 16-bit lanes.
inline Terms ChromaTerms(__m128i b, __m128i r) {
    Terms t;
    t.blue = _mm_add_epi16(_mm_add_epi16(b, b), ScaledRounded(b, -14942));
    t.red = _mm_add_epi16(r, ScaledRounded(r, 26345));
    const __m128i factors = _mm_set1_epi32((18734 << 16) | (-22554 & 0xFFFF)), half = _mm_set1_epi32(32768);
    const __m128i lo = _mm_add_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(b, r), factors), half);
    const __m128i hi = _mm_add_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(b, r), factors), half);
    t.green = _mm_sub_epi16(_mm_packs_epi32(_mm_srai_epi32(lo, 16), _mm_srai_epi32(hi, 16)), r);
    return t;
}

// Eight samples from p as 16-bit lanes less 128.
inline __m128i Centred8(const uint8_t* p) {
    return _mm_sub_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128()),
                         _mm_set1_epi16(128));
}

inline __m128i Load16(const uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i EvenLanes(__m128i v) {
    return _mm_and_si128(v, _mm_set1_epi16(0xFF));
}
inline __m128i OddLanes(__m128i v) {
    return _mm_srli_epi16(v, 8);
}

// Two pairs of pixels (6 bytes and 2 zero bytes each) as 12 bytes and 2
// zero bytes.
inline void StorePairs(uint8_t* out, __m128i pairs) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), pairs);
    // movhps: the high 8 bytes, to any address.
    _mm_storeh_pi(reinterpret_cast<__m64*>(out + 6), _mm_castsi128_ps(pairs));
}

// 16 pixels (even and odd lanes of each colour, any 16-bit values) as 48
// bytes blue, green, red, and 2 bytes more that the next group overwrites.
// A pair of pixels is 6 bytes, built as three 16-bit words in a 64-bit lane
// and stored with its 2 zero bytes, which the next pair's store covers.
inline void Store48(uint8_t* out, __m128i be, __m128i bo, __m128i ge, __m128i go, __m128i re, __m128i ro) {
    const __m128i b = _mm_packus_epi16(be, bo), g = _mm_packus_epi16(ge, go), r = _mm_packus_epi16(re, ro);
    const __m128i w0 = _mm_unpacklo_epi8(b, g);                    // even blue, even green
    const __m128i w1 = _mm_unpacklo_epi8(r, _mm_srli_si128(b, 8)); // even red, odd blue
    const __m128i w2 = _mm_unpackhi_epi8(g, r);                    // odd green, odd red
    const __m128i zero = _mm_setzero_si128();
    const __m128i w01lo = _mm_unpacklo_epi16(w0, w1), w01hi = _mm_unpackhi_epi16(w0, w1);
    const __m128i w2lo = _mm_unpacklo_epi16(w2, zero), w2hi = _mm_unpackhi_epi16(w2, zero);
    StorePairs(out, _mm_unpacklo_epi32(w01lo, w2lo));
    StorePairs(out + 12, _mm_unpackhi_epi32(w01lo, w2lo));
    StorePairs(out + 24, _mm_unpacklo_epi32(w01hi, w2hi));
    StorePairs(out + 36, _mm_unpackhi_epi32(w01hi, w2hi));
}

// The row in groups of 16 pixels, each storing 2 bytes past its end; the
// last group, whole or partial, through a buffer so that nothing is
// written past the width.
template <typename Group>
inline void Row(uint8_t* out, int width, Group group) {
    int x = 0;
    for (; x + 16 < width; x += 16) group(x, out + 3 * x);
    alignas(16) uint8_t last[50];
    group(x, last);
    std::memcpy(out + 3 * x, last, 3 * static_cast<size_t>(width - x));
}

// Half-width chroma terms of 16 pixels from 8 samples of each plane.
inline Terms HalfTerms(const uint8_t* cb, const uint8_t* cr, int x) {
    return ChromaTerms(Centred8(cb + x / 2), Centred8(cr + x / 2));
}

inline void StoreWithTerms(uint8_t* to, const uint8_t* y, const Terms& t) {
    const __m128i v = Load16(y), ye = EvenLanes(v), yo = OddLanes(v);
    Store48(to, _mm_add_epi16(ye, t.blue), _mm_add_epi16(yo, t.blue), _mm_add_epi16(ye, t.green),
            _mm_add_epi16(yo, t.green), _mm_add_epi16(ye, t.red), _mm_add_epi16(yo, t.red));
}

} // namespace

void GreyRowSse2(const uint8_t* y, uint8_t* out, int width) {
    Row(out, width, [&](int x, uint8_t* to) {
        const __m128i v = Load16(y + x), e = EvenLanes(v), o = OddLanes(v);
        Store48(to, e, o, e, o, e, o);
    });
}

void ColourRowFullSse2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width) {
    const __m128i centre = _mm_set1_epi16(128);
    Row(out, width, [&](int x, uint8_t* to) {
        const __m128i v = Load16(y + x), ye = EvenLanes(v), yo = OddLanes(v);
        const __m128i b = Load16(cb + x), r = Load16(cr + x);
        const Terms e = ChromaTerms(_mm_sub_epi16(EvenLanes(b), centre), _mm_sub_epi16(EvenLanes(r), centre));
        const Terms o = ChromaTerms(_mm_sub_epi16(OddLanes(b), centre), _mm_sub_epi16(OddLanes(r), centre));
        Store48(to, _mm_add_epi16(ye, e.blue), _mm_add_epi16(yo, o.blue), _mm_add_epi16(ye, e.green),
                _mm_add_epi16(yo, o.green), _mm_add_epi16(ye, e.red), _mm_add_epi16(yo, o.red));
    });
}

void ColourRowHalfSse2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width) {
    Row(out, width, [&](int x, uint8_t* to) { StoreWithTerms(to, y + x, HalfTerms(cb, cr, x)); });
}

void ColourRowPairHalfSse2(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, uint8_t* out0,
                           uint8_t* out1, int width) {
    int x = 0;
    for (; x + 16 < width; x += 16) {
        const Terms t = HalfTerms(cb, cr, x);
        StoreWithTerms(out0 + 3 * x, y0 + x, t);
        StoreWithTerms(out1 + 3 * x, y1 + x, t);
    }
    ColourRowHalfSse2(y0 + x, cb + x / 2, cr + x / 2, out0 + 3 * x, width - x);
    ColourRowHalfSse2(y1 + x, cb + x / 2, cr + x / 2, out1 + 3 * x, width - x);
}

} // namespace dorlix
#endif
