// Packet files: the packet's bytes up to its length field. In memory a
// packet lives in a zeroed buffer of the size its kind's writers assume.
#pragma once
#include <string>
#include <vector>

#include "localpath.h"
#include "packetcheck.h"

namespace dorlixtool {

struct PacketFile {
    LocalPath path;
    bool exists = false;
    std::string bytes;                 // the file as read
    PacketShape shape;                 // its check
    std::vector<unsigned char> buffer; // the bytes in a buffer of the kind's size (or more)
};

// Reads and checks the file at typed (a missing file is no failure here).
// 0, or the exit code after a refusal (2) or a message (1) when the path is
// refused or the file exists but cannot be read. command names the tool's
// command in messages.
int ReadPacketFile(const std::string& command, const std::string& typed, PacketFile& file);
// Starts an empty packet of the kind in file.buffer.
void StartPacket(PacketFile& file, int kind);
// Writes the packet's bytes up to its length field; false after a message.
bool SavePacket(const std::string& command, const PacketFile& file);
// Prints every damage of the file on standard error.
void ReportDamage(const std::string& command, const PacketFile& file);

} // namespace dorlixtool
