// Names of the drive types in the local code page, as the drive list gives them.
#pragma once
#include <cstdint>

namespace dorlix {
const char* DriveTypeName(uint32_t typeCode);
}
