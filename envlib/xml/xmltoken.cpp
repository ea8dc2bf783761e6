// The split of a tag text into its tokens, and the bounded copy of a value.
#include "xml/xmltoken.h"

namespace dorlix {
namespace {

// Ordered so that one comparison tells the bytes that continue a plain token.
enum : unsigned char { PLAIN = 0, QUOTE = 1, SEPARATOR = 2, END = 3 };

struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses() {
        const char separators[] = " \t\r\n=";
        for (int i = 0; separators[i]; ++i)
            of[static_cast<unsigned char>(separators[i])] = SEPARATOR;
        of[static_cast<unsigned char>('"')] = QUOTE;
        of[static_cast<unsigned char>('\'')] = QUOTE;
        of[0] = END;
    }
};
constexpr ByteClasses kClass;

inline unsigned char ClassOf(char c) {
    return kClass.of[static_cast<unsigned char>(c)];
}

} // namespace

// Written tokens never overtake the scan: each token gives up at least the
// delimiter that ends it (or its opening quote) for its NUL, so the packed
// form fits where the text was and bytes are only ever moved towards the start.
std::uint32_t SplitXmlTag(char* tag) {
    char* w = tag;
    const char* r = tag;
    std::uint32_t count = 0;
    for (;;) {
        while (ClassOf(*r) == SEPARATOR)
            ++r;
        const unsigned char kind = ClassOf(*r);
        if (kind == END) break;
        ++count;
        if (kind == QUOTE) {
            const char quote = *r++;
            for (char c; (c = *r) != quote && c; ++r)
                *w++ = c;
            *w++ = '\0';
            if (*r) ++r; // resume after the closing quote
            continue;
        }
        if (w == r) {
            // Nothing packed away yet: the token stays where it is.
            while (ClassOf(*r) <= QUOTE)
                ++r;
            w = const_cast<char*>(r);
        } else {
            while (ClassOf(*r) <= QUOTE)
                *w++ = *r++;
        }
        const bool atEnd = *r == '\0';
        *w++ = '\0'; // may be the separator's own place
        if (atEnd) break;
        ++r; // resume after the one delimiter
    }
    if (count == 0) *tag = '\0';
    return count;
}

std::size_t XmlValueLength(const XmlToken& token) {
    if (token.length <= XML_VALUE_MAX) return token.length;
    // GB2312 and GBK: a byte from 0x81 on leads a two-byte character.
    std::size_t n = 0;
    while (n < XML_VALUE_MAX) {
        const std::size_t step = static_cast<unsigned char>(token.text[n]) >= 0x81 ? 2 : 1;
        if (n + step > XML_VALUE_MAX) break;
        n += step;
    }
    return n;
}

} // namespace dorlix
