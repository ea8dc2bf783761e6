// The drive list: every logical drive with its type, its name in the local
// code page and its size in KiB.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "core/export.h"
#include "dorlix.h"
#include "platform/drives.h"
#include "services/drives.h"

namespace dorlix {
const char* DriveTypeName(uint32_t code) {
    switch (code) {
    case plat::kDriveRemovable:
        return "\xbf\xc9\xd2\xc6\xb6\xaf\xca\xbd\xb4\xc5\xc5\xcc"; // removable disk
    case plat::kDriveFixed:
        return "\xd3\xb2\xc5\xcc"; // hard disk
    case plat::kDriveRemote:
        return "\xcd\xf8\xc2\xe7\xb4\xc5\xc5\xcc"; // network disk
    case plat::kDriveCdRom:
        return "\xb9\xe2\xc7\xfd"; // optical drive
    case plat::kDriveRamDisk:
        return "\xd0\xe9\xc4\xe2"
               "RAM"
               "\xb4\xc5\xc5\xcc"; // virtual RAM disk
    default:
        return "\xce\xb4\xd6\xaa\xc9\xe8\xb1\xb8"; // unknown device
    }
}
} // namespace dorlix

namespace {

// KiB in the record's 32-bit field; a disk beyond 2 TiB reads as full
// rather than as a wrapped-round small or negative size.
int KiB(uint64_t bytes) {
    return static_cast<int>(std::min<uint64_t>(bytes / 1024, INT32_MAX));
}

template <size_t N> void CopyText(char (&field)[N], const char* text) {
    std::strncpy(field, text, N - 1);
    field[N - 1] = '\0';
}

void FillEntry(char letter, DriveInfo& d) {
    std::memset(&d, 0, sizeof d);
    d.letter[0] = letter;
    d.typeCode = static_cast<int>(plat::DriveType(letter));
    CopyText(d.typeName, dorlix::DriveTypeName(static_cast<uint32_t>(d.typeCode)));
    CopyText(d.unit, "KB");
    uint64_t total = 0, available = 0;
    if (plat::DriveSpace(letter, total, available)) {
        d.totalKB = KiB(total);
        d.freeKB = KiB(available);
        d.sizeValid = 1;
    }
}
} // namespace

static_assert(sizeof(DriveInfo) == 186 && sizeof(DriveList) == 4 + 26 * 186, "drive record layout");

extern "C" DORLIX_API int DORLIX_CALL GetSysDriverInfo(DriveList* record) {
    return dorlix::Guarded(0, [&] {
        if (!record) return 0;
        const std::string letters = plat::LogicalDriveLetters();
        int n = 0;
        for (char letter : letters) {
            if (n == 26) break;
            FillEntry(letter, record->drive[n++]);
        }
        record->count = n;
        return 1;
    });
}
