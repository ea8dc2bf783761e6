// dorlix xml: the element tree of an XML file as the library's reader sees
// it, one element a line, indented two spaces a level:
//
//   name attr="value" attr='value with "quotes"'
//
// The tokens after the name are shown in pairs; a token left over at the end
// is shown alone. Text between tags, comments and declarations are not
// shown, as the reader passes over them. The document's text is decoded from
// its own character set and shown in the terminal's. End tags that closed
// another element than they name are reported on standard error.
#include "command.h"
#include "localpath.h"
#include "terminal.h"
#include "xmlencoding.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "args.h"
#include "xml/xmlparse.h"
#include "xml/xmltoken.h"

namespace {

using namespace dorlixtool;
using dorlix::XmlElement;

std::string Shown(const char* token) {
    return Utf8ToTerminal(token);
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
        std::printf("%s%s\n", indent.c_str(), Line(*e).c_str());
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
        std::fprintf(stderr,
                     "dorlix xml: %s: %zu end tag(s) name another element; the first, </%s>, closed <%s>\n",
                     file.c_str(), c.mismatched, Shown(c.firstEnd).c_str(), Shown(c.firstOpen).c_str());
    if (c.strayEnd)
        std::fprintf(stderr,
                     "dorlix xml: %s: </%s> closes no element: the document ends there, anything after it is "
                     "ignored\n",
                     file.c_str(), Shown(c.strayEnd).c_str());
    if (c.leftOpen)
        std::fprintf(stderr, "dorlix xml: %s: %zu element(s) not closed before the end of the file\n",
                     file.c_str(), c.leftOpen);
}

// The document as UTF-8. false when its character set is not known here:
// the text is then decoded as a document without a declaration would be.
bool DocumentText(const std::string& bytes, const std::string& typed, std::string& utf8) {
    const XmlEncoding enc = DetectXmlEncoding(bytes);
    const std::string body = bytes.substr(enc.bom);
    if (DecodeToUtf8(body, enc.name, utf8)) return true;
    std::fprintf(
        stderr,
        "dorlix xml: %s declares the encoding '%s', which is not known here; its text is shown as %s\n",
        typed.c_str(), enc.name.c_str(), IsValidUtf8(body) ? "UTF-8" : "GB2312");
    DecodeToUtf8(body, IsValidUtf8(body) ? "UTF-8" : "GB2312", utf8);
    return false;
}

int RunXml(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: dorlix xml <file>\n");
        return REFUSED;
    }
    LocalPath file;
    if (!ResolveLocalPath("xml", "file", args[0], file)) return REFUSED;
    std::string bytes;
    const Entry entry = EntryAt(file.native);
    if (entry != Entry::File || !ReadWholeFile(file.native, bytes)) {
        std::fprintf(stderr, "dorlix xml: %s %s\n", args[0].c_str(), NotAFile(entry));
        return 1;
    }
    std::string text;
    const bool known = DocumentText(bytes, args[0], text);
    const size_t nul = text.find('\0');
    if (nul != std::string::npos) {
        std::fprintf(stderr, "dorlix xml: %s is no text document: it holds a NUL character (character %zu)\n",
                     args[0].c_str(), nul);
        return 1;
    }
    dorlix::XmlElementPool pool;
    XmlElement* root = nullptr;
    dorlix::XmlEndTagCheck check;
    switch (dorlix::ParseXmlInPlace(text.data(), text.size(), pool, &root, &check)) {
    case dorlix::XmlParseResult::Ok:
        PrintTree(root);
        WarnEndTags(args[0], check);
        return known ? 0 : 1;
    case dorlix::XmlParseResult::UnclosedTag:
        std::fprintf(stderr, "dorlix xml: %s: a \"<\" without its \">\": no document\n", args[0].c_str());
        return 1;
    case dorlix::XmlParseResult::NoMemory:
        break;
    }
    std::fprintf(stderr, "dorlix xml: %s: out of memory\n", args[0].c_str());
    return 1;
}

const char HELP[] = "Prints the element tree of an XML file as the library's reader sees it:\n"
                    "one element a line, indented two spaces a level, the name and then the\n"
                    "tokens after it in pairs as name=\"value\". Text between tags, comments\n"
                    "and declarations are not shown. End tags that close another element\n"
                    "than they name are reported on standard error.\n"
                    "\n"
                    "  xml <file>\n"
                    "\n"
                    "The text is shown in the terminal's character set, whatever the document\n"
                    "is written in: its byte-order mark, else the encoding its declaration\n"
                    "names (UTF-8, GB2312, GBK, GB18030, Big5, ISO-8859-n, UTF-16, ...), else\n"
                    "UTF-8 where the bytes are valid UTF-8 and GB2312 where they are not. A\n"
                    "byte that does not decode is shown as \\xNN.\n"
                    "\n"
                    "Exit codes: 0 done (an empty document prints nothing); 1 a missing or\n"
                    "unreadable file, one that holds NUL characters, a \"<\" without its \">\",\n"
                    "or an encoding not known here (the tree is shown all the same); 2 bad\n"
                    "arguments.\n";

const Registration reg("xml", "xml <file>", HELP, RunXml);

} // namespace
