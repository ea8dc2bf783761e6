// Environment files for the fuzz targets: a complete file as the library
// writes it, changed in the places an input names.
#pragma once
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>

#include "fuzzhost.h"
#include "platform/platform.h"

namespace vz5fuzz {

constexpr size_t ENV_FILE_SIZE = 189598;
constexpr size_t ENV_HEADER_SIZE = 688;
constexpr size_t ENV_ITEMS = ENV_HEADER_SIZE + 4110; // first item in the file
constexpr size_t ENV_ITEM_SIZE = 616;

// A file of the system folder, as the library names it and where it lies.
inline std::string SystemName(const char* name) {
    char dir[300];
    plat::GetSystemDirectory(dir, sizeof dir);
    return std::string(dir) + "\\" + name;
}
inline std::string SystemFile(const char* name) {
    return plat::MapPath(SystemName(name).c_str());
}
// The environment files, likewise.
inline std::string MainName() {
    return SystemName("lwpsenvX.sys");
}
inline std::string BackupName() {
    char dir[300];
    plat::GetWindowsDirectory(dir, sizeof dir);
    return std::string(dir) + "\\inf\\winsenvX.pnf";
}
inline std::string MainFile() {
    return plat::MapPath(MainName().c_str());
}
inline std::string BackupFile() {
    return plat::MapPath(BackupName().c_str());
}

inline std::string ReadWhole(const std::string& path) {
    std::string out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return out;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    fclose(f);
    return out;
}

// Up to `most` changes of an image (as many as the input says): a header
// field, the record's fixed part, or a field of an item, each overwritten by
// bytes of the input. Offsets are those of the environment file; the image
// starts at its byte `first`.
inline void Patch(FuzzedDataProvider& in, std::string& image, size_t first, int most) {
    const int count = in.ConsumeIntegralInRange<int>(0, most);
    for (int k = 0; k < count; ++k) {
        size_t at;
        switch (in.ConsumeIntegralInRange<int>(0, 2)) {
        case 0:
            at = in.ConsumeIntegralInRange<size_t>(0, ENV_HEADER_SIZE - 1);
            break;
        case 1:
            at = in.ConsumeIntegralInRange<size_t>(ENV_HEADER_SIZE, ENV_ITEMS - 1);
            break;
        default: {
            const size_t item = in.ConsumeIntegralInRange<size_t>(0, 299);
            at = ENV_ITEMS + item * ENV_ITEM_SIZE + in.ConsumeIntegralInRange<size_t>(0, ENV_ITEM_SIZE - 1);
            break;
        }
        }
        if (at < first) continue;
        at -= first;
        const std::string bytes = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(1, 300));
        if (at >= image.size()) continue;
        const size_t n = std::min(bytes.size(), image.size() - at);
        image.replace(at, n, bytes, 0, n);
    }
}

} // namespace vz5fuzz
