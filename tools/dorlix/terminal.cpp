// What both platforms' terminal texts share.
#include "terminal.h"

#include <cstdio>

namespace dorlixtool {

std::string UndecodedByte(unsigned char c, bool escape) {
    if (!escape) return "?";
    char esc[8];
    std::snprintf(esc, sizeof esc, "\\x%02X", c);
    return esc;
}

std::string CanonicalCharset(const std::string& name) {
    std::string lower;
    for (char c : name)
        lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    // Station files that say GB2312 hold GBK characters too.
    if (lower == "gb2312" || lower == "gbk" || lower == "x-gbk" || lower == "windows-936" ||
        lower == "cp936" || lower == "ms936")
        return "cp936";
    if (lower == "utf8") return "utf-8";
    return lower;
}

} // namespace dorlixtool
