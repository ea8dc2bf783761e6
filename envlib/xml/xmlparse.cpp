// The parse walks the text once, without recursion: the open elements are
// the parent chain of the element last opened, so the depth of a document is
// bounded by its length, not by the stack of the calling thread.
#include "xml/xmlparse.h"

#include <cstring>

#include "xml/xmltoken.h"

namespace dorlix {
namespace {

// An end tag closes parent whatever it says; note where the names differ.
void CheckEndTag(char* endTag, const XmlElement* parent, XmlEndTagCheck& check) {
    SplitXmlTag(endTag); // its first token is the name
    if (!parent) {
        check.strayEnd = endTag;
        return;
    }
    if (XmlTokenIs(endTag, parent->tag)) return;
    if (check.mismatched++ == 0) {
        check.firstEnd = endTag;
        check.firstOpen = parent->tag;
    }
}

std::size_t Depth(const XmlElement* e) {
    std::size_t n = 0;
    for (; e; e = e->parent)
        ++n;
    return n;
}

} // namespace

XmlParseResult ParseXmlInPlace(char* text, std::size_t length, XmlElementPool& pool, XmlElement** root,
                               XmlEndTagCheck* check) {
    *root = nullptr;
    char* pos = text;
    char* const end = text + length;
    XmlElement* parent = nullptr; // innermost open element
    XmlElement* last = nullptr;   // last element made at the current level
    for (;;) {
        char* open = static_cast<char*>(std::memchr(pos, '<', static_cast<std::size_t>(end - pos)));
        if (!open) {
            // The end of the text closes what is open.
            if (check) check->leftOpen = Depth(parent);
            return XmlParseResult::Ok;
        }
        *open = '\0';
        char* tag = open + 1;
        char* close = static_cast<char*>(std::memchr(tag, '>', static_cast<std::size_t>(end - tag)));
        if (!close) return XmlParseResult::UnclosedTag;
        *close = '\0';
        pos = close + 1;

        if (*tag == '!' || *tag == '?') continue; // comments, declarations, instructions
        if (*tag == '/') {
            if (check) CheckEndTag(tag + 1, parent, *check);
            if (!parent) return XmlParseResult::Ok; // at top level it ends the document
            last = parent;
            parent = parent->parent;
            continue;
        }
        XmlElement* e = pool.Take();
        if (!e) return XmlParseResult::NoMemory;
        const bool selfClosing = close > tag && close[-1] == '/';
        if (selfClosing) close[-1] = '\0';
        e->next = nullptr;
        e->child = nullptr;
        e->parent = parent;
        e->tag = tag;
        e->tokens = SplitXmlTag(tag);
        if (last)
            last->next = e;
        else if (parent)
            parent->child = e;
        else
            *root = e;
        if (selfClosing) {
            last = e;
        } else {
            parent = e;
            last = nullptr;
        }
    }
}

} // namespace dorlix
