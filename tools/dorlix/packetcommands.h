// The commands of "dorlix packet" that change records.
#pragma once
#include <string>
#include <vector>

namespace dorlixtool {

// packet put <file> <record words...>
int PutRecord(const std::vector<std::string>& args);
// packet remove <file> item|itemnew|result <id>
int RemoveRecords(const std::vector<std::string>& args);
// A judgement byte with its texts: "0x41 (合格/合格)".
std::string JudgeShown(unsigned judge);

} // namespace dorlixtool
