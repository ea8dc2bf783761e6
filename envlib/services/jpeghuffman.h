// The entropy-coded data of a JPEG scan: a bit reader that undoes the byte
// stuffing and stops at markers, and Huffman tables decoded through an
// 11-bit lookahead table with a canonical-code search for longer codes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dorlix {

// Where the reader stands: the next bits of the stream from the top bit
// down, how many of them are valid, and the next byte. The decoding loops
// work on a copy of it, which the compiler keeps in registers (nothing takes
// its address: the byte-wise fill goes through the reader's own copy), and
// hand it back to the reader afterwards.
struct JpegBits {
    uint64_t bits = 0;
    const uint8_t* p = nullptr;
    int count = 0;

    uint32_t Peek(int n) const { return static_cast<uint32_t>(bits >> (64 - n)); }
    void Skip(int n) {
        bits <<= n;
        count -= n;
    }
    // n (1..16) bits as the signed value of size n (the EXTEND step).
    int32_t Value(int n) {
        const int32_t v = static_cast<int32_t>(Peek(n));
        Skip(n);
        return v < (1 << (n - 1)) ? v - (1 << n) + 1 : v;
    }
};

class JpegBitReader {
  public:
    JpegBitReader(const uint8_t* data, const uint8_t* end) : end_(end) { at_.p = data; }

    JpegBits Take() const { return at_; }
    void Put(const JpegBits& at) { at_ = at; }

    // At least 56 bits in `at` afterwards. Past a marker or the end of the
    // data zero bits are supplied, and counted, so that Overrun tells a cut
    // stream.
    void Fill(JpegBits& at) {
        // Eight bytes without a 0xFF (no stuffing, no marker) go in at once,
        // as many whole bytes as fit. The bits of the next byte that fit
        // too are that byte's own, so the next fill puts the same bits there.
        if (end_ - at.p >= 8) {
            const uint64_t w = LoadBigEndian(at.p);
            if ((((~w) - 0x0101010101010101u) & w & 0x8080808080808080u) == 0) {
                at.bits |= w >> at.count;
                at.p += (63 - at.count) >> 3;
                at.count |= 56;
                return;
            }
        }
        Put(at);
        FillBytes();
        at = Take();
    }
    void Want(JpegBits& at, int n) {
        if (at.count < n) Fill(at);
    }
    // Bits were taken beyond the data of the scan (of the position put back).
    bool Overrun() const { return at_.count < padding_; }
    // At a restart: drops the buffered bits and steps over the RSTn marker
    // that must follow (fill bytes 0xFF before it allowed).
    bool Restart(int expected);

  private:
    static uint64_t LoadBigEndian(const uint8_t* p) {
        uint64_t w;
        std::memcpy(&w, p, sizeof w);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        w = __builtin_bswap64(w);
#endif
        return w;
    }
    // Byte by byte, undoing the stuffing; zero bytes at a marker or the end.
    void FillBytes();

    JpegBits at_;
    const uint8_t* end_;
    int padding_ = 0;
};

class JpegHuffman {
  public:
    static constexpr int LOOKAHEAD = 11;
    // counts: codes of each length 1..16; symbols in code order. false when
    // the counts describe no prefix code.
    bool Build(const uint8_t counts[16], const uint8_t* symbols, int total);

    // The next symbol, or -1 for a bit pattern that is no code.
    int Decode(JpegBitReader& in, JpegBits& at) const {
        in.Want(at, 32);
        uint32_t e = fast_[at.Peek(LOOKAHEAD)];
        if (e == 0) {
            e = DecodeLong(at.Peek(16));
            if (e == 0) return -1;
        }
        at.Skip(static_cast<int>(e >> 8));
        return static_cast<int>(e & 0xFF);
    }

    // An AC code of at most LOOKAHEAD bits together with the value bits that
    // follow it, where they fit in the lookahead too and the value is small
    // enough that no dequantised coefficient needs clamping (|value| < 128):
    // VALUE_FLAG set, bits 0..4 the bits to skip, 8..11 the run of zeros,
    // 16..31 the value. The end-of-block code: END_FLAG set and its length.
    // Otherwise 0, and Decode takes the code.
    static constexpr int32_t VALUE_FLAG = 0x80, END_FLAG = 0x40;
    int32_t AcWithValue(uint32_t lookahead) const { return withValue_[lookahead]; }

  private:
    // The code longer than the lookahead at the top of the next 16 bits:
    // length << 8 | symbol, 0 for no code.
    uint32_t DecodeLong(uint32_t next16) const;
    void BuildWithValue(int code, int length, uint8_t symbol);

    uint16_t fast_[1 << LOOKAHEAD] = {}; // length << 8 | symbol, 0 for longer codes
    int32_t withValue_[1 << LOOKAHEAD] = {};
    int32_t maxCode_[17] = {};           // last code of each length, -1 none
    int32_t offset_[17] = {};            // symbol index of a code of each length minus that code
    uint8_t symbols_[256] = {};
    int total_ = 0;
};

} // namespace dorlix
