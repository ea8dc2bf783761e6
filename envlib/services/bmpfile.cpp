/*
 * Builds a whole 24-bit bitmap file in one heap buffer: the constructor sizes it, writes both
 * headers and zeros the row padding, and Rows hands the pixel area to a writer top row first. The
 * file stores rows bottom-up, so Rows starts at the last stored row and steps backwards through a
 * negative stride.
 */
#include "services/bmpfile.h"

#include <cstring>
#include <limits>
#include <new>

#include "packet/layout.h"

namespace dorlix {
using packet::Put16;
using packet::Put32;

// Rounds 24 bits per pixel up to whole 32-bit words, e.g. width 5 gives (120 + 31) / 32 * 4 = 16
// bytes, 15 of pixels and 1 of padding.
std::size_t BmpRowSize(int width) {
    return (24 * static_cast<std::size_t>(width) + 31) / 32 * 4;
}

BmpFile::BmpFile(int width, int height) : height_(height), rowSize_(BmpRowSize(width)) {
    // Worked in 64 bits so that a huge width times height is refused with bad_alloc instead of
    // wrapping round to a small size.
    const uint64_t size = static_cast<uint64_t>(rowSize_) * static_cast<uint64_t>(height) + BMP_HEADER_SIZE;
    if (size > std::numeric_limits<uint32_t>::max() || size > std::numeric_limits<std::size_t>::max())
        throw std::bad_alloc();
    size_ = static_cast<std::size_t>(size);
    // Left uninitialised: the decoder writes every pixel, only headers and
    // padding are set here.
    bytes_.reset(new uint8_t[size_]);
    uint8_t* h = bytes_.get();
    std::memset(h, 0, BMP_HEADER_SIZE);
    h[0] = 'B';
    h[1] = 'M';
    Put32(h, 2, static_cast<uint32_t>(size_));
    Put32(h, 10, BMP_HEADER_SIZE);
    Put32(h, 14, 40);
    Put32(h, 18, static_cast<uint32_t>(width));
    Put32(h, 22, static_cast<uint32_t>(height));
    Put16(h, 26, 1);
    Put16(h, 28, 24);
    const std::size_t pixels = 3 * static_cast<std::size_t>(width);
    // Rows without padding skip this, e.g. width 4 gives 12 pixel bytes and a 12-byte row.
    if (pixels < rowSize_)
        for (int y = 0; y < height; ++y)
            std::memset(h + BMP_HEADER_SIZE + y * rowSize_ + pixels, 0, rowSize_ - pixels);
}

PixelRows BmpFile::Rows() const {
    // Row 0 of the picture is the last row of the file.
    PixelRows rows;
    rows.top = bytes_.get() + BMP_HEADER_SIZE + static_cast<std::size_t>(height_ - 1) * rowSize_;
    rows.stride = -static_cast<std::ptrdiff_t>(rowSize_);
    return rows;
}

} // namespace dorlix
