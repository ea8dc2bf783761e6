/*
 * Fills the bit reader byte by byte where the header's eight-byte path cannot, steps over restart
 * markers, and builds each Huffman table. Build turns the canonical codes into an 11-bit lookahead
 * table of length and symbol, a second table joining short AC codes with their value bits, and
 * per-length bounds that DecodeLong searches for codes of 12 to 16 bits.
 */
#include "services/jpeghuffman.h"

#include <cstring>

namespace dorlix {

void JpegBitReader::FillBytes() {
    JpegBits& at = at_;
    // Loops while a whole byte still fits; at count 56 the byte takes bits 7..0 and count reaches
    // 64.
    while (at.count <= 56) {
        uint32_t byte = 0;
        // 0xFF is data only before 0x00, which is skipped. Any other 0xFF, like the end, leaves p
        // in place and feeds zero bits counted in padding_, so Overrun can tell that the scan ran
        // out.
        if (at.p < end_ && (*at.p != 0xFF || (at.p + 1 < end_ && at.p[1] == 0x00))) {
            byte = *at.p;
            at.p += byte == 0xFF ? 2 : 1;
        } else {
            padding_ += 8;
        }
        at.bits |= static_cast<uint64_t>(byte) << (56 - at.count);
        at.count += 8;
    }
}

bool JpegBitReader::Restart(int expected) {
    // Bits and padding of the ended interval are dropped, so the next fill starts after the
    // marker.
    at_.bits = 0;
    at_.count = 0;
    padding_ = 0;
    const uint8_t*& p = at_.p;
    if (p >= end_ || *p != 0xFF) return false;
    while (p < end_ && *p == 0xFF)
        ++p;
    if (p >= end_ || *p != 0xD0 + expected) return false;
    ++p;
    return true;
}

// Canonical codes: each length's codes follow the previous length's last
// code, shifted left by one.
bool JpegHuffman::Build(const uint8_t counts[16], const uint8_t* symbols, int total) {
    if (total > 256) return false;
    total_ = total;
    std::memset(fast_, 0, sizeof fast_);
    std::memset(withValue_, 0, sizeof withValue_);
    std::memcpy(symbols_, symbols, static_cast<size_t>(total));
    int32_t code = 0;
    int index = 0;
    for (int len = 1; len <= 16; ++len) {
        const int n = counts[len - 1];
        // E.g. counts 1, 2: length 1 holds code 0 at index 0; at length 2, code is 2, so offset is
        // 1 - 2 = -1 and codes 2 and 3 map to indices 1 and 2.
        offset_[len] = index - code;
        // -1 makes DecodeLong's test fail for every code of a length without codes.
        maxCode_[len] = n ? code + n - 1 : -1;
        for (int i = 0; i < n; ++i, ++code, ++index) {
            // More codes than the length holds make no prefix code; the
            // lookahead entries of such a code would lie past the table.
            if (code >= (1 << len)) return false;
            if (len <= LOOKAHEAD) {
                const int shift = LOOKAHEAD - len;
                // Every lookahead pattern starting with the code gets its entry; a 3-bit code
                // fills 2^8 entries.
                for (int fill = 0; fill < (1 << shift); ++fill)
                    fast_[(code << shift) | fill] = static_cast<uint16_t>(len << 8 | symbols_[index]);
                BuildWithValue(code, len, symbols_[index]);
            }
        }
        code <<= 1;
    }
    return true;
}

void JpegHuffman::BuildWithValue(int code, int length, uint8_t symbol) {
    const int run = symbol >> 4, size = symbol & 15;
    if (symbol == 0) {
        const int shift = LOOKAHEAD - length;
        for (int fill = 0; fill < (1 << shift); ++fill) withValue_[(code << shift) | fill] = END_FLAG | length;
        return;
    }
    // Values wider than 7 bits, or not fitting the lookahead, leave 0 so Decode takes the code.
    if (size == 0 || size > 7 || length + size > LOOKAHEAD) return;
    const int shift = LOOKAHEAD - length - size;
    for (int bits = 0; bits < (1 << size); ++bits) {
        // The EXTEND step: a leading 0 bit makes the value negative.
        const int value = bits < (1 << (size - 1)) ? bits - (1 << size) + 1 : bits;
        const int32_t entry = static_cast<int32_t>(static_cast<uint32_t>(value) << 16) | run << 8 | VALUE_FLAG |
                              (length + size);
        const int first = ((code << size) | bits) << shift;
        for (int fill = 0; fill < (1 << shift); ++fill) withValue_[first | fill] = entry;
    }
}

uint32_t JpegHuffman::DecodeLong(uint32_t next16) const {
    for (int len = LOOKAHEAD + 1; len <= 16; ++len) {
        const int32_t code = static_cast<int32_t>(next16 >> (16 - len));
        if (code <= maxCode_[len]) {
            const int index = offset_[len] + code;
            // Keeps counts that promise more symbols than were given from reading past them.
            if (index < 0 || index >= total_) return 0;
            return static_cast<uint32_t>(len << 8 | symbols_[index]);
        }
    }
    return 0;
}

} // namespace dorlix
