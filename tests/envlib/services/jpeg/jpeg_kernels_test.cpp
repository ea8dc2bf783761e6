// The vector forms of the JPEG decoder's kernels against the plain forms,
// which the picture tests hold to djpeg's bitmaps: the same bytes for every
// input, including coefficients no real picture has, and nothing written past
// a row's width.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "services/jpegcolour.h"
#include "services/jpegkernels.h"

namespace {

using dorlix::JpegKernels;

const JpegKernels& Plain() {
    return dorlix::PlainJpegKernels();
}

#define VECTOR_KERNELS_OR_SKIP(k)                                                                   \
    const JpegKernels* k = dorlix::Sse2JpegKernels();                                              \
    if (!k) GTEST_SKIP() << "no vector kernels on this processor (the plain ones decode the pictures)"

std::string Samples(void (*idct)(const int16_t*, uint8_t*, std::ptrdiff_t), const int16_t* coef) {
    // Rows 8 bytes apart inside a wider buffer: bytes beside them stay as they were.
    std::string out(16 * 8, '\x5A');
    idct(coef, reinterpret_cast<uint8_t*>(&out[4]), 16);
    return out;
}

TEST(JpegKernels, InverseDctVectorFormGivesThePlainSamplesForEveryCoefficientRange) {
    VECTOR_KERNELS_OR_SKIP(vec);
    std::mt19937 rng(20261207);
    struct Range {
        const char* what;
        int limit;   // largest magnitude
        int density; // coefficients out of 64 that are nonzero, on average
    };
    // Real pictures, then ranges only a forged picture reaches: the columns'
    // results held to 16 bits, and the largest sums of the transform.
    const Range ranges[] = {
        {"photo-like", 600, 12}, {"dense", 2047, 64}, {"sparse extreme", 32767, 3}, {"dense extreme", 32767, 64}};
    for (const Range& r : ranges) {
        std::uniform_int_distribution<int> value(-r.limit, r.limit), position(0, 63);
        for (int n = 0; n < 5000; ++n) {
            alignas(16) int16_t coef[64] = {};
            for (int k = 0; k < 64; ++k)
                if (position(rng) < r.density) coef[k] = static_cast<int16_t>(value(rng));
            ASSERT_EQ(Samples(vec->idct, coef), Samples(Plain().idct, coef)) << r.what << " block " << n;
        }
    }
    // Every coefficient at the limit with every sign pattern of its row and
    // column, which drives the sums of both passes to their largest.
    for (int pattern = 0; pattern < 256; ++pattern) {
        alignas(16) int16_t coef[64];
        for (int k = 0; k < 64; ++k)
            coef[k] = static_cast<int16_t>(((pattern >> (k / 8)) ^ (pattern >> (k % 8))) & 1 ? -32767 : 32767);
        ASSERT_EQ(Samples(vec->idct, coef), Samples(Plain().idct, coef)) << "pattern " << pattern;
    }
}

// Rows converted by a kernel into buffers with guard bytes after the width:
// form -1 grey, 0 full-width chroma, 1 half-width chroma, 2 two rows of
// half-width chroma on one chroma row (the second row's luma from y2).
std::string Converted(const JpegKernels& k, int form, const std::vector<uint8_t>& y, const std::vector<uint8_t>& cb,
                      const std::vector<uint8_t>& cr, int width, const std::vector<uint8_t>& y2 = {}) {
    const size_t row = 3 * static_cast<size_t>(width) + 64;
    std::string out(2 * row, '\x5A');
    uint8_t* to = reinterpret_cast<uint8_t*>(&out[0]);
    if (form < 0)
        k.grey(y.data(), to, width);
    else if (form < 2)
        k.colour[form](y.data(), cb.data(), cr.data(), to, width);
    else
        k.colourPair(y.data(), y2.data(), cb.data(), cr.data(), to, to + row, width);
    return out;
}

// Every luma, blue and red chroma value together, chroma at full width.
TEST(JpegKernels, ColourVectorFormConvertsEverySampleTripleAsThePlainForm) {
    VECTOR_KERNELS_OR_SKIP(vec);
    const int width = 256;
    std::vector<uint8_t> y(width + 32), cb(width + 32), cr(width + 32);
    for (int x = 0; x < width; ++x) y[x] = static_cast<uint8_t>(x);
    for (int b = 0; b < 256; ++b) {
        for (int r = 0; r < 256; ++r) {
            std::fill(cb.begin(), cb.end(), static_cast<uint8_t>(b));
            std::fill(cr.begin(), cr.end(), static_cast<uint8_t>(r));
            const std::string mine = Converted(*vec, 0, y, cb, cr, width);
            std::string judge(3 * width, '\0');
            for (int x = 0; x < width; ++x) dorlix::YccPixel(x, b, r, reinterpret_cast<uint8_t*>(&judge[3 * x]));
            ASSERT_EQ(mine.substr(0, 3 * width), judge) << "Cb " << b << " Cr " << r;
        }
    }
}

// Grey, full and half chroma, and row pairs, on random rows of every width
// up to 70: the same pixels, and the bytes after each row untouched.
TEST(JpegKernels, RowVectorFormsMatchThePlainFormsAtEveryWidth) {
    VECTOR_KERNELS_OR_SKIP(vec);
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> sample(0, 255);
    for (int width = 1; width <= 70; ++width) {
        for (int n = 0; n < 20; ++n) {
            std::vector<uint8_t> y(width + 32), y2(width + 32), cb(width + 32), cr(width + 32);
            for (auto* v : {&y, &y2, &cb, &cr})
                for (uint8_t& s : *v) s = static_cast<uint8_t>(sample(rng));
            for (int form : {-1, 0, 1, 2})
                ASSERT_EQ(Converted(*vec, form, y, cb, cr, width, y2), Converted(Plain(), form, y, cb, cr, width, y2))
                    << "form " << form << " width " << width;
        }
    }
}

} // namespace
