// Finding the character set of an XML document.
#include "xmlencoding.h"

namespace dorlixtool {
namespace {

// The length is passed in, not taken from the prefix, because the UTF-16 prefixes hold zero bytes
// that would end a C string early.
bool StartsWith(const std::string& s, const char* prefix, size_t n) {
    return s.size() >= n && s.compare(0, n, prefix, n) == 0;
}

// The encoding="..." of a declaration "<?xml ... ?>" at the start; "" without one.
std::string DeclaredEncoding(const std::string& b, size_t from) {
    if (b.compare(from, 5, "<?xml") != 0) return "";
    const size_t end = b.find("?>", from);
    // Without a closing "?>", the declaration is taken to run to the end of the bytes.
    const std::string decl = b.substr(from, end == std::string::npos ? std::string::npos : end - from);
    size_t at = decl.find("encoding");
    if (at == std::string::npos) return "";
    at = decl.find_first_not_of(" \t\r\n", at + 8);
    if (at == std::string::npos || decl[at] != '=') return "";
    at = decl.find_first_not_of(" \t\r\n", at + 1);
    if (at == std::string::npos || (decl[at] != '"' && decl[at] != '\'')) return "";
    // The value ends at the next quote of the same kind that opened it, so a single-quoted value
    // may hold a double quote.
    const size_t close = decl.find(decl[at], at + 1);
    return close == std::string::npos ? "" : decl.substr(at + 1, close - at - 1);
}

} // namespace

bool IsValidUtf8(const std::string& b) {
    for (size_t i = 0; i < b.size();) {
        const unsigned char c = static_cast<unsigned char>(b[i]);
        const size_t n = c < 0x80             ? 1
                         : (c & 0xE0) == 0xC0 ? 2
                         : (c & 0xF0) == 0xE0 ? 3
                         : (c & 0xF8) == 0xF0 ? 4
                                              : 0;
        // A continuation byte or a byte from 0xF8 up is refused as a lead byte, and so are 0xC0
        // and 0xC1.
        if (n == 0 || i + n > b.size() || (n == 2 && c < 0xC2)) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(b[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

XmlEncoding DetectXmlEncoding(const std::string& b) {
    if (StartsWith(b, "\xEF\xBB\xBF", 3)) return {"UTF-8", 3, false};
    if (StartsWith(b, "\xFF\xFE", 2)) return {"UTF-16LE", 2, false};
    if (StartsWith(b, "\xFE\xFF", 2)) return {"UTF-16BE", 2, false};
    // "<?" in UTF-16 without a mark.
    if (StartsWith(b, "<\0?\0", 4)) return {"UTF-16LE", 0, false};
    if (StartsWith(b, "\0<\0?", 4)) return {"UTF-16BE", 0, false};
    const std::string declared = DeclaredEncoding(b, 0);
    if (!declared.empty()) return {declared, 0, true};
    // Empty input counts as valid UTF-8; bytes such as B0 A1 fail the check, because B0 cannot
    // lead a sequence.
    return {IsValidUtf8(b) ? "UTF-8" : "GB2312", 0, false};
}

} // namespace dorlixtool
