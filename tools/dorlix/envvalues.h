// The values an environment item takes, by its type code (and, for the
// two numeric text rows, by its index): what station programs parse from it.
#pragma once
#include <string>

namespace dorlixtool {

struct EnvValueRule {
    std::string fault;   // why the value does not suit the item; empty when it does
    std::string allowed; // what the item takes
};

// value and defaultValue are GB2312; the item's own default always suits it.
EnvValueRule CheckEnvValue(int index, int type, const std::string& value, const std::string& defaultValue);

} // namespace dorlixtool
