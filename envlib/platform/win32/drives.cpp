// Drives on Windows: the logical drives and their types and sizes, as the
// drive calls give them.
#include "platform/win32/winapi.h"

#include "platform/drives.h"

namespace plat {

std::string LogicalDriveLetters() {
    const DWORD mask = GetLogicalDrives();
    std::string letters;
    for (int i = 0; i < 26; ++i) {
        if (mask & (DWORD{1} << i)) letters += static_cast<char>('A' + i);
    }
    return letters;
}

uint32_t DriveType(char letter) {
    const char root[] = {letter, ':', '\\', '\0'};
    return GetDriveTypeA(root);
}

bool DriveSpace(char letter, uint64_t& totalBytes, uint64_t& availableBytes) {
    const char root[] = {letter, ':', '\\', '\0'};
    ULARGE_INTEGER available, total, free;
    // An empty card reader must not ask the user to insert a disk.
    const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS);
    const BOOL ok = GetDiskFreeSpaceExA(root, &available, &total, &free);
    SetErrorMode(oldMode);
    if (!ok) return false;
    totalBytes = total.QuadPart;
    availableBytes = available.QuadPart;
    return true;
}

} // namespace plat
