// dorlix xml: the element tree of an XML file as the library's reader sees
// it, one element a line, indented two spaces a level:
//
//   dorlix xml <file>
//
//   name attr="value" attr='value with "quotes"'
//
// The tokens after the name are shown in pairs; a token left over at the end
// is shown alone. Text between tags, comments and declarations are not
// shown, as the reader passes over them. End tags that closed another
// element than they name are reported on standard error. Exit code 0 done (an
// empty document prints nothing), 1 unreadable file or a tag without its ">",
// 2 bad arguments.
#include "command.h"
#include "terminal.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "xml/xmlparse.h"
#include "xml/xmltoken.h"

namespace {

using dorlix::XmlElement;

std::string Shown(const char* token) {
    return dorlixtool::ToTerminal(token, true);
}

std::string Quoted(const char* token) {
    const std::string text = Shown(token);
    const char q = text.find('"') != std::string::npos && text.find('\'') == std::string::npos ? '\'' : '"';
    return q + text + q;
}

// The tokens as the reader split them: the name, then pairs.
std::string Line(const XmlElement& e) {
    const char* t = e.tag;
    std::string line = Shown(t);
    for (std::uint32_t i = 1; i < e.tokens; ++i) {
        t = dorlix::NextSplitToken(t);
        line += (i % 2 ? ' ' + Shown(t) : '=' + Quoted(t));
    }
    return line;
}

// Depth first without recursion: a document may nest deeper than a stack.
void PrintTree(const XmlElement* root) {
    std::string indent;
    for (const XmlElement* e = root; e;) {
        printf("%s%s\n", indent.c_str(), Line(*e).c_str());
        if (e->child) {
            e = e->child;
            indent += "  ";
            continue;
        }
        while (e && !e->next) {
            e = e->parent;
            if (e) indent.resize(indent.size() - 2);
        }
        if (e) e = e->next;
    }
}

// The tree is what the reader sees; the end tags that shaped it otherwise
// than written are worth a word to whoever checks the file.
void WarnEndTags(const std::string& file, const dorlix::XmlEndTagCheck& c) {
    if (c.mismatched)
        fprintf(stderr,
                "dorlix xml: %s: %zu end tag(s) name another element; the first, </%s>, closed <%s>\n",
                file.c_str(), c.mismatched, Shown(c.firstEnd).c_str(), Shown(c.firstOpen).c_str());
    if (c.strayEnd)
        fprintf(stderr,
                "dorlix xml: %s: </%s> closes no element: the document ends there, anything after it is "
                "ignored\n",
                file.c_str(), Shown(c.strayEnd).c_str());
    if (c.leftOpen)
        fprintf(stderr, "dorlix xml: %s: %zu element(s) not closed before the end of the file\n",
                file.c_str(), c.leftOpen);
}

int RunXml(const std::vector<std::string>& args) {
    if (args.size() != 1 || args[0].empty()) {
        fprintf(stderr, "usage: dorlix xml <file>\n");
        return 2;
    }
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
        fprintf(stderr, "dorlix xml: cannot read %s\n", args[0].c_str());
        return 1;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        fprintf(stderr, "dorlix xml: cannot read %s\n", args[0].c_str());
        return 1;
    }
    dorlix::XmlElementPool pool;
    XmlElement* root = nullptr;
    dorlix::XmlEndTagCheck check;
    switch (dorlix::ParseXmlInPlace(text.data(), text.size(), pool, &root, &check)) {
    case dorlix::XmlParseResult::Ok:
        PrintTree(root);
        WarnEndTags(args[0], check);
        return 0;
    case dorlix::XmlParseResult::UnclosedTag:
        fprintf(stderr, "dorlix xml: %s: a \"<\" without its \">\": no document\n", args[0].c_str());
        return 1;
    case dorlix::XmlParseResult::NoMemory:
        break;
    }
    fprintf(stderr, "dorlix xml: %s: out of memory\n", args[0].c_str());
    return 1;
}

const dorlixtool::Registration reg("xml", "xml <file>", RunXml);

} // namespace
