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

} // namespace dorlix
