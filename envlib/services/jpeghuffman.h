// The entropy-coded data of a JPEG scan: a bit reader that undoes the byte
// stuffing and stops at markers, and Huffman tables decoded through a
// 9-bit lookahead table with a canonical-code search for longer codes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dorlix {

class JpegBitReader {
  public:
    JpegBitReader(const uint8_t* data, const uint8_t* end) : p_(data), end_(end) {}

    // At least 56 bits in the buffer afterwards. Past a marker or the end of
    // the data zero bits are supplied, and counted, so that Overrun tells a
    // cut stream.
    void Fill() {
        // Eight bytes without a 0xFF (no stuffing, no marker) go in at once,
        // as many whole bytes as fit. The bits of the next byte that fit
        // too are that byte's own, so the next fill puts the same bits there.
        if (end_ - p_ >= 8) {
            const uint64_t w = LoadBigEndian(p_);
            if ((((~w) - 0x0101010101010101u) & w & 0x8080808080808080u) == 0) {
                bits_ |= w >> count_;
                p_ += (63 - count_) >> 3;
                count_ |= 56;
                return;
            }
        }
        FillBytes();
    }
    void Want(int n) {
        if (count_ < n) Fill();
    }
    uint32_t Peek(int n) const { return static_cast<uint32_t>(bits_ >> (64 - n)); }
    void Skip(int n) {
        bits_ <<= n;
        count_ -= n;
    }
    // n (1..16) bits as the signed value of size n (the EXTEND step).
    int32_t Value(int n) {
        const int32_t v = static_cast<int32_t>(Peek(n));
        Skip(n);
        return v < (1 << (n - 1)) ? v - (1 << n) + 1 : v;
    }
    // Bits were taken beyond the data of the scan.
    bool Overrun() const { return count_ < padding_; }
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

    const uint8_t* p_;
    const uint8_t* end_;
    uint64_t bits_ = 0; // the next bits of the stream from the top bit down
    int count_ = 0;     // how many of them are valid
    int padding_ = 0;
};

class JpegHuffman {
  public:
    static constexpr int LOOKAHEAD = 9;
    // counts: codes of each length 1..16; symbols in code order. false when
    // the counts describe no prefix code.
    bool Build(const uint8_t counts[16], const uint8_t* symbols, int total);

    // The next symbol, or -1 for a bit pattern that is no code.
    int Decode(JpegBitReader& in) const {
        in.Want(32);
        const uint16_t e = fast_[in.Peek(LOOKAHEAD)];
        if (e != 0) {
            in.Skip(e >> 8);
            return e & 0xFF;
        }
        return DecodeLong(in);
    }

    // An AC code of at most LOOKAHEAD bits together with the value bits that
    // follow it, where they fit in the lookahead too and the value is small
    // enough that no dequantised coefficient needs clamping (|value| < 128):
    // VALUE_FLAG set, bits 0..4 the bits to skip, 8..11 the run of zeros,
    // 16..31 the value. Otherwise 0, and Decode takes the code.
    static constexpr int32_t VALUE_FLAG = 0x80;
    int32_t AcWithValue(uint32_t lookahead) const { return withValue_[lookahead]; }

  private:
    int DecodeLong(JpegBitReader& in) const;
    void BuildWithValue(int code, int length, uint8_t symbol);

    uint16_t fast_[1 << LOOKAHEAD] = {}; // length << 8 | symbol, 0 for longer codes
    int32_t withValue_[1 << LOOKAHEAD] = {};
    int32_t maxCode_[17] = {};           // last code of each length, -1 none
    int32_t offset_[17] = {};            // symbol index of a code of each length minus that code
    uint8_t symbols_[256] = {};
    int total_ = 0;
};

} // namespace dorlix
