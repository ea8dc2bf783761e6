// The inverse DCT in SSE2 vector code, eight columns (then eight rows) at a
// time. It computes what the plain transform computes, grouped for the
// multiply-add instruction: each output of an eight-point transform is a sum
// of the inputs times the plain transform's constants combined (exact
// integer sums of the 13-bit constants, so nothing is rounded differently).
// Products and sums are 32 bits wide; for inputs of 16 bits no sum exceeds
// 2^31 (the largest is about 2.04 * 10^9), so the samples equal the plain
// transform's for every input.
#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

#include "services/jpegsse2.h"

namespace dorlix {
namespace {

// Two 16-bit factors for _mm_madd_epi16 on interleaved pairs (a of the
// first input, b of the second).
inline __m128i Factors(int a, int b) {
    return _mm_set1_epi32(static_cast<int>((static_cast<uint32_t>(b) << 16) | (static_cast<uint32_t>(a) & 0xFFFF)));
}

// The even part of four lanes: t10, t11, t12, t13 with the bias added.
// xAB holds the inputs A and B interleaved.
inline void EvenHalf(__m128i x04, __m128i x26, __m128i bias, __m128i t[4]) {
    // e0 = (x0 + x4) 2^13, e1 = (x0 - x4) 2^13,
    // e3 = x2 (0.541 + 0.765) + x6 0.541, e2 = x2 0.541 - x6 (1.848 - 0.541).
    const __m128i e0 = _mm_add_epi32(_mm_madd_epi16(x04, Factors(8192, 8192)), bias);
    const __m128i e1 = _mm_add_epi32(_mm_madd_epi16(x04, Factors(8192, -8192)), bias);
    const __m128i e3 = _mm_madd_epi16(x26, Factors(4433 + 6270, 4433));
    const __m128i e2 = _mm_madd_epi16(x26, Factors(4433, 4433 - 15137));
    t[0] = _mm_add_epi32(e0, e3);
    t[1] = _mm_add_epi32(e1, e2);
    t[2] = _mm_sub_epi32(e1, e2);
    t[3] = _mm_sub_epi32(e0, e3);
}

// Outputs i and 7 - i of eight lanes from the even term t (low and high
// four lanes) and the odd term: x1 a + x3 b + x5 c + x7 d.
template <int SHIFT>
inline void OutputPair(__m128i tLo, __m128i tHi, const __m128i x13[2], const __m128i x57[2], __m128i ab, __m128i cd,
                       __m128i& first, __m128i& last) {
    const __m128i oLo = _mm_add_epi32(_mm_madd_epi16(x13[0], ab), _mm_madd_epi16(x57[0], cd));
    const __m128i oHi = _mm_add_epi32(_mm_madd_epi16(x13[1], ab), _mm_madd_epi16(x57[1], cd));
    first = _mm_packs_epi32(_mm_srai_epi32(_mm_add_epi32(tLo, oLo), SHIFT),
                            _mm_srai_epi32(_mm_add_epi32(tHi, oHi), SHIFT));
    last = _mm_packs_epi32(_mm_srai_epi32(_mm_sub_epi32(tLo, oLo), SHIFT),
                           _mm_srai_epi32(_mm_sub_epi32(tHi, oHi), SHIFT));
}

// Eight transforms side by side: x[k] holds input k of each; afterwards x[i]
// holds output i, shifted and held to 16 bits. The odd part is the plain
// transform's products and common terms multiplied out.
template <int SHIFT>
inline void Transform8(__m128i x[8], __m128i bias) {
    __m128i lo[4], hi[4];
    EvenHalf(_mm_unpacklo_epi16(x[0], x[4]), _mm_unpacklo_epi16(x[2], x[6]), bias, lo);
    EvenHalf(_mm_unpackhi_epi16(x[0], x[4]), _mm_unpackhi_epi16(x[2], x[6]), bias, hi);
    const __m128i x13[2] = {_mm_unpacklo_epi16(x[1], x[3]), _mm_unpackhi_epi16(x[1], x[3])};
    const __m128i x57[2] = {_mm_unpacklo_epi16(x[5], x[7]), _mm_unpackhi_epi16(x[5], x[7])};
    OutputPair<SHIFT>(lo[0], hi[0], x13, x57, Factors(12299 - 7373 - 3196 + 9633, 9633),
                      Factors(9633 - 3196, 9633 - 7373), x[0], x[7]);
    OutputPair<SHIFT>(lo[1], hi[1], x13, x57, Factors(9633, 25172 - 20995 - 16069 + 9633),
                      Factors(9633 - 20995, 9633 - 16069), x[1], x[6]);
    OutputPair<SHIFT>(lo[2], hi[2], x13, x57, Factors(9633 - 3196, 9633 - 20995),
                      Factors(16819 - 20995 - 3196 + 9633, 9633), x[2], x[5]);
    OutputPair<SHIFT>(lo[3], hi[3], x13, x57, Factors(9633 - 7373, 9633 - 16069),
                      Factors(9633, 2446 - 7373 - 16069 + 9633), x[3], x[4]);
}

// Rows to columns of an 8 x 8 matrix of 16-bit values.
inline void Transpose(__m128i x[8]) {
    const __m128i a0 = _mm_unpacklo_epi16(x[0], x[1]), a1 = _mm_unpackhi_epi16(x[0], x[1]);
    const __m128i a2 = _mm_unpacklo_epi16(x[2], x[3]), a3 = _mm_unpackhi_epi16(x[2], x[3]);
    const __m128i a4 = _mm_unpacklo_epi16(x[4], x[5]), a5 = _mm_unpackhi_epi16(x[4], x[5]);
    const __m128i a6 = _mm_unpacklo_epi16(x[6], x[7]), a7 = _mm_unpackhi_epi16(x[6], x[7]);
    const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
    const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
    const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
    const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
    x[0] = _mm_unpacklo_epi64(b0, b4);
    x[1] = _mm_unpackhi_epi64(b0, b4);
    x[2] = _mm_unpacklo_epi64(b1, b5);
    x[3] = _mm_unpackhi_epi64(b1, b5);
    x[4] = _mm_unpacklo_epi64(b2, b6);
    x[5] = _mm_unpackhi_epi64(b2, b6);
    x[6] = _mm_unpacklo_epi64(b3, b7);
    x[7] = _mm_unpackhi_epi64(b3, b7);
}

// Two columns of samples, 8 bytes each, as their bytes interleaved.
inline __m128i Interleaved(__m128i a, __m128i b) {
    const __m128i ab = _mm_packus_epi16(a, b);
    return _mm_unpacklo_epi8(ab, _mm_srli_si128(ab, 8));
}

inline void StoreRows(__m128i rows, uint8_t* first, std::ptrdiff_t stride) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(first), rows);
    // movhps: the high 8 bytes, to any address.
    _mm_storeh_pi(reinterpret_cast<__m64*>(first + stride), _mm_castsi128_ps(rows));
}

} // namespace

void InverseDct8x8Sse2(const int16_t coef[64], uint8_t* out, std::ptrdiff_t stride) {
    __m128i x[8];
    for (int i = 0; i < 8; ++i) x[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(coef + 8 * i));
    // Columns: 2 fraction bits kept, rounded.
    Transform8<11>(x, _mm_set1_epi32(1 << 10));
    Transpose(x);
    // Rows: the remaining 13 + 2 bits and the factor 1/8, rounded, with the
    // level shift of 128 folded into the bias.
    Transform8<18>(x, _mm_set1_epi32((1 << 17) + (128 << 18)));
    // x[c] is now column c of the samples; bytes (held to 0..255), then rows.
    const __m128i t0 = Interleaved(x[0], x[1]), t1 = Interleaved(x[2], x[3]);
    const __m128i t2 = Interleaved(x[4], x[5]), t3 = Interleaved(x[6], x[7]);
    const __m128i u0 = _mm_unpacklo_epi16(t0, t1), u1 = _mm_unpackhi_epi16(t0, t1);
    const __m128i u2 = _mm_unpacklo_epi16(t2, t3), u3 = _mm_unpackhi_epi16(t2, t3);
    StoreRows(_mm_unpacklo_epi32(u0, u2), out, stride);
    StoreRows(_mm_unpackhi_epi32(u0, u2), out + 2 * stride, stride);
    StoreRows(_mm_unpacklo_epi32(u1, u3), out + 4 * stride, stride);
    StoreRows(_mm_unpackhi_epi32(u1, u3), out + 6 * stride, stride);
}

} // namespace dorlix
#endif
