// dorlix packet: show and build standard packet files for testing station
// programs. Records are read and written only through the library's packet
// exports; the file's shape is checked first, so that a damaged or cut file
// is reported as such, with the records that can still be read.
#include "command.h"
#include "packetcommands.h"
#include "packetfile.h"
#include "terminal.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "args.h"
#include "dorlix.h"

namespace dorlixtool {

// The judgement as its byte in hexadecimal followed by the library's text for it, converted for
// the terminal. Because text starts zeroed, a code for which the library writes nothing shows as
// "0x41 ()" rather than as garbage.
std::string JudgeShown(unsigned judge) {
    char text[64] = {};
    GetJudgeString(static_cast<int>(judge), text, 0);
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", judge);
    return std::string(hex) + " (" + ToTerminal(text) + ")";
}

} // namespace dorlixtool

namespace {

using namespace dorlixtool;

// Little-endian: the bytes 34 12 give 0x1234.
unsigned U16(const unsigned char* p) {
    return p[0] | (p[1] << 8);
}
// Each byte is widened before it is shifted, so the top byte shifted by 24 cannot overflow a
// signed int. The bytes 78 56 34 12 give 0x12345678.
unsigned long U32(const unsigned char* p) {
    return (unsigned long)p[0] | ((unsigned long)p[1] << 8) | ((unsigned long)p[2] << 16) |
           ((unsigned long)p[3] << 24);
}
// The four little-endian bytes as a float32. memcpy moves the bit pattern without an aliasing
// cast: 00 00 80 3F gives 0x3F800000, which is 1.0 in IEEE single precision.
float F32(const unsigned char* p) {
    uint32_t v = uint32_t(U32(p));
    float f;
    std::memcpy(&f, &v, sizeof f);
    return f;
}

// Station texts in the terminal; a byte that does not convert is shown
// escaped rather than lost.
std::string Shown(const unsigned char* field, size_t size) {
    // The text stops at the first NUL or at size, whichever comes first, so a field filled to its
    // end without a NUL is still bounded.
    size_t n = strnlen(reinterpret_cast<const char*>(field), size);
    return ToTerminal(std::string(reinterpret_cast<const char*>(field), n), true);
}

// One record by position through the kind's reader; false when the reader
// does not give it.
bool PrintRecord(const PacketFile& f, unsigned i) {
    const unsigned char* pack = f.buffer.data();
    const int idx = static_cast<int>(i);
    // 10028 bytes is the end of the largest layout read below: the process data name at offset
    // 10008 plus its 20 bytes. Every reader writes into this one buffer.
    std::vector<unsigned char> out(10028);
    // Kinds 40, 99, 100, 80 and 4 each have their own reader. Every other kind falls to the result
    // readers in the default branch.
    switch (f.shape.kind->kind) {
    case 40:
        if (ParseStdHead_Info_Idx(pack, idx, out.data()) != 1) return false;
        // Information record: the id as a u16 at 0, then a text field of 50 bytes at 2.
        std::printf("%u: id %u  text \"%s\"\n", i, U16(&out[0]), Shown(&out[2], 50).c_str());
        return true;
    case 99:
        if (ParseStdHead_Item_Idx(pack, idx, out.data()) != 1) return false;
        std::printf("%u: item %u\n", i, U16(&out[0]));
        return true;
    case 100:
        if (ParseStdHead_Item_New_Idx(pack, idx, out.data()) != 1) return false;
        // The check is a signed 16-bit value, so the bytes FF FF print as -1. The judgement is the
        // single byte at 4.
        std::printf("%u: item %u  check %d  judge %s\n", i, U16(&out[0]), int(int16_t(U16(&out[2]))),
                    JudgeShown(out[4]).c_str());
        return true;
    case 80:
        if (ParseStdHead_Std_Idx(pack, idx, out.data()) != 1) return false;
        // Standard limits record: the id at 0, then two float32 values at 2 and 6.
        std::printf("%u: id %u  first %g  second %g\n", i, U16(&out[0]), double(F32(&out[2])),
                    double(F32(&out[6])));
        return true;
    case 4: {
        if (ParseStdHead_ProDat_Idx(pack, idx, out.data()) != 1) return false;
        // Process data record: a u32 id at 0 and a signed point count at 4. The points are 20-byte
        // texts from offset 8, and the name is at 10008. The loop stops at 500 whatever the count
        // says, because point 500 would start at 8 + 20 * 500 = 10008, where the name lies. A
        // negative count prints no points.
        const long points = long(int32_t(U32(&out[4])));
        std::printf("%u: id %lu  name \"%s\"  points %ld:", i, U32(&out[0]), Shown(&out[10008], 20).c_str(),
                    points);
        for (long k = 0; k < points && k < 500; ++k)
            std::printf(" %s", Shown(&out[8 + 20 * k], 20).c_str());
        std::printf("\n");
        return true;
    }
    default: {
        int form = 0;
        // The file's shape decides between the old and the current result reader. Each reader
        // reports the record's form through form.
        const int r = f.shape.oldResults ? ParseStdHead_Result_Idx_Old(pack, idx, out.data(), &form)
                                         : ParseStdHead_Result_Idx(pack, idx, out.data(), &form);
        // Only forms 1 and 2 have a layout here; any other form counts as unreadable.
        if (r <= 0 || (form != 1 && form != 2)) return false;
        const bool shortForm = form == 1;
        // In both forms the judgement byte follows the text field. Short form: 10 bytes of text at
        // 2, judgement at 12. Long form: 100 bytes at 2, judgement at 102.
        std::printf("%u: id %u  form %d  judge %s  text \"%s\"\n", i, U16(&out[0]), form,
                    JudgeShown(out[shortForm ? 12 : 102]).c_str(),
                    Shown(&out[2], shortForm ? 10 : 100).c_str());
        return true;
    }
    }
}

// Reads the fixed header offsets: sync at 0-1, flags at 2-5, length as a u32 at 8, count as a u16
// at 12, kind at 14. The caller must ensure at least PACKET_HEAD bytes. The kind is looked up
// again from byte 14, so an unknown byte prints "no packet kind".
void PrintHeader(const PacketFile& f) {
    const unsigned char* h = f.buffer.data();
    const PacketKind* kind = FindPacketKind(h[14]);
    std::printf("sync %02X %02X  flags %u %u %u %u  length %lu  count %u  kind %u (%s)%s\n", h[0], h[1], h[2],
                h[3], h[4], h[5], U32(h + 8), U16(h + 12), h[14], kind ? kind->name : "no packet kind",
                f.shape.oldResults ? ", old format" : "");
}

int Dump(const std::vector<std::string>& a) {
    if (a.size() != 2) {
        std::fprintf(stderr, "usage: dorlix packet dump <file>\n");
        return REFUSED;
    }
    PacketFile f;
    // A nonzero result from reading the file is already the exit code and is passed on as it is.
    if (const int rc = ReadPacketFile("packet dump", a[1], f)) return rc;
    if (!f.exists) {
        std::fprintf(stderr, "dorlix packet dump: %s does not exist\n", a[1].c_str());
        return 1;
    }
    // A file too short for a header prints none but still goes on to the record listing and the
    // damage report.
    if (f.bytes.size() >= PACKET_HEAD) PrintHeader(f);
    // Records are walked by the offsets the shape check found. A record the check marked bad is
    // shown with its reason and not handed to a reader.
    for (unsigned i = 0; i < f.shape.records.size(); ++i) {
        const auto bad = f.shape.badRecords.find(i);
        if (bad != f.shape.badRecords.end()) {
            std::printf("%u: damaged at offset %zu: %s\n", i, f.shape.records[i], bad->second.c_str());
        } else if (!PrintRecord(f, i)) {
            std::printf("%u: unreadable at offset %zu\n", i, f.shape.records[i]);
            // A record the reader refuses is added to the damage list, so it appears in the report
            // and makes the exit code 1.
            f.shape.damage.push_back({f.shape.records[i], "record " + std::to_string(i) + " is unreadable"});
        }
    }
    // The header's count is compared with the records actually found: a count of 5 with 3 found
    // prints "(3 of 5 records shown ...)".
    if (f.shape.kind && f.shape.records.size() < f.shape.count)
        std::printf("(%zu of %u records shown: the file is damaged)\n", f.shape.records.size(),
                    f.shape.count);
    ReportDamage("packet dump", f);
    // Any damage gives exit code 1, including records that proved unreadable during this dump.
    return f.shape.damage.empty() ? 0 : 1;
}

int New(const std::vector<std::string>& a) {
    if (a.size() != 3) {
        std::fprintf(stderr, "usage: dorlix packet new <kind> <file>\n");
        return REFUSED;
    }
    long long kind = 0;
    // The int cast wraps a large value: 4294967336 (2^32 + 40) becomes 40, a known kind. The test
    // kind > 255 runs on the uncast value and refuses it.
    if (!ParseWhole(a[1], kind) || !FindPacketKind(static_cast<int>(kind)) || kind > 255)
        return Refuse("packet new", "kind", a[1], "is no packet kind", PacketKindNames());
    PacketFile f;
    // The file is read even for a new packet, to resolve the path and to learn whether something
    // is already there.
    if (const int rc = ReadPacketFile("packet new", a[2], f)) return rc;
    // Any existing file is refused, whether it is a sound packet or a damaged one.
    if (f.exists) {
        std::fprintf(stderr, "dorlix packet new: %s exists already; remove it first to start it afresh\n",
                     a[2].c_str());
        return 1;
    }
    StartPacket(f, static_cast<int>(kind));
    return SavePacket("packet new", f) ? 0 : 1;
}

int RunPacket(const std::vector<std::string>& args) {
    // Each handler gets the full list, subcommand word included, so dump expects 2 arguments and
    // new expects 3.
    const std::string what = args.empty() ? std::string() : args[0];
    if (what == "dump") return Dump(args);
    if (what == "new") return New(args);
    if (what == "put") return PutRecord(args);
    if (what == "remove") return RemoveRecords(args);
    std::fprintf(stderr, "usage: dorlix packet dump <file> | new <kind> <file> | put <file> <record...> | "
                         "remove <file> item|itemnew|result <id>\n");
    return REFUSED;
}

const char HELP[] = "Standard packet files: a 21-byte header and records of one kind, as the\n"
                    "station programs exchange them. A file holds the packet's bytes up to its\n"
                    "length field. Texts are typed and shown in the terminal's character set\n"
                    "and stored as GB2312. Whole numbers are decimal or 0x hexadecimal.\n"
                    "\n"
                    "  packet new <kind> <file>       an empty packet; kind 1 results (short),\n"
                    "                                 2 results (long), 3 results (framed),\n"
                    "                                 4 process data, 40 information, 80 standard\n"
                    "                                 limits, 99 test items, 100 test items with\n"
                    "                                 check number and judgement\n"
                    "  packet put <file> info <id> <text>              id 1000-1299, text 49 bytes\n"
                    "  packet put <file> item <id>                     id 200-499\n"
                    "  packet put <file> itemnew <id> <check> <judge>  check -32768-32767\n"
                    "  packet put <file> std <id> <first> <second>     id 0-65535, float32 limits\n"
                    "  packet put <file> prodat <id>|name=<name> <x,y>...  1-498 points\n"
                    "  packet put <file> result <id> <text> <judge> [form]  id 1000-50000,\n"
                    "                                 form 1 (short, text 9 bytes) or 2 (long, 99)\n"
                    "  packet remove <file> item|itemnew|result <id>\n"
                    "  packet dump <file>             the header and every record\n"
                    "\n"
                    "A judgement is a verdict 0-4 (未检, 合格, 否决, 建议, 不判) plus a grade\n"
                    "0x00 or 0x10-0x50 (一级, 二级, 三级, 合格, 不合格): 0x41 is 合格/合格.\n"
                    "put starts a packet of the record's kind in a missing file (results need\n"
                    "'packet new 1|2|3' first) and refuses records of another kind than the\n"
                    "file's. A damaged file is reported with the offset of each fault; dump\n"
                    "still shows the records that can be read, put and remove leave it alone.\n"
                    "\n"
                    "Exit codes: 0 done; 1 a missing, unreadable, damaged or full file, or no\n"
                    "record to remove; 2 a refused argument.\n";

const Registration reg("packet",
                       "packet dump <file> | new <kind> <file> | put <file> <record...> | remove <file> "
                       "item|itemnew|result <id>",
                       HELP, RunPacket);

} // namespace
