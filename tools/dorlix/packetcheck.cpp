// Checks of a packet file's bytes against the packet layout.
#include "packetcheck.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace dorlixtool {

// Checks a packet file's bytes in a fixed order: the header's size, the 55 AA sync bytes, the kind
// at offset 14 and the count at offset 12 against the kind's limit. Each of these stops the check
// with one damage entry and no records. WalkRecords then steps through the records by the kind's
// size, or by each record's type byte for old kind 3 files, and RecordFault checks each one.
// CheckPacket adds a truncation entry and matches the length at offset 8 against where the walk
// ended. U16At and U32At read little-endian fields.
unsigned U16At(const std::string& b, size_t at) {
    return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

unsigned long U32At(const std::string& b, size_t at) {
    unsigned long v = 0;
    // Bytes are read from at + 3 down to at, so 10 27 00 00 gives 0x2710, that is 10000.
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(b[at + static_cast<size_t>(i)]);
    return v;
}

namespace {

std::string Hex2(const std::string& b, size_t at) {
    // "XX XX" and its terminator take 6 of the 8 bytes.
    char text[8];
    std::snprintf(text, sizeof text, "%02X %02X", static_cast<unsigned char>(b[at]),
                  static_cast<unsigned char>(b[at + 1]));
    return text;
}

bool Terminated(const std::string& b, size_t at, size_t size) {
    // Callers only pass ranges that WalkRecords found whole in the file.
    return std::memchr(b.data() + at, 0, size) != nullptr;
}

// What is wrong with the record at offset at (size bytes), or "".
std::string RecordFault(const std::string& b, int kind, bool old, size_t at) {
    switch (kind) {
    case 40:
        return Terminated(b, at + 2, 50) ? "" : "its text has no terminator";
    case 99:
    case 100: {
        const unsigned id = U16At(b, at);
        return id >= 200 && id <= 499 ? "" : "item " + std::to_string(id) + " is outside 200 to 499";
    }
    case 4: {
        // The count is read as signed, so a value with the top bit set shows as negative. 500
        // points of 20 bytes fill the 10000 bytes after the 8-byte start, and the 20-byte name
        // follows at 10008.
        const long points = static_cast<long>(static_cast<int32_t>(U32At(b, at + 4)));
        if (points < 0 || points > 500)
            return "point count " + std::to_string(points) + " is outside 0 to 500";
        return Terminated(b, at + 10008, 20) ? "" : "its name has no terminator";
    }
    case 1:
        return Terminated(b, at + 2, 10) ? "" : "its text has no terminator";
    case 2:
        return Terminated(b, at + 2, 100) ? "" : "its text has no terminator";
    case 3: {
        if (old) {
            // Old results: a type byte 1 gives a 10-byte text, any other a 100-byte one, after the
            // type byte and a 2-byte id.
            const bool shortForm = b[at] == 1;
            return Terminated(b, at + 3, shortForm ? 10 : 100) ? "" : "its text has no terminator";
        }
        // A framed record is 211 bytes: AA BB at 0, a 4-byte form at 2, the text at 8, and FF EE
        // at 209 and 210.
        if (static_cast<unsigned char>(b[at]) != 0xAA || static_cast<unsigned char>(b[at + 1]) != 0xBB)
            return "start marks " + Hex2(b, at) + ", not AA BB";
        if (static_cast<unsigned char>(b[at + 209]) != 0xFF ||
            static_cast<unsigned char>(b[at + 210]) != 0xEE)
            return "end marks " + Hex2(b, at + 209) + " at offset " + std::to_string(at + 209) +
                   ", not FF EE";
        const long form = static_cast<long>(static_cast<int32_t>(U32At(b, at + 2)));
        if (form != 1 && form != 2)
            return "form " + std::to_string(form) + " is neither 1 (short) nor 2 (long)";
        return Terminated(b, at + 8, 100) ? "" : "its text has no terminator";
    }
    }
    return "";
}

// Old-format results: a type byte 1 or 2 before a short or long record.
bool LooksOld(const std::string& b) {
    // Framed records start with AA, so a 1 or 2 after the header marks the old format.
    return b.size() > PACKET_HEAD && (b[PACKET_HEAD] == 1 || b[PACKET_HEAD] == 2);
}

// Walks the records that lie whole in the file; returns where the walk ended.
size_t WalkRecords(const std::string& b, PacketShape& s) {
    size_t at = PACKET_HEAD;
    for (unsigned i = 0; i < s.count; ++i) {
        size_t size = s.kind->record;
        if (s.oldResults) {
            if (at >= b.size()) break;
            const int type = b[at];
            // After an unknown type byte the sizes of later records are unknown, so the walk stops
            // at that offset; CheckPacket then sees its damage there and adds no second truncation
            // entry.
            if (type != 1 && type != 2) {
                s.damage.push_back({at, "record " + std::to_string(i) + ": result type byte " +
                                            std::to_string(type) + " is neither 1 (short) nor 2 (long)"});
                return at;
            }
            size = type == 1 ? 1 + 13 : 1 + 103;
        }
        // A record cut by the end of the file ends the walk without being listed.
        if (at + size > b.size()) break;
        const std::string fault = RecordFault(b, s.kind->kind, s.oldResults, at);
        if (!fault.empty()) {
            // The key is the record's index in records, which here equals i.
            s.badRecords[s.records.size()] = fault;
            s.damage.push_back({at, "record " + std::to_string(i) + ": " + fault});
        }
        s.records.push_back(at);
        at += size;
    }
    return at;
}

} // namespace

PacketShape CheckPacket(const std::string& b) {
    PacketShape s;
    if (b.size() < PACKET_HEAD) {
        s.damage.push_back(
            {b.size(), "truncated: the header needs 21 bytes, the file has " + std::to_string(b.size())});
        return s;
    }
    if (static_cast<unsigned char>(b[0]) != 0x55 || static_cast<unsigned char>(b[1]) != 0xAA) {
        s.damage.push_back({0, "not a packet: the sync bytes are " + Hex2(b, 0) + ", not 55 AA"});
        return s;
    }
    const int kind = static_cast<unsigned char>(b[14]);
    s.count = U16At(b, 12);
    s.kind = FindPacketKind(kind);
    if (!s.kind) {
        s.damage.push_back(
            {14, "kind " + std::to_string(kind) + " is no packet kind (" + PacketKindList() + ")"});
        return s;
    }
    // Without a read limit, the count is held to what fits in the buffer: for kind 1, (150000 -
    // 21) / 13 = 11536 records.
    const unsigned most = s.kind->readLimit
                              ? s.kind->readLimit
                              : static_cast<unsigned>((s.kind->buffer - PACKET_HEAD) / s.kind->record);
    if (s.count > most) {
        s.damage.push_back({12, "count " + std::to_string(s.count) + " is above the " + std::to_string(most) +
                                    " records that a kind " + std::to_string(kind) + " packet holds"});
        return s;
    }
    s.oldResults = kind == 3 && s.count > 0 && LooksOld(b);
    const size_t end = WalkRecords(b, s);
    // No truncation entry is added when the walk already stopped at a damage entry at the same
    // offset.
    if (s.records.size() < s.count && (s.damage.empty() || s.damage.back().offset != end)) {
        s.damage.push_back({end, "truncated: the count at offset 12 says " + std::to_string(s.count) +
                                     " records, the file holds " + std::to_string(s.records.size()) +
                                     " whole; record " + std::to_string(s.records.size()) + " at offset " +
                                     std::to_string(end) + (end < b.size() ? " is cut" : " is missing")});
    }
    const unsigned long length = U32At(b, 8);
    // The length is checked only when every record is whole. For example, kind 40 with 3 records
    // must say 21 + 3 × 52 = 177.
    if (s.records.size() == s.count && length != end)
        s.damage.push_back({8, "the length " + std::to_string(length) +
                                   " at offset 8 does not match the records, "
                                   "which end at " +
                                   std::to_string(end)});
    // A stable sort keeps the order of entries at the same offset.
    std::stable_sort(s.damage.begin(), s.damage.end(),
                     [](const PacketDamage& a, const PacketDamage& b) { return a.offset < b.offset; });
    return s;
}

} // namespace dorlixtool
