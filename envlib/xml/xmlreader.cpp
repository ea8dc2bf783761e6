// The reader of the process: the whole-file load and the walk with one cursor.
#include "xml/xmlreader.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "platform/platform.h"
#include "xml/xmltoken.h"

namespace dorlix {
namespace {

XmlReader g_reader;

// GetAttr reads the split tokens a word at a time: the document text has
// this many zero bytes behind its NUL, so that no word read leaves it.
constexpr std::size_t TEXT_PADDING = 8;
static_assert(std::endian::native == std::endian::little, "the word reads take the first byte as the lowest");

// The whole file, a NUL and the padding behind it; false when it cannot be
// opened, read, or held in memory.
bool ReadWhole(const char* winPath, std::unique_ptr<char[]>& text, std::size_t& length) {
    // A folder opens for reading on POSIX, with a meaningless length.
    if (plat::DirectoryExists(winPath)) return false;
    const std::string native = plat::MapPath(winPath);
    std::FILE* file = std::fopen(native.c_str(), "rb");
    if (!file) return false;
    bool ok = false;
    long size = -1;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    if (size >= 0 && std::fseek(file, 0, SEEK_SET) == 0) {
        text.reset(new (std::nothrow) char[static_cast<std::size_t>(size) + 1 + TEXT_PADDING]);
        if (text) {
            length = std::fread(text.get(), 1, static_cast<std::size_t>(size), file);
            std::memset(text.get() + length, 0, 1 + TEXT_PADDING);
            ok = !std::ferror(file);
        }
    }
    std::fclose(file);
    return ok;
}

std::uint64_t LoadWord(const char* p) {
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// A bit set in the byte of each NUL of w, at least for the first NUL.
std::uint64_t NulBytes(std::uint64_t w) {
    return (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
}

int FirstByte(std::uint64_t bits) {
    return std::countr_zero(bits) / 8;
}

// The token after the split token t, whose first word is w.
const char* TokenAfter(const char* t, std::uint64_t w) {
    for (std::uint64_t nul = NulBytes(w);; nul = NulBytes(w = LoadWord(t))) {
        if (nul) return t + FirstByte(nul) + 1;
        t += 8;
    }
}

} // namespace

XmlReader& TheXmlReader() {
    return g_reader;
}

int XmlReader::Load(const char* winPath) {
    if (!winPath) return 0;
    std::unique_ptr<char[]> text;
    std::size_t length = 0;
    if (!ReadWhole(winPath, text, length)) return 0;
    Adopt(std::move(text), length);
    return 1;
}

void XmlReader::Adopt(std::unique_ptr<char[]> text, std::size_t length) {
    cursor_ = nullptr;
    pool_.Reset();
    endTags_ = XmlEndTagCheck();
    text_ = std::move(text);
    if (length == 0) return;
    XmlElement* root = nullptr;
    // A failed parse leaves no document to walk, though its elements were made.
    if (ParseXmlInPlace(text_.get(), length, pool_, &root, &endTags_) == XmlParseResult::Ok) cursor_ = root;
}

int XmlReader::FindItem(const char* name) {
    if (!name) return 0;
    while (cursor_ && !XmlTokenIs(cursor_->tag, name))
        cursor_ = cursor_->next;
    return cursor_ ? 1 : 0;
}

int XmlReader::IntoItem() {
    if (!cursor_ || !cursor_->child) return 0;
    cursor_ = cursor_->child;
    return 1;
}

int XmlReader::NextItem() {
    if (!cursor_ || !cursor_->next) return 0;
    cursor_ = cursor_->next;
    return 1;
}

int XmlReader::ExitItem() {
    if (cursor_) cursor_ = cursor_->parent;
    return 1;
}

// Reads the tokens split at load; the first equal to name, wherever it
// stands, gives the token after it.
int XmlReader::GetAttr(const char* name, char* value) const {
    if (!cursor_ || !name || !value) return 0;
    const char* token = cursor_->tag;
    for (std::uint32_t i = 0; i < cursor_->tokens; ++i) {
        const std::uint64_t w = LoadWord(token);
        const char* next = TokenAfter(token, w);
        if (static_cast<char>(w) != name[0] || !XmlTokenIs(token, name)) {
            token = next;
            continue;
        }
        // A name that ends the tag text has an empty value.
        const char* v = i + 1 < cursor_->tokens ? next : "";
        const std::size_t n = XmlValueLength({v, std::strlen(v)});
        std::memcpy(value, v, n);
        value[n] = '\0';
        return 1;
    }
    return 0;
}

} // namespace dorlix
