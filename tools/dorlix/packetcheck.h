// The shape of a packet file, checked before any reader or writer sees it:
// the header, the count against the file's size and the kind's limits, the
// length field, and the marks, identifiers and texts of each record.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "packetkinds.h"

namespace dorlixtool {

struct PacketDamage {
    size_t offset;
    std::string what;
};

struct PacketShape {
    const PacketKind* kind = nullptr;         // null: no whole header with sync bytes and a known kind
    unsigned count = 0;                       // as the header says
    bool oldResults = false;                  // kind 3 with a type byte before each record
    std::vector<size_t> records;              // offsets of the records that lie whole in the file
    std::map<size_t, std::string> badRecords; // record index: what is wrong with it
    std::vector<PacketDamage> damage;         // everything wrong, records included, in file order
};

PacketShape CheckPacket(const std::string& file);

// Little-endian fields.
unsigned U16At(const std::string& b, size_t at);
unsigned long U32At(const std::string& b, size_t at);

} // namespace dorlixtool
