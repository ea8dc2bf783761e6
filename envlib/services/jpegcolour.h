// Y-Cb-Cr samples to blue-green-red pixels as JFIF defines the conversion
// (ITU-R BT.601, full range): red = Y + 1.402 Cr, green = Y - 0.344136 Cb -
// 0.714136 Cr, blue = Y + 1.772 Cb, in steps of 1/65536, each term rounded,
// clamped to 0..255. Chroma stored at a lower resolution is repeated.
#pragma once
#include <algorithm>
#include <cstdint>

namespace dorlix {

// One pixel; cb and cr as stored (centred on 128).
inline void YccPixel(int y, int cb, int cr, uint8_t* out) {
    const int b = cb - 128, r = cr - 128;
    out[0] = static_cast<uint8_t>(std::clamp(y + ((116130 * b + 32768) >> 16), 0, 255));
    out[1] = static_cast<uint8_t>(std::clamp(y + ((-22554 * b - 46802 * r + 32768) >> 16), 0, 255));
    out[2] = static_cast<uint8_t>(std::clamp(y + ((91881 * r + 32768) >> 16), 0, 255));
}

// Rows of `width` pixels, 3 bytes each. Colour rows take luma at full
// resolution and chroma at full (Full) or half (Half: sample x/2 for pixel x)
// horizontal resolution.
void GreyRow(const uint8_t* y, uint8_t* out, int width);
void ColourRowFull(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width);
void ColourRowHalf(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width);
// Two rows with half-width chroma from the same chroma row (4:2:0).
void ColourRowPairHalf(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, uint8_t* out0,
                       uint8_t* out1, int width);

} // namespace dorlix
