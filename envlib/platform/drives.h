// The machine's drives as the Windows drive calls see them: the logical
// drives in letter order, each with its type code and its size.
#pragma once
#include <cstdint>
#include <string>

namespace plat {

// Drive type codes of GetDriveTypeA.
enum DriveTypeCode : uint32_t {
    kDriveUnknown = 0,
    kDriveNoRootDir = 1,
    kDriveRemovable = 2,
    kDriveFixed = 3,
    kDriveRemote = 4,
    kDriveCdRom = 5,
    kDriveRamDisk = 6,
};

// The letters of the logical drives, upper case, in order ("CDZ").
std::string LogicalDriveLetters();
uint32_t DriveType(char letter);
// Total size and the space available to the caller, in bytes; false when
// the drive cannot be queried (an empty card reader, a folder gone).
bool DriveSpace(char letter, uint64_t& totalBytes, uint64_t& availableBytes);

} // namespace plat
