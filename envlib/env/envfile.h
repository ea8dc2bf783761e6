// Reading and writing the environment file as a whole.
#pragma once
#include "env/envrecord.h"

#include <string>

namespace dorlix {

enum class EnvFileState { Missing, Damaged, Good };

// Reads the file at winPath. Only a complete file with the magic text is Good
// and copied into image; a missing or damaged file leaves image untouched.
EnvFileState ReadEnvFile(const std::string& winPath, SysEnvFile& image);
// Replaces the file at winPath by image as a whole (plat::WriteFileWhole);
// true when it was written.
bool WriteEnvFile(const std::string& winPath, const SysEnvFile& image);
// The state ReadEnvFile would find, without keeping what it read.
EnvFileState ProbeEnvFile(const std::string& winPath);
// True when the file can be opened for reading.
bool EnvFileOpens(const std::string& winPath);

} // namespace dorlix
