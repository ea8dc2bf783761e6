// Checks of the environment's files, byte for byte: the main file
// (lwpsenvX.sys, a 688-byte header and the record) and the export files
// (*.LWPENV, an MD5 digest and the record).
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace dorlixtool {

struct EnvDamage {
    size_t offset;
    std::string what;
};

// Size, format version, magic text, and each item's type code and text
// terminators. firstCut: the first item that does not lie whole in the file
// (300 when every item does).
std::vector<EnvDamage> CheckEnvFile(const std::string& bytes, int& firstCut);
// Size, the digest text at offset 0, and the digest over bytes 64 to the end.
std::vector<EnvDamage> CheckExportFile(const std::string& bytes);

} // namespace dorlixtool
