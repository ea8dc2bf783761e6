/*
 * Turns decoded sample rows into 3-byte pixel rows through YccPixel; grey rows copy luma into all
 * three bytes, and the half variants use chroma sample x/2 for pixel x, so pixels 0 and 1 share
 * sample 0.
 */
#include "services/jpegcolour.h"

namespace dorlix {

void GreyRow(const uint8_t* y, uint8_t* out, int width) {
    for (int x = 0; x < width; ++x, out += 3) out[0] = out[1] = out[2] = y[x];
}

void ColourRowFull(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width) {
    for (int x = 0; x < width; ++x, out += 3) YccPixel(y[x], cb[x], cr[x], out);
}

void ColourRowHalf(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* out, int width) {
    for (int x = 0; x < width; ++x, out += 3) YccPixel(y[x], cb[x / 2], cr[x / 2], out);
}

void ColourRowPairHalf(const uint8_t* y0, const uint8_t* y1, const uint8_t* cb, const uint8_t* cr, uint8_t* out0,
                       uint8_t* out1, int width) {
    ColourRowHalf(y0, cb, cr, out0, width);
    ColourRowHalf(y1, cb, cr, out1, width);
}

} // namespace dorlix
