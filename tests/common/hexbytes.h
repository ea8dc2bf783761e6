// Bytes as lower-case hex text, for test messages and for texts that pass
// between processes whatever their code page.
#pragma once
#include <cstdio>
#include <string>

namespace vz5test {

inline std::string Hex(const std::string& bytes) {
    std::string hex;
    char two[3];
    for (unsigned char c : bytes) {
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    return hex;
}

} // namespace vz5test
