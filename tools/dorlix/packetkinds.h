// The kinds of standard packets, their records and the limits the library's
// writers and readers keep to.
#pragma once
#include <cstddef>
#include <string>

namespace dorlixtool {

constexpr size_t PACKET_HEAD = 21;

struct PacketKind {
    int kind;
    const char* name;    // "information"
    const char* word;    // the record word of "packet put": "info"
    size_t record;       // bytes of one record (framed records for kind 3)
    size_t buffer;       // the buffer the writers assume
    unsigned readLimit;  // the most records the readers take; 0: only the buffer bounds them
    unsigned writeLimit; // the most records the writers make
};

// The kind's entry; null for a byte that is no packet kind.
const PacketKind* FindPacketKind(int kind);
// "1, 2, 3, 4, 40, 80, 99 or 100"
std::string PacketKindList();
// "1 results, short form; 2 ..." for help texts and refusals.
std::string PacketKindNames();

} // namespace dorlixtool
