// The character set of an XML document: its byte-order mark, else the
// encoding its declaration names, else UTF-8 where the bytes are valid
// UTF-8 and code page 936 (the station's own) where they are not.
#pragma once
#include <cstddef>
#include <string>

namespace dorlixtool {

struct XmlEncoding {
    std::string name; // as declared, or the name the tool chose
    size_t bom = 0;   // bytes of the byte-order mark
    bool declared = false;
};

XmlEncoding DetectXmlEncoding(const std::string& bytes);
bool IsValidUtf8(const std::string& bytes);

} // namespace dorlixtool
