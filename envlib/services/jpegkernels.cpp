#include "services/jpegkernels.h"

#include "services/jpegcolour.h"
#include "services/jpegidct.h"
#include "services/jpegsse2.h"

#if defined(__i386__)
#include <cpuid.h>
#endif

namespace dorlix {

const JpegKernels& PlainJpegKernels() {
    static const JpegKernels plain = {"plain", InverseDct8x8, GreyRow, {ColourRowFull, ColourRowHalf},
                                        ColourRowPairHalf};
    return plain;
}

const JpegKernels* Sse2JpegKernels() {
#if defined(__x86_64__) || defined(__i386__)
    static const JpegKernels sse2 = {"sse2", InverseDct8x8Sse2, GreyRowSse2, {ColourRowFullSse2, ColourRowHalfSse2},
                                      ColourRowPairHalfSse2};
#if defined(__i386__)
    // The 32-bit library runs on processors older than SSE2 too (Pentium
    // III, Athlon XP), which Windows XP and 7 still ran on: ask once.
    static const bool has = [] {
        unsigned a, b, c, d;
        return __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2) != 0;
    }();
    if (!has) return nullptr;
#endif
    return &sse2;
#else
    return nullptr;
#endif
}

const JpegKernels& BestJpegKernels() {
    const JpegKernels* sse2 = Sse2JpegKernels();
    return sse2 ? *sse2 : PlainJpegKernels();
}

} // namespace dorlix
