// Reading, checking and writing packet files.
#include "packetfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "args.h"
#include "dorlix.h"

namespace dorlixtool {

// Reads a packet file, keeps its check, and copies its bytes into a zeroed buffer at least as
// large as the kind's buffer, so the library writers can grow the packet in place. When the file
// is missing, StartPacket writes an empty header into such a buffer. SavePacket writes the buffer
// back up to its length field. A command reads first, then starts or checks the packet, changes
// the buffer and saves last.
int ReadPacketFile(const std::string& command, const std::string& typed, PacketFile& file) {
    if (!ResolveLocalPath(command, "file", typed, file.path)) return REFUSED;
    const Entry entry = EntryAt(file.path.native);
    file.exists = entry != Entry::Missing;
    if (!file.exists) return 0;
    if (entry != Entry::File || !ReadWholeFile(file.path.native, file.bytes)) {
        std::fprintf(stderr, "dorlix %s: %s %s\n", command.c_str(), typed.c_str(),
                     NotAFile(entry == Entry::File ? Entry::Other : entry));
        return 1;
    }
    file.shape = CheckPacket(file.bytes);
    const size_t size = file.shape.kind ? file.shape.kind->buffer : 0;
    // With no known kind, the buffer is just as large as the file.
    file.buffer.assign(std::max(size, file.bytes.size()), 0);
    std::memcpy(file.buffer.data(), file.bytes.data(), file.bytes.size());
    return 0;
}

void StartPacket(PacketFile& file, int kind) {
    const PacketKind* k = FindPacketKind(kind);
    // An unknown kind still gets a 150000-byte buffer.
    file.buffer.assign(k ? k->buffer : 150000, 0);
    unsigned char head[PACKET_HEAD] = {0, 0, 1, 1, 1};
    head[14] = static_cast<unsigned char>(kind);
    WriteStdHead(file.buffer.data(), head);
}

bool SavePacket(const std::string& command, const PacketFile& file) {
    const std::string b(file.buffer.begin(), file.buffer.begin() + PACKET_HEAD);
    // The length is held between the 21-byte header and the buffer's size, so a length field of 0
    // still writes the header.
    const size_t length = std::min<size_t>(std::max<size_t>(U32At(b, 8), PACKET_HEAD), file.buffer.size());
    std::ofstream out(file.path.native, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.buffer.data()), static_cast<std::streamsize>(length));
    out.close();
    // Checked after close, so a failure while flushing also counts.
    if (!out) {
        std::fprintf(stderr, "dorlix %s: cannot write %s\n", command.c_str(), file.path.typed.c_str());
        return false;
    }
    return true;
}

void ReportDamage(const std::string& command, const PacketFile& file) {
    for (const PacketDamage& d : file.shape.damage)
        std::fprintf(stderr, "dorlix %s: %s is damaged at offset %zu: %s\n", command.c_str(),
                     file.path.typed.c_str(), d.offset, d.what.c_str());
}

} // namespace dorlixtool
