// The stages of the JPEG decoder that run for every block and every pixel,
// as a table of functions: the plain C++ forms, which every processor runs,
// or vector forms where the processor has them. Every form gives the same
// bytes for every input.
#pragma once
#include <cstddef>
#include <cstdint>

namespace dorlix {

struct JpegKernels {
    const char* name;
    // 64 dequantised coefficients (natural order) to 8 x 8 samples (jpegidct.h).
    void (*idct)(const int16_t coef[64], uint8_t* out, std::ptrdiff_t stride);
    // A row of blue-green-red pixels from luma alone, and from luma with
    // chroma at full ([0]) or half ([1]) width (jpegcolour.h). Inputs may be
    // read up to 16 samples past the width.
    void (*grey)(const uint8_t* y, uint8_t* out, int width);
    void (*colour[2])(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width);
    // Two rows sharing their half-width chroma row (4:2:0).
    void (*colourPair)(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, uint8_t* out0,
                       uint8_t* out1, int width);
};

const JpegKernels& PlainJpegKernels();

// The SSE2 forms on x86 processors that have SSE2 (every x86-64 one);
// nullptr elsewhere.
const JpegKernels* Sse2JpegKernels();

// The fastest forms this processor runs.
const JpegKernels& BestJpegKernels();

} // namespace dorlix
