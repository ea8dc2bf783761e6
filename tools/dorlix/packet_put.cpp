// dorlix packet put / remove: one record added, replaced or removed through
// the library's writers, after every argument was checked against the field
// it goes into and the file against the record's kind.
#include "packetcommands.h"
#include "packetfile.h"
#include "terminal.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "args.h"
#include "dorlix.h"

namespace dorlixtool {
namespace {

// Implements "packet put" and "packet remove". PutRecord checks the record word, the word count
// and the id, then hands over to one Put function per word. Each of these checks its own
// arguments, then calls OpenFor to read and check the file or start a new packet. The library
// writer then changes f.buffer in place, and Written turns the writer's code into a message and
// saves. RemoveRecords follows the same order with the library's removers and compares the header
// count before and after. The file is written only through SavePacket, after a writer or remover
// succeeded.
const char PUT_USAGE[] =
    "usage: dorlix packet put <file> info <id> <text> | item <id> | itemnew <id> <check> <judge> | "
    "std <id> <first> <second> | prodat <id>|name=<name> <x,y>... | result <id> <text> <judge> "
    "[form]\n";
const char REMOVE_USAGE[] = "usage: dorlix packet remove <file> item|itemnew|result <id>\n";

// A 4-byte count plus 498 slots of 20 bytes fill the write size exactly: 4 + 498 × 20 = 9964.
constexpr int MAX_POINTS = 498;
constexpr size_t PRODATA_WRITE_SIZE = 9964;

// The identifier ranges of the record words.
struct IdRange {
    long long lo, hi;
    const char* note;
};
// Words without a range of their own, std among them, get 0 to 65535; the prodat range stops at
// the largest int because ids are passed to the writers as int.
IdRange IdRangeOf(const std::string& word) {
    if (word == "info") return {1000, 1299, "information identifiers"};
    if (word == "item" || word == "itemnew") return {200, 499, "test items"};
    if (word == "result")
        return {1000, 50000, "results; merges drop those below 1000, conversions those above 50000"};
    if (word == "prodat") return {0, 2147483647, ""};
    return {0, 65535, ""};
}

// A judgement: a verdict 0-4 in the low four bits and a grade 0-5 in the high four.
bool JudgeArg(const std::string& command, const std::string& text, unsigned char& judge) {
    const char* allowed =
        "a verdict 0-4 (0 未检, 1 合格, 2 否决, 3 建议, 4 不判) plus a grade 0x00 or 0x10-0x50 "
        "(一级, 二级, 三级, 合格, 不合格), such as 0x41";
    long long v = 0;
    if (!ParseWhole(text, v)) return Refuse(command, "judge", text, "is not a whole number", allowed), false;
    if (v < 0 || v > 255) return Refuse(command, "judge", text, "is out of range", allowed), false;
    // The verdict is the low nibble and the grade the high one. For example, 0x41 passes (verdict
    // 1, grade 0x40), 0x15 fails on its verdict 5, and 0x60 fails on its grade.
    if ((v & 0x0F) > 4)
        return Refuse(command, "judge", text, "has no verdict in its low four bits", allowed), false;
    if ((v & 0xF0) > 0x50)
        return Refuse(command, "judge", text, "has no grade in its high four bits", allowed), false;
    judge = static_cast<unsigned char>(v);
    return true;
}

// A station text for a field of size bytes (the terminator included).
bool TextArg(const std::string& command, const std::string& name, const std::string& text, size_t size,
             std::string& gb) {
    if (!FromTerminal(text, gb))
        return Refuse(command, name, text, "has a character that code page 936 cannot write",
                      "GB2312 characters"),
               false;
    // The size counts GB2312 bytes with the terminator, so a 50-byte field takes 49 bytes: at most
    // 24 two-byte characters.
    if (gb.size() >= size)
        return Refuse(command, name, text, "is " + std::to_string(gb.size()) + " bytes in GB2312",
                      "at most " + std::to_string(size - 1) + " bytes"),
               false;
    return true;
}

// One point "x,y" of a process-data curve, into its 20-byte slot.
bool PointArg(const std::string& command, const std::string& text, char* slot) {
    const char* allowed = "x,y: two decimal numbers, at most 19 characters";
    const size_t comma = text.find(',');
    double x = 0, y = 0;
    // The point is parsed only to check it; the slot gets the text exactly as typed, so "12.5,3"
    // is stored as those 6 characters.
    if (comma == std::string::npos || !ParseDecimal(text.substr(0, comma), x) ||
        !ParseDecimal(text.substr(comma + 1), y) || !std::isfinite(x) || !std::isfinite(y))
        return Refuse(command, "point", text, "is not a point", allowed), false;
    // At most 19 characters leaves at least one zero byte in the 20-byte slot, because the
    // caller's buffer is zeroed.
    if (text.size() > 19) return Refuse(command, "point", text, "is too long", allowed), false;
    std::memcpy(slot, text.data(), text.size());
    return true;
}

// The kinds a record word goes into.
bool KindTakes(const std::string& word, int kind) {
    // Result records fit any of the three result kinds; every other word must be the word of the
    // file's own kind.
    if (word == "result") return kind >= 1 && kind <= 3;
    const PacketKind* k = FindPacketKind(kind);
    return k && word == k->word;
}

std::string KindsOf(const std::string& word) {
    if (word == "result") return "1, 2 or 3";
    // The first of these kinds whose word matches; an unknown word gives an empty string, which
    // PutRecord takes as "no record word".
    for (int kind : {4, 40, 80, 99, 100})
        if (FindPacketKind(kind)->word == word) return std::to_string(kind);
    return "";
}

// The file as the command needs it: readable and whole, of a kind that takes
// the record word; a missing file is started with the word's kind when
// create is set. 0 or the exit code.
int OpenFor(const std::string& command, const std::string& typed, const std::string& word, bool create,
            PacketFile& f) {
    // A refused path or an unreadable file ends here with its exit code; a missing file does not.
    if (const int rc = ReadPacketFile(command, typed, f)) return rc;
    if (!f.exists) {
        if (!create) {
            std::fprintf(stderr, "dorlix %s: %s does not exist%s\n", command.c_str(), typed.c_str(),
                         word == "result" ? "; start it with 'dorlix packet new 1|2|3 <file>'" : "");
            return 1;
        }
        // create is only passed as true for words with a single kind, so std::stoi always gets one
        // number here; result and remove pass false.
        StartPacket(f, std::stoi(KindsOf(word)));
        return 0;
    }
    // A damaged file is never handed to a writer.
    if (!f.shape.damage.empty()) {
        ReportDamage(command, f);
        std::fprintf(stderr, "dorlix %s: %s was left as it is\n", command.c_str(), typed.c_str());
        return 1;
    }
    // Refuse's result is the exit code of the refusal.
    if (!KindTakes(word, f.shape.kind->kind))
        return Refuse(command, "record", word,
                      "does not go into " + typed + ", a kind " + std::to_string(f.shape.kind->kind) +
                          " packet (" + f.shape.kind->name + ")",
                      f.shape.kind->word + std::string(" records, or a kind ") + KindsOf(word) + " packet");
    return 0;
}

// The writer's result as the tool reports it; 0 or the exit code.
int Written(const std::string& command, const PacketFile& f, int r) {
    // The writer's codes as the tool reads them: 2 appended, 1 replaced, -1 and -3 full; anything
    // else is reported with its number.
    switch (r) {
    case 2:
        std::printf("2 appended\n");
        return SavePacket(command, f) ? 0 : 1;
    case 1:
        std::printf("1 replaced\n");
        return SavePacket(command, f) ? 0 : 1;
    case -1:
    case -3: {
        // The kind comes from the buffer, not from f.shape, because a packet started by
        // StartPacket has no shape.
        const PacketKind* k = FindPacketKind(f.buffer[14]);
        std::fprintf(stderr, "dorlix %s: %s is full: a kind %d packet holds at most %u records\n",
                     command.c_str(), f.path.typed.c_str(), k ? k->kind : 0, k ? k->writeLimit : 0);
        return 1;
    }
    default:
        std::fprintf(stderr, "dorlix %s: the writer refused the record (%d)\n", command.c_str(), r);
        return 1;
    }
}

int PutInfo(const std::vector<std::string>& a, long long id) {
    const std::string cmd = "packet put";
    std::string gb;
    PacketFile f;
    // Information records keep a 50-byte text after their 2-byte id.
    if (!TextArg(cmd, "text", a[4], 50, gb)) return REFUSED;
    if (const int rc = OpenFor(cmd, a[1], "info", true, f)) return rc;
    return Written(cmd, f, WriteStdHead_Info(f.buffer.data(), static_cast<int>(id), gb.c_str()));
}

int PutItemNew(const std::vector<std::string>& a, long long id) {
    const std::string cmd = "packet put";
    long long check = 0;
    unsigned char judge = 0;
    PacketFile f;
    // The check number goes to the writer as a short, hence the int16 range.
    if (!WholeArg(cmd, "check", a[4], -32768, 32767, check, "int16") || !JudgeArg(cmd, a[5], judge))
        return REFUSED;
    if (const int rc = OpenFor(cmd, a[1], "itemnew", true, f)) return rc;
    return Written(
        cmd, f,
        WriteStdHead_Item_New(f.buffer.data(), static_cast<int>(id), static_cast<short>(check), judge));
}

int PutStd(const std::vector<std::string>& a, long long id) {
    const std::string cmd = "packet put";
    float first = 0, second = 0;
    PacketFile f;
    if (!FloatArg(cmd, "first", a[4], first) || !FloatArg(cmd, "second", a[5], second)) return REFUSED;
    if (const int rc = OpenFor(cmd, a[1], "std", true, f)) return rc;
    return Written(cmd, f, WriteStdHead_Std(f.buffer.data(), static_cast<int>(id), first, second));
}

int PutProDat(const std::vector<std::string>& a) {
    const std::string cmd = "packet put";
    // A "name=" prefix selects the named writer in place of the numeric id.
    const bool named = a[3].rfind("name=", 0) == 0;
    long long id = 0;
    std::string name;
    if (named) {
        if (!TextArg(cmd, "name", a[3].substr(5), 20, name)) return REFUSED;
        // The text after "name=" has to hold at least one byte.
        if (name.empty()) return Refuse(cmd, "name", a[3], "is empty", "name=<1 to 19 bytes>");
    } else {
        const IdRange r = IdRangeOf("prodat");
        if (!WholeArg(cmd, "id", a[3], r.lo, r.hi, id, r.note)) return REFUSED;
    }
    // Every word after the id is a point; WordsFit already made sure there is at least one, so
    // "put f prodat 7 1,2 3,4" gives 2.
    const size_t points = a.size() - 4;
    if (points > MAX_POINTS)
        return Refuse(cmd, "points", std::to_string(points), "are too many", "1 to 498 points");
    // The buffer is zeroed so that each slot ends in a terminator and unused slots stay empty; the
    // count is a 4-byte int32 at the start, and point i goes at 4 + 20 × i.
    std::vector<char> data(PRODATA_WRITE_SIZE, 0);
    const int32_t count = static_cast<int32_t>(points);
    std::memcpy(data.data(), &count, sizeof count);
    for (size_t i = 0; i < points; ++i)
        if (!PointArg(cmd, a[4 + i], &data[4 + 20 * i])) return REFUSED;
    PacketFile f;
    // The file is opened only after every point was accepted.
    if (const int rc = OpenFor(cmd, a[1], "prodat", true, f)) return rc;
    return Written(cmd, f,
                   named ? WriteStdHead_ProDatEx(f.buffer.data(), name.c_str(), data.data())
                         : WriteStdHead_ProDat(f.buffer.data(), static_cast<int>(id), data.data()));
}

int PutResult(const std::vector<std::string>& a, long long id) {
    const std::string cmd = "packet put";
    unsigned char judge = 0;
    long long form = 0;
    if (!JudgeArg(cmd, a[5], judge)) return REFUSED;
    if (a.size() == 7 && !WholeArg(cmd, "form", a[6], 1, 2, form, "1 short, 2 long")) return REFUSED;
    PacketFile f;
    if (const int rc = OpenFor(cmd, a[1], "result", false, f)) return rc;
    // The file exists here (create is false) and its check passed, so this byte is a known result
    // kind.
    const int kind = f.buffer[14];
    // Without a form: the packet's own (long for kind 2, short otherwise).
    if (form == 0) form = kind == 2 ? 2 : 1;
    // The text field of the records the packet holds: short records keep 9 bytes, long ones 99.
    const bool longText = kind == 2 || (kind == 3 && form == 2);
    std::string gb;
    // The text is checked only after opening, because its limit depends on the packet's kind.
    if (!TextArg(cmd, "text", a[4], longText ? 100 : 10, gb)) return REFUSED;
    return Written(cmd, f,
                   WriteStdHead_Result(f.buffer.data(), static_cast<int>(id), gb.c_str(), judge,
                                       static_cast<int>(form)));
}

// The number of words a record takes after "put <file> <word>".
bool WordsFit(const std::string& word, size_t words) {
    if (word == "info") return words == 2;
    if (word == "item") return words == 1;
    if (word == "itemnew" || word == "std") return words == 3;
    if (word == "prodat") return words >= 2;
    if (word == "result") return words == 3 || words == 4;
    return false;
}

} // namespace

int PutRecord(const std::vector<std::string>& a) {
    const std::string cmd = "packet put";
    if (a.size() < 4) {
        std::fprintf(stderr, "%s", PUT_USAGE);
        return REFUSED;
    }
    const std::string& word = a[2];
    // KindsOf doubles as the check that the word is known.
    if (KindsOf(word).empty())
        return Refuse(cmd, "record", word, "is no record word", "info, item, itemnew, std, prodat or result");
    if (!WordsFit(word, a.size() - 3)) {
        std::fprintf(stderr, "%s", PUT_USAGE);
        return REFUSED;
    }
    // prodat reads its own id, which may be a name.
    if (word == "prodat") return PutProDat(a);
    const IdRange r = IdRangeOf(word);
    long long id = 0;
    if (!WholeArg(cmd, "id", a[3], r.lo, r.hi, id, r.note)) return REFUSED;
    if (word == "info") return PutInfo(a, id);
    if (word == "itemnew") return PutItemNew(a, id);
    if (word == "std") return PutStd(a, id);
    if (word == "result") return PutResult(a, id);
    // Only item is left; it takes no arguments after its id.
    PacketFile f;
    if (const int rc = OpenFor(cmd, a[1], "item", true, f)) return rc;
    return Written(cmd, f, WriteStdHead_Item(f.buffer.data(), static_cast<int>(id)));
}

int RemoveRecords(const std::vector<std::string>& a) {
    const std::string cmd = "packet remove";
    if (a.size() != 4) {
        std::fprintf(stderr, "%s", REMOVE_USAGE);
        return REFUSED;
    }
    const std::string& word = a[2];
    if (word != "item" && word != "itemnew" && word != "result")
        return Refuse(cmd, "record", word, "cannot be removed", "item, itemnew or result");
    const IdRange r = IdRangeOf(word);
    long long id = 0;
    if (!WholeArg(cmd, "id", a[3], r.lo, r.hi, id, r.note)) return REFUSED;
    PacketFile f;
    if (const int rc = OpenFor(cmd, a[1], word, false, f)) return rc;
    // An empty packet is reported as having no such record, and no remover is called.
    const unsigned before = f.shape.count;
    const int rc = before == 0         ? -2
                   : word == "item"    ? RemoveStdHead_Item(f.buffer.data(), static_cast<int>(id))
                   : word == "itemnew" ? RemoveStdHead_Item_New(f.buffer.data(), static_cast<int>(id))
                                       : RemoveStdHead_Result(f.buffer.data(), static_cast<int>(id));
    // The count after the removal is read from the buffer's header (little-endian at offset 12),
    // because f.shape still holds the count as read.
    const unsigned after = f.buffer[12] | f.buffer[13] << 8;
    // A success that left the count unchanged is also treated as "no such record", and nothing is
    // saved.
    if (rc != 1 || after == before) {
        if (rc == -7)
            std::fprintf(stderr, "dorlix %s: no memory\n", cmd.c_str());
        else
            std::fprintf(stderr, "dorlix %s: %s has no %s %lld; left as it is\n", cmd.c_str(), a[1].c_str(),
                         word.c_str(), id);
        return 1;
    }
    // The message mentions kind 3 after a result removal from a kind 1 or 2 packet.
    std::printf("%u removed%s\n", before - after,
                word == "result" && f.shape.kind->kind != 3 ? " (the packet now holds framed results, kind 3)"
                                                            : "");
    // The file is saved only after at least one record was removed.
    return SavePacket(cmd, f) ? 0 : 1;
}

} // namespace dorlixtool
