// The in-place parse of a document text into elements of a pool.
#pragma once
#include <cstddef>

#include "xml/xmlpool.h"

namespace dorlix {

enum class XmlParseResult {
    Ok,          // the text ended, or an end tag at top level ended the parse
    UnclosedTag, // a "<" without a ">" behind it
    NoMemory,    // the pool could not grow
};

// What the parse saw of the end tags. Any end tag closes the innermost open
// element whatever name it carries, so a document whose end tags do not
// match still gives a tree; these tell that it was not the tree written.
struct XmlEndTagCheck {
    std::size_t mismatched = 0;      // end tags naming another element than the one they closed
    const char* firstEnd = nullptr;  // the name in the first of them
    const char* firstOpen = nullptr; // the name of the element it closed
    const char* strayEnd =
        nullptr;              // name in an end tag with no element open: the rest of the text was ignored
    std::size_t leftOpen = 0; // elements still open when the text ended
};

// Cuts text[0..length) in place (each "<" and ">" becomes NUL, as does the
// "/" of a self-closing tag), links one element per start tag and splits its
// tag text into tokens (SplitXmlTag). *root is the first top-level element,
// or null when there is none. Start tags, end tags, "<!...>" and "<?...>"
// are all the markup there is: text between tags is passed over, and any end
// tag closes the innermost open element; check, when given, receives how the
// end tags matched. The text must be followed by a NUL at text[length].
XmlParseResult ParseXmlInPlace(char* text, std::size_t length, XmlElementPool& pool, XmlElement** root,
                               XmlEndTagCheck* check = nullptr);

} // namespace dorlix
