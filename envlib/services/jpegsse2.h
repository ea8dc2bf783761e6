// The JPEG decoder's kernels in SSE2 vector code (x86 only). Each gives the
// same bytes as its plain form in jpegidct.h and jpegcolour.h for every
// input. Their files are built with SSE2 enabled even on 32-bit x86, where
// they run only after the processor has said it has SSE2: this header
// declares, and their files use, nothing but plain functions and the
// intrinsics, so that no inline code built for SSE2 is shared with the rest.
#pragma once
#if defined(__x86_64__) || defined(__i386__)
#include <cstddef>
#include <cstdint>

namespace dorlix {

void InverseDct8x8Sse2(const int16_t coef[64], uint8_t* out, std::ptrdiff_t stride);

// The row kernels read the inputs up to the next multiple of 16 pixels
// (luma, and full-resolution chroma) or of 8 samples (half-resolution
// chroma); they write exactly `width` pixels.
void GreyRowSse2(const uint8_t* y, uint8_t* out, int width);
void ColourRowFullSse2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width);
void ColourRowHalfSse2(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width);
void ColourRowPairHalfSse2(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, uint8_t* out0,
                           uint8_t* out1, int width);

} // namespace dorlix
#endif
