// Standard packets: the input's bytes are the start of a packet buffer of
// each family's stated size (20000 bytes for items, 260000 for process data,
// 150000 for the rest), and a run of operations chosen by the input reads,
// writes, removes, converts, combines and sorts on those buffers. Each buffer
// is allocated at exactly its size, so that any access past it is seen.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dorlix.h"
#include "libfuzzhost.h"

namespace {

// 2884 in CheckInfo is (PACK_BUF - HEAD) / 52 rounded down; 3995, 14997 and 25 in the other checks
// come from ITEM_BUF, PACK_BUF and PRO_BUF less HEAD, divided by 5, 10 and PRO_RECORD.
constexpr size_t ITEM_BUF = 20000;
constexpr size_t PACK_BUF = 150000;
constexpr size_t PRO_BUF = 260000;
constexpr size_t PRO_RECORD = 10028;
constexpr size_t PRO_WRITE = 9964; // Dev_Prodata_Write
constexpr size_t HEAD = 21;

// A heap buffer of exactly size bytes, so a read or write one byte past it lands outside the
// allocation.
struct Buffer {
    explicit Buffer(size_t n) : size(n), bytes(new unsigned char[n]) {}
    // Copies at most size bytes of the image and zeroes the rest, so every byte is rewritten and
    // no earlier input's contents survive.
    void Fill(const std::string& image) {
        const size_t n = std::min(size, image.size());
        memcpy(bytes.get(), image.data(), n);
        memset(bytes.get() + n, 0, size - n);
    }
    size_t size;
    std::unique_ptr<unsigned char[]> bytes;
    void* get() { return bytes.get(); }
};

// A writer's result of 1 or 2 counts as a record written; any other value skips the read-back
// check.
bool Stored(int written) {
    return written == 1 || written == 2;
}

// The 16-bit little-endian count at bytes 12 and 13, e.g. 0x10 and 0x01 give 272.
int Count(const Buffer& b) {
    return b.bytes[12] | b.bytes[13] << 8;
}

// The text up to its first NUL, or all size bytes when there is none.
std::string Text(const unsigned char* p, size_t size) {
    const char* c = reinterpret_cast<const char*>(p);
    return std::string(c, strnlen(c, size));
}

// After a write, the record read back by id carries the text, compared up to 49 characters;
// skipped for negative ids and counts above 2884.
void CheckInfo(Buffer& pack, int id, const char* text, int written) {
    if (!Stored(written) || id < 0 || Count(pack) > 2884) return;
    unsigned char rec[52];
    vz5fuzz::Expect(ParseStdHead_Info(pack.get(), id, rec) == 1, "written information found");
    vz5fuzz::Expect(Text(rec + 2, 50) == std::string(text, strnlen(text, 49)), "written information text");
}

// Reads the 5-byte record back: bytes 2 and 3 hold the check number and byte 4 the judgement; a
// null check or a negative judge skips that comparison.
void CheckItemNew(Buffer& item, int id, const int16_t* check, int judge, int written) {
    if (!Stored(written) || Count(item) > 3995) return;
    unsigned char rec[5];
    vz5fuzz::Expect(ParseStdHead_Item_New(item.get(), id, rec) == 1, "written item found");
    int16_t gotCheck;
    memcpy(&gotCheck, rec + 2, sizeof gotCheck);
    vz5fuzz::Expect(!check || gotCheck == *check, "written check number");
    vz5fuzz::Expect(judge < 0 || rec[4] == judge, "written judgement");
}

// memcmp compares the limits bit for bit, so a NaN limit still matches its own bytes where ==
// would fail.
void CheckStd(Buffer& pack, int id, float first, int written) {
    if (!Stored(written) || id < 0 || Count(pack) > 14997) return;
    unsigned char rec[10];
    const float second = -first;
    vz5fuzz::Expect(ParseStdHead_Std(pack.get(), id, rec) == 1, "written limits found");
    vz5fuzz::Expect(memcmp(rec + 2, &first, 4) == 0 && memcmp(rec + 6, &second, 4) == 0, "written limits");
}

// Static keeps the 10028-byte record off the stack. The count sits at rec + 4 and at the start of
// points; each point is a 20-byte slot compared up to 19 characters.
void CheckProDat(Buffer& pro, int id, Buffer& points, int written) {
    if (!Stored(written) || id < 0 || Count(pro) > 25) return;
    static unsigned char rec[PRO_RECORD];
    vz5fuzz::Expect(ParseStdHead_ProDat(pro.get(), id, rec) == 1, "written curve found");
    int32_t want, got;
    memcpy(&want, points.bytes.get(), 4);
    memcpy(&got, rec + 4, 4);
    vz5fuzz::Expect(got == want, "written point count");
    // Runs only once the counts agree, since Expect aborts before the loop otherwise; a negative
    // count runs no iterations.
    for (int i = 0; i < want; ++i)
        vz5fuzz::Expect(Text(rec + 8 + 20 * i, 19) == Text(points.bytes.get() + 4 + 20 * i, 19),
                        "written point");
}

} // namespace

VZ5_FUZZ_ATTACHED_LIBRARY

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // The image may take every byte, leaving nothing for the operations; the loop then does
    // nothing.
    const std::string image = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, size));
    const std::string second = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 512));

    // Static so the roughly 880 KB of buffers are allocated once; the Fill calls below reset each
    // one for every input.
    static Buffer item(ITEM_BUF), item2(ITEM_BUF), pack(PACK_BUF), pack2(PACK_BUF), pro(PRO_BUF),
        pro2(PRO_BUF);
    static Buffer record(PRO_RECORD), points(PRO_WRITE);
    item.Fill(image);
    pack.Fill(image);
    pro.Fill(image);
    // A second packet for the operations on two: the same header, other records.
    const std::string other = image.substr(0, std::min(image.size(), HEAD)) + second;
    item2.Fill(other);
    pack2.Fill(other);
    pro2.Fill(other);
    // The process-data record is the image without its 21-byte head, or all zeroes when the image
    // is no longer than the head.
    record.Fill(image.size() > HEAD ? image.substr(HEAD) : std::string());
    points.Fill(second);

    unsigned char head[HEAD];
    unsigned char out[PRO_RECORD];
    char text[128];
    // Outputs of the readers, left to carry over from one operation to the next within an input.
    int form = 0, judge = 0, id = 0;
    float max = 0;

    // At most 24 operations. Each one draws all five values before its choice, so every case
    // consumes the input alike.
    for (int n = 0; n < 24 && in.remaining_bytes() > 0; ++n) {
        const int a = in.ConsumeIntegral<int16_t>();
        const int b = in.ConsumeIntegralInRange<int>(-2, 4);
        const int16_t check = in.ConsumeIntegral<int16_t>();
        const std::string s = in.ConsumeRandomLengthString(160);
        const float f = in.ConsumeFloatingPoint<float>();
        switch (in.ConsumeIntegralInRange<int>(0, 47)) {
        // Readers.
        case 0:
            ParseStdHead(pack.get(), head);
            break;
        case 1:
            ParseStdHead_Info(pack.get(), a, out);
            break;
        case 2:
            ParseStdHead_Info_Idx(pack.get(), a, out);
            break;
        case 3:
            ParseStdHead_Item(item.get(), a, out);
            break;
        case 4:
            ParseStdHead_Item_Idx(item.get(), a, out);
            break;
        case 5:
            ParseStdHead_Item_New(item.get(), a, out);
            break;
        case 6:
            ParseStdHead_Item_New_Idx(item.get(), a, out);
            break;
        case 7:
            ParseStdHead_Std(pack.get(), a, out);
            break;
        case 8:
            ParseStdHead_Std_Idx(pack.get(), a, out);
            break;
        case 9:
            ParseStdHead_Std_Java(pack.get(), a, out);
            break;
        case 10:
            ParseStdHead_Std_Idx_Java(pack.get(), a, out);
            break;
        case 11:
            ParseStdHead_ProDat(pro.get(), a, out);
            break;
        case 12:
            ParseStdHead_ProDatEx(pro.get(), s.c_str(), out);
            break;
        case 13:
            ParseStdHead_ProDat_Idx(pro.get(), a, out);
            break;
        case 14:
            ParseStdHead_Result(pack.get(), a, out, &form);
            break;
        case 15:
            ParseStdHead_Result_Idx(pack.get(), a, out, &form);
            break;
        case 16:
            ParseStdHead_Result_Idx_Old(pack.get(), a, out, &form);
            break;
        case 17:
            ParseStdHead_ResultAll(pack.get(), a, text, &judge);
            break;
        case 18:
            ParseStdHead_ResultAll_Idx(pack.get(), a, &id, text, &judge);
            break;
        case 19:
            ParseStdHead_ResultAll_Java(pack.get(), a, text, &judge);
            break;
        case 20:
            ParseStdHead_ResultAll_Idx_Java(pack.get(), a, &id, text, &judge);
            break;
        // Writers, on the buffer of their kind.
        case 21:
            // Writes back the packet's own first 21 bytes, so the head is rewritten unchanged.
            memcpy(head, pack.get(), HEAD);
            WriteStdHead(pack.get(), head);
            break;
        case 22:
            CheckInfo(pack, a, s.c_str(), WriteStdHead_Info(pack.get(), a, s.c_str()));
            break;
        case 23:
            WriteStdHead_Item(item.get(), a);
            break;
        case 24:
            // b & 0xFF equals the byte passed to the writer, e.g. b = -1 becomes 255 on both
            // sides.
            CheckItemNew(item, a, &check, b & 0xFF,
                         WriteStdHead_Item_New(item.get(), a, check, static_cast<unsigned char>(b)));
            break;
        case 25:
            CheckItemNew(item, a, &check, -1, WriteStdHead_Item_New_CheckNum(item.get(), a, check));
            break;
        case 26:
            CheckItemNew(item, a, nullptr, a & 0xFF,
                         WriteStdHead_Item_New_Judge(item.get(), a, static_cast<unsigned char>(a)));
            break;
        case 27:
            // The second limit is -f, as CheckStd expects.
            CheckStd(pack, a, f, WriteStdHead_Std(pack.get(), a, f, -f));
            break;
        case 28:
            // Stores a as the point count in the first 4 bytes of points. The count stays in
            // points for later operations of the same input until the next Fill.
            memcpy(points.get(), &a, sizeof a);
            CheckProDat(pro, a, points, WriteStdHead_ProDat(pro.get(), a, points.get()));
            break;
        case 29:
            WriteStdHead_ProDatEx(pro.get(), s.c_str(), points.get());
            break;
        case 30:
            WriteStdHead_Result(pack.get(), a, s.c_str(), static_cast<unsigned char>(a), b);
            break;
        case 31:
            WriteStdHead_Result_Data(pack.get(), a, s.c_str(), b);
            break;
        case 32:
            WriteStdHead_Result_Judge(pack.get(), a, static_cast<unsigned char>(a), b);
            break;
        case 33:
            RemoveStdHead_Item(item.get(), a);
            break;
        case 34:
            RemoveStdHead_Item_New(item.get(), a);
            break;
        case 35:
            RemoveStdHead_Result(pack.get(), a);
            break;
        // Process-data tools.
        case 36:
            GetProDat_Max(record.get(), &max);
            break;
        case 37:
            GetProDat_Pos(record.get(), f);
            break;
        case 38:
            GetProDatAll_Pos(pro.get(), pro2.get(), f, b);
            break;
        // Results: conversion, combination, sorting.
        case 39:
            CnvResultPack2StdPack(pack.get());
            break;
        case 40:
            CnvStdHead_Result(pack.get(), pack2.get());
            break;
        case 41:
            CnvStdHead_Result_Compatible(pack.get());
            break;
        case 42:
            // b & 1 is 1 for b = -1, 1 and 3, and 0 for -2, 0, 2 and 4.
            if (b & 1)
                Combin_ItemData(item.get(), item2.get());
            else
                Combin_ItemNewData(item.get(), item2.get());
            break;
        case 43:
            Combin_StdData(pack.get(), pack2.get());
            break;
        case 44:
            Combin_VehicleData(pack.get(), pack2.get());
            break;
        case 45:
            Combin_ProData(pro.get(), pro2.get());
            break;
        case 46:
            Combin_ResultData(pack.get(), pack2.get());
            break;
        case 47:
            SortResult(pack.get());
            break;
        }
    }
    return 0;
}
