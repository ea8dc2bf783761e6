// Tokens of a tag text: element names, attribute names and values. Blanks,
// tabs, CR, LF and "=" separate them; a token opened by a quote runs to the
// same quote. Nothing is decoded, and the split never leaves the tag text.
#pragma once
#include <cstddef>
#include <cstdint>

namespace dorlix {

struct XmlToken {
    const char* text;
    std::size_t length;
};

// Longest value GetAttr hands out, in bytes: the caller's buffer holds
// XML_VALUE_SIZE bytes with the NUL.
constexpr std::size_t XML_VALUE_MAX = 255;
constexpr std::size_t XML_VALUE_SIZE = XML_VALUE_MAX + 1;

// Splits the NUL-terminated tag text in place into its tokens, packed from
// the start of the text one after the other, each ending with a NUL (quotes
// removed), and returns how many there are. A text without a token becomes
// the empty text. The packed tokens never need more room than the text had.
std::uint32_t SplitXmlTag(char* tag);

// The token after t in a split tag text.
inline const char* NextSplitToken(const char* t) {
    while (*t)
        ++t;
    return t + 1;
}

// Byte-for-byte comparison of a whole split token with a name.
inline bool XmlTokenIs(const char* token, const char* name) {
    while (*token && *token == *name) {
        ++token;
        ++name;
    }
    return *token == *name;
}

// The length of token to copy into a value buffer: all of it up to
// XML_VALUE_MAX bytes, else cut there without splitting a double-byte character.
std::size_t XmlValueLength(const XmlToken& token);

} // namespace dorlix
