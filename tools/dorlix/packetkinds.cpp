// The table of packet kinds.
#include "packetkinds.h"

namespace dorlixtool {
namespace {

// Result writers stop at the end of the 150000-byte buffer, and at 1457
// records whatever their size; the item writers
// of kind 99 make more records (9989) than the item readers take (3995).
constexpr PacketKind KINDS[] = {
    {1, "results, short form", "result", 13, 150000, 0, 1456},
    {2, "results, long form", "result", 103, 150000, 0, (150000 - 21) / 103},
    {3, "results, framed form", "result", 211, 150000, 0, (150000 - 21) / 211},
    {4, "process data", "prodat", 10028, 260000, 25, 25},
    {40, "information", "info", 52, 150000, 2884, 2884},
    {80, "standard limits", "std", 10, 150000, 14997, 14997},
    {99, "test items", "item", 2, 20000, 3995, 9989},
    {100, "test items with check number and judgement", "itemnew", 5, 20000, 3995, 3995},
};

} // namespace

const PacketKind* FindPacketKind(int kind) {
    for (const PacketKind& k : KINDS)
        if (k.kind == kind) return &k;
    return nullptr;
}

std::string PacketKindList() {
    std::string list;
    for (size_t i = 0; i < sizeof KINDS / sizeof KINDS[0]; ++i)
        list += (i == 0                                    ? ""
                 : i + 1 == sizeof KINDS / sizeof KINDS[0] ? " or "
                                                           : ", ") +
                std::to_string(KINDS[i].kind);
    return list;
}

std::string PacketKindNames() {
    std::string names;
    for (const PacketKind& k : KINDS)
        names += (names.empty() ? "" : "; ") + std::to_string(k.kind) + " " + k.name;
    return names;
}

} // namespace dorlixtool
