// Wine's registry file format. A file is a header line, options, and one
// block per key:
//
//   WINE REGISTRY Version 2
//   ;; All keys relative to REGISTRY\\Machine
//
//   #arch=win32
//
//   [Software\\Classes\\.dat] 1700000000
//   #time=1da1b2c3d4e5f60
//   @="datFile"
//   "Count"=dword:0000000a
//   "Raw"=hex:01,02
//
// Keys that hold subkeys but no values get no block of their own. Names and
// texts escape backslashes and their delimiters with a backslash, control
// characters as C escapes and every character beyond ASCII as \x and its
// UTF-16 code unit. The writer follows Wine's byte for byte, so that a file
// Wine wrote reads and writes back unchanged; the reader takes what Wine's
// takes, and leaves out what Wine leaves out.
#include "platform/posix/regfile.h"

#include <algorithm>
#include <cstdio>

#include "platform/registry.h"

namespace plat::regfile {
namespace {

// Seconds from 1601 to 1970, in FILETIME ticks.
constexpr uint64_t kTicksPerSecond = 10000000;
// The FILETIME of the Unix epoch. Parse adds it to header seconds times kTicksPerSecond, and
// AppendKey subtracts it to print them back. For example, a header of 1 second gives kEpochTicks +
// 10000000.
constexpr uint64_t kEpochTicks = 11644473600ull * kTicksPerSecond;

// Folds one UTF-16 unit to lower case for CompareNames. ASCII capitals gain 32, so 'K' (0x4B)
// becomes 'k' (0x6B). Units outside the listed ranges, surrogates included, compare unchanged, so
// only these letters match across case.
char16_t Fold(char16_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? static_cast<char16_t>(c + 32) : c;
    // The capital letters the station's code page has beyond ASCII: Latin-1,
    // Greek, Cyrillic and the full-width Latin letters.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F) || (c >= 0xFF21 && c <= 0xFF3A))
        return static_cast<char16_t>(c + 32);
    // This block of capitals sits 80 below its lower-case block, so 0x400 folds to 0x450 and 0x40F
    // to 0x45F.
    if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
    return c;
}

// Matches the six characters isspace accepts in the C locale, without depending on the current
// locale.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Gives the value of one hex digit in either case, or -1 for any other character. Callers test for
// >= 0 before using the result.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Leaves pos unchanged when it is already at or past the end of s.
void SkipSpaces(std::string_view s, std::size_t& pos) {
    while (pos < s.size() && IsSpace(s[pos]))
        ++pos;
}

// substr clamps at the end, so a prefix running past s simply fails to match. pos must not exceed
// s.size(), or substr throws.
bool StartsWith(std::string_view s, std::size_t pos, std::string_view prefix) {
    return s.substr(pos, prefix.size()) == prefix;
}

// Length of the well-formed UTF-8 character at s[pos] and its code point; 0
// when the bytes there are none.
std::size_t DecodeUtf8(std::string_view s, std::size_t pos, char32_t& cp) {
    // pos must be below s.size(); every caller loops only while that holds.
    const auto b0 = static_cast<unsigned char>(s[pos]);
    std::size_t n;
    char32_t min;
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    // Lone continuation bytes, the lead bytes 0xC0 and 0xC1, and lead bytes from 0xF5 up can only
    // start overlong or out-of-range sequences, so they fall to the final else.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2, min = 0x80, cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3, min = 0x800, cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4, min = 0x10000, cp = b0 & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of s is not a character.
    if (pos + n > s.size()) return 0;
    for (std::size_t i = 1; i < n; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, values past U+10FFFF and surrogate halves are refused. For example, E0 80 80
    // decodes to 0, which is below min 0x800, so 0 is returned.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// A code point above U+FFFF becomes a surrogate pair. U+1F600 minus 0x10000 is 0xF600, giving
// 0xD800|0x3D = 0xD83D and 0xDC00|0x200 = 0xDE00.
void AppendCodePoint(std::u16string& out, char32_t cp) {
    if (cp <= 0xFFFF) {
        out += static_cast<char16_t>(cp);
    } else {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (cp >> 10));
        out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    }
}

// An escaped name or text from s[pos] up to the delimiter end; the position
// after the delimiter, or npos when it never comes.
std::size_t ParseEscaped(std::string_view s, std::size_t pos, char end, std::u16string& out) {
    // out is cleared first, so a buffer reused across lines, like Parse's text, never carries an
    // earlier name.
    out.clear();
    while (pos < s.size() && s[pos] != end) {
        if (s[pos] == '\\') {
            // A backslash as the last byte leaves nothing to escape, so the text counts as
            // unterminated.
            if (++pos == s.size()) return std::string_view::npos;
            const char c = s[pos];
            const char* const letters = "abefnrtv";
            const char* const codes = "\a\b\x1b\f\n\r\t\v";
            // A letter found in letters becomes the control code at the same index in codes, and
            // the letter is consumed.
            if (const char* hit = c ? std::char_traits<char>::find(letters, 8, c) : nullptr) {
                out += static_cast<char16_t>(codes[hit - letters]);
                ++pos;
                continue;
            }
            // \x takes up to four hex digits as one UTF-16 unit, so "\x00e9g" gives 0xE9 followed
            // by 'g'. With no digits, the x itself is kept.
            if (c == 'x') {
                ++pos;
                unsigned unit = 0;
                int digits = 0;
                while (digits < 4 && pos < s.size() && HexDigit(s[pos]) >= 0) {
                    unit = unit * 16 + static_cast<unsigned>(HexDigit(s[pos++]));
                    ++digits;
                }
                out += digits ? static_cast<char16_t>(unit) : u'x';
                continue;
            }
            // The first octal digit is still at pos, so the loop reads it along with up to two
            // more. For example, \101 gives 65.
            if (c >= '0' && c <= '7') {
                unsigned unit = 0;
                for (int digits = 0; digits < 3 && pos < s.size() && s[pos] >= '0' && s[pos] <= '7'; ++digits)
                    unit = unit * 8 + static_cast<unsigned>(s[pos++] - '0');
                out += static_cast<char16_t>(unit);
                continue;
            }
            // Any other escaped character stands for itself.
        }
        char32_t cp;
        // An unescaped byte, or the byte after a backslash that starts no known escape, is read
        // here as UTF-8.
        const std::size_t n = DecodeUtf8(s, pos, cp);
        if (n == 0) {
            ++pos; // not a character: left out
            continue;
        }
        AppendCodePoint(out, cp);
        pos += n;
    }
    // pos stops either on the delimiter, and the position after it is returned, or at the end of
    // s, meaning no closing delimiter was found.
    return pos < s.size() ? pos + 1 : std::string_view::npos;
}

// A run of hex digits as strtoul reads it (an optional 0x in front), with
// the value kept from growing past 64 bits.
std::size_t ParseHexNumber(std::string_view s, std::size_t pos, uint64_t& value) {
    // Returns the number of characters used, the 0x included, and 0 with value 0 when no hex digit
    // is at pos.
    const std::size_t start = pos;
    if (StartsWith(s, pos, "0x") || StartsWith(s, pos, "0X")) {
        // The 0x is skipped only when a hex digit follows it. So "0x" alone reads as the single
        // digit 0 with length 1, as strtoul reads it.
        if (pos + 2 < s.size() && HexDigit(s[pos + 2]) >= 0) pos += 2;
    }
    value = 0;
    while (pos < s.size() && HexDigit(s[pos]) >= 0) {
        // When another digit would shift bits out, the value sticks at UINT64_MAX instead of
        // wrapping. Sixteen f digits give exactly UINT64_MAX, and a seventeenth keeps it there.
        value =
            value > (UINT64_MAX >> 4) ? UINT64_MAX : (value << 4) | static_cast<uint64_t>(HexDigit(s[pos]));
        ++pos;
    }
    return pos == start ? 0 : pos - start;
}

// One line after another: "\n" ends a line, a "\r" before it is dropped,
// and a NUL ends what the line holds.
class Lines {
  public:
    explicit Lines(std::string_view bytes) : bytes_(bytes) {}
    // Yields the next line and returns true, or returns false once every byte is used. Input
    // ending in "\n" gives no empty last line, because pos_ then equals the size.
    bool Next(std::string_view& line) {
        if (pos_ >= bytes_.size()) return false;
        std::size_t end = bytes_.find('\n', pos_);
        const std::size_t next = end == std::string_view::npos ? bytes_.size() : end + 1;
        if (end == std::string_view::npos) end = bytes_.size();
        line = bytes_.substr(pos_, end - pos_);
        pos_ = next;
        // Only a single "\r" is dropped, so CRLF line ends read the same as LF ones.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // Bytes after a NUL on the same line are ignored, but the next line still starts after the
        // "\n".
        const std::size_t nul = line.find('\0');
        if (nul != std::string_view::npos) line = line.substr(0, nul);
        return true;
    }

  private:
    // bytes_ is only a view: the buffer given to the constructor must outlive this object.
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// A value line; false when it is malformed. A hex value may go on over the
// following lines, each line before ending in a backslash.
bool ParseValue(std::string_view line, Lines& lines, Key& key) {
    // name stays empty for an @ line, the key's default value. For that case pos 1 points just
    // past the @.
    std::u16string name;
    std::size_t pos = 1;
    // line is non-empty and starts with @ or a quote, as Parse's switch ensures.
    if (line[0] == '"') {
        pos = ParseEscaped(line, 1, '"', name);
        // An unterminated name, or one longer than kMaxValueName, drops the whole value line.
        if (pos == std::string_view::npos || name.size() > kMaxValueName) return false;
    }
    SkipSpaces(line, pos);
    if (pos >= line.size() || line[pos] != '=') return false;
    ++pos;
    SkipSpaces(line, pos);

    // The type tags, as Wine reads them; "hex(n):" gives the type by number.
    enum Parse { Text, Number, Bytes };
    // Each tag is tried at pos and the first match sets type and parser. The text tags include
    // their opening quote, so pos lands on the text's first character.
    static constexpr struct {
        std::string_view tag;
        uint32_t type;
        Parse parse;
    } kTags[] = {{"\"", kRegSz, Text},
                 {"str:\"", kRegSz, Text},
                 {"str(2):\"", kRegExpandSz, Text},
                 {"str(7):\"", kRegMultiSz, Text},
                 {"hex:", kRegBinary, Bytes},
                 {"dword:", kRegDword, Number}};
    uint32_t type = 0;
    Parse parse = Bytes;
    bool known = false;
    for (const auto& t : kTags) {
        if (StartsWith(line, pos, t.tag)) {
            type = t.type, parse = t.parse, pos += t.tag.size(), known = true;
            break;
        }
    }
    // Any other hex(n): gives type n and reads its data as bytes, so "hex(b):01" stores type 11
    // with one byte. A missing number, one above 32 bits, or a missing "):" rejects the line.
    if (!known) {
        uint64_t t;
        const std::size_t n = StartsWith(line, pos, "hex(") ? ParseHexNumber(line, pos + 4, t) : 0;
        if (n == 0 || t > UINT32_MAX || !StartsWith(line, pos + 4 + n, "):")) return false;
        type = static_cast<uint32_t>(t), pos += 4 + n + 2;
    }

    std::string data;
    // Text is stored as UTF-16 little-endian bytes plus a two-byte NUL, the shape AppendValue
    // checks before writing it back as text.
    if (parse == Text) {
        std::u16string text;
        if (ParseEscaped(line, pos, '"', text) == std::string_view::npos) return false;
        data = Utf16Bytes(text);
        data.append(2, '\0');
    } else if (parse == Number) {
        // As strtoul reads it: spaces, a sign, then hex digits; no digits is 0.
        SkipSpaces(line, pos);
        bool negative = false;
        if (pos < line.size() && (line[pos] == '-' || line[pos] == '+')) negative = line[pos++] == '-';
        uint64_t v = 0;
        ParseHexNumber(line, pos, v);
        // A minus sign negates in 64 bits and the low 32 bits are kept, so "dword:-1" stores
        // 0xFFFFFFFF. Larger numbers keep only their low 32 bits as well.
        if (negative) v = 0 - v;
        const auto dw = static_cast<uint32_t>(v);
        // The DWORD is stored low byte first, so 0000000a becomes 0a 00 00 00.
        data.assign({static_cast<char>(dw & 0xFF), static_cast<char>((dw >> 8) & 0xFF),
                     static_cast<char>((dw >> 16) & 0xFF), static_cast<char>(dw >> 24)});
    } else {
        // Bytes are hex numbers with optional commas and spaces between them. Each must fit in a
        // byte, so "hex:100" fails the line.
        for (;;) {
            while (pos < line.size() && HexDigit(line[pos]) >= 0) {
                uint64_t byte;
                pos += ParseHexNumber(line, pos, byte);
                if (byte > 0xFF) return false;
                data += static_cast<char>(byte);
                SkipSpaces(line, pos);
                if (pos < line.size() && line[pos] == ',') ++pos;
                SkipSpaces(line, pos);
            }
            SkipSpaces(line, pos);
            if (pos == line.size()) break;
            // A trailing backslash continues the data on the next line, which Lines hands over
            // here and Parse never sees. Any other leftover text, or a backslash on the last line,
            // rejects the value.
            if (line[pos] != '\\' || !lines.Next(line)) return false;
            pos = 0;
            SkipSpaces(line, pos);
        }
    }
    // SetValue matches names under CompareNames. A repeated name keeps the last line's type and
    // data but the first line's spelling.
    key.SetValue(name, type, std::move(data));
    return true;
}

// A key without a time of its own takes the one given, and so do the keys
// above it that have none yet.
void SetMissingTimes(const std::vector<Key*>& chain, uint64_t time) {
    // Walks from the innermost key outward and stops at the first key that already has a time. So
    // keys found from an earlier block keep their time, and only ones Make created with 0 are
    // filled.
    for (auto it = chain.rbegin(); it != chain.rend() && (*it)->modified == 0; ++it)
        (*it)->modified = time;
}

// ---- Writing ----

void AppendNumber(std::string& out, const char* format, unsigned long long value) {
    // format takes exactly one number. snprintf truncates rather than overruns if a result ever
    // needs more than 23 characters.
    char text[24];
    std::snprintf(text, sizeof text, format, value);
    out += text;
}

// Writes text escaped, with a backslash before a backslash and before the two
// delimiters given; the number of characters written.
std::size_t AppendEscaped(std::string& out, std::u16string_view text, char delimiter1, char delimiter2) {
    // Indexed by a control code below 32. A letter there gives a backslash-letter escape; a '.'
    // means there is none, so that code is written in octal.
    static const char escapes[33] = ".......abtnvfr.............e....";
    const std::size_t before = out.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        const bool more = i + 1 < text.size();
        const char16_t next = more ? text[i + 1] : 0;
        // Each unit above ASCII, surrogates included, is written as \x in hex. So 0xE9 gives \xe9,
        // but \x00e9 when an 'a' follows, since ParseEscaped reads up to four digits.
        if (c > 127) {
            // Four digits when a hex digit follows, which would read as part of it.
            const bool hexAfter = more && next < 128 && HexDigit(static_cast<char>(next)) >= 0;
            AppendNumber(out, hexAfter ? "\\x%04llx" : "\\x%llx", c);
        } else if (c < 32) {
            if (escapes[c] != '.') {
                out += '\\';
                out += escapes[c];
            } else {
                // Octal is padded to three digits only before an octal digit. So 0x01 then '5'
                // gives \0015 rather than \15, which would read back as the single unit 13.
                AppendNumber(out, (more && next >= '0' && next <= '7') ? "\\%03llo" : "\\%llo", c);
            }
        } else {
            // Printable ASCII gets a backslash only when it is a backslash or a delimiter. Key
            // names pass '[' and ']', while names, texts and classes pass the quote twice.
            if (c == '\\' || c == delimiter1 || c == delimiter2) out += '\\';
            out += static_cast<char>(c);
        }
    }
    // Returns the bytes added, which AppendValue adds to its line width.
    return out.size() - before;
}

void AppendValue(std::string& out, const Value& v) {
    std::size_t count;
    // count tracks the width of the current output line so that long hex data can wrap.
    if (v.name.empty()) {
        out += "@=";
        count = 2;
    } else {
        out += '"';
        count = 1 + AppendEscaped(out, v.name, '"', '"');
        out += "\"=";
        count += 2;
    }
    const std::string& d = v.data;
    if (v.type == kRegSz || v.type == kRegExpandSz || v.type == kRegMultiSz) {
        // Texts that end in their NUL as text, any other as bytes.
        if (d.size() >= 2 && d.size() % 2 == 0 && d[d.size() - 1] == 0 && d[d.size() - 2] == 0) {
            // kRegSz needs no tag; the other text types get str(n): with n in hex.
            if (v.type != kRegSz) AppendNumber(out, "str(%llx):", v.type);
            out += '"';
            const std::u16string text = Utf16Text(d);
            AppendEscaped(out, std::u16string_view(text).substr(0, text.size() - 1), '"', '"');
            out += "\"\n";
            return;
        }
    } else if (v.type == kRegDword && d.size() == 4) {
        // A DWORD whose data is not exactly four bytes falls through to hex(n): bytes.
        const uint32_t dw = static_cast<unsigned char>(d[0]) | (static_cast<unsigned char>(d[1]) << 8) |
                            (static_cast<unsigned char>(d[2]) << 16) |
                            (static_cast<uint32_t>(static_cast<unsigned char>(d[3])) << 24);
        AppendNumber(out, "dword:%08llx\n", dw);
        return;
    }
    // Everything else is written as bytes, including text types without their closing NUL.
    const std::size_t tagStart = out.size();
    if (v.type == kRegBinary)
        out += "hex:";
    else
        AppendNumber(out, "hex(%llx):", v.type);
    count += out.size() - tagStart;
    for (std::size_t i = 0; i < d.size(); ++i) {
        AppendNumber(out, "%02llx", static_cast<unsigned char>(d[i]));
        count += 2;
        if (i + 1 < d.size()) {
            out += ',';
            // Once a line passes 76 characters after a comma, it continues after a backslash and
            // two spaces, and count restarts at 2. For example, "Raw"=hex: is 10 characters, so
            // the 23rd comma brings count to 79 and the break follows it.
            if (++count > 76) {
                out += "\\\n  ";
                count = 2;
            }
        }
    }
    out += '\n';
}

// Writes key's block when it has values, a class or a link, or no subkeys at all, then recurses
// into its subkeys in stored order. path holds key's escaped path and is restored after each
// child.
void AppendKey(std::string& out, const Key& key, std::string& path, bool isBase) {
    if (!key.values.empty() || key.subkeys.empty() || key.className || key.link) {
        out += "\n[";
        out += path;
        // Unix seconds as Wine prints them: its 32-bit cast of a signed difference.
        const auto seconds =
            static_cast<int64_t>(key.modified - kEpochTicks) / static_cast<int64_t>(kTicksPerSecond);
        AppendNumber(out, "] %llu\n", static_cast<uint32_t>(seconds));
        // The FILETIME prints as one hex number: the high half unpadded, then the low half padded
        // to eight digits. So 0x01DA1B2C3D4E5F60 prints as 1da1b2c3d4e5f60.
        AppendNumber(out, "#time=%llx", key.modified >> 32);
        AppendNumber(out, "%08llx\n", key.modified & 0xFFFFFFFFu);
        if (key.className) {
            out += "#class=\"";
            AppendEscaped(out, *key.className, '"', '"');
            out += "\"\n";
        }
        if (key.link) out += "#link\n";
        for (const Value& v : key.values)
            AppendValue(out, v);
    }
    for (const auto& sub : key.subkeys) {
        const std::size_t keep = path.size();
        // Children of the base start the path with no separator. Deeper keys are joined by an
        // escaped backslash, two backslash characters.
        if (!isBase) path += "\\\\";
        // '[' and ']' in key names are escaped, so a name cannot end the header early.
        AppendEscaped(path, sub->name, '[', ']');
        AppendKey(out, *sub, path, false);
        path.resize(keep);
    }
}

// Where name is or belongs in a list kept in name order.
template <class List, class NameOf>
std::size_t Position(const List& list, std::u16string_view name, NameOf nameOf) {
    // Binary search for the first element not less than name under CompareNames. The list must
    // already be in that order, which Make and SetValue keep by inserting at this position.
    std::size_t low = 0, high = list.size();
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (CompareNames(nameOf(list[mid]), name) < 0)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// These name accessors let Position search both subkeys and values.
std::u16string_view KeyName(const std::unique_ptr<Key>& k) {
    return k->name;
}
std::u16string_view ValueName(const Value& v) {
    return v.name;
}

} // namespace

// Compares folded units, then lengths, so "Run" equals "RUN" and "Ru" sorts before "run". Callers
// only use the sign of the result.
int CompareNames(std::u16string_view a, std::u16string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const int d = static_cast<int>(Fold(a[i])) - static_cast<int>(Fold(b[i]));
        if (d) return d;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

Key* Key::Find(std::u16string_view child) const {
    // A match ignores case, so Find(u"SOFTWARE") returns a child stored as "Software".
    const std::size_t i = Position(subkeys, child, KeyName);
    return (i < subkeys.size() && CompareNames(subkeys[i]->name, child) == 0) ? subkeys[i].get() : nullptr;
}

Key& Key::Make(std::u16string_view child, uint64_t now) {
    // An existing child is returned with its time untouched; only a new child gets now and is
    // inserted at its sorted place.
    const std::size_t i = Position(subkeys, child, KeyName);
    if (i < subkeys.size() && CompareNames(subkeys[i]->name, child) == 0) return *subkeys[i];
    auto made = std::make_unique<Key>();
    made->name = child;
    made->modified = now;
    // The Key each unique_ptr owns keeps its address as the vector grows. That is why Parse can
    // hold the Key* pointers in chain while siblings are added.
    return **subkeys.insert(subkeys.begin() + static_cast<std::ptrdiff_t>(i), std::move(made));
}

bool Key::Remove(std::u16string_view child) {
    const std::size_t i = Position(subkeys, child, KeyName);
    if (i == subkeys.size() || CompareNames(subkeys[i]->name, child) != 0) return false;
    // Erasing the unique_ptr destroys the child and every key below it.
    subkeys.erase(subkeys.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

const Value* Key::FindValue(std::u16string_view valueName) const {
    const std::size_t i = Position(values, valueName, ValueName);
    return (i < values.size() && CompareNames(values[i].name, valueName) == 0) ? &values[i] : nullptr;
}

// Returns false only when a value of that name already holds the same type and data, so callers
// can tell whether anything changed.
bool Key::SetValue(std::u16string_view valueName, uint32_t type, std::string data) {
    const std::size_t i = Position(values, valueName, ValueName);
    if (i < values.size() && CompareNames(values[i].name, valueName) == 0) {
        if (values[i].type == type && values[i].data == data) return false;
        values[i].type = type;
        values[i].data = std::move(data);
        return true;
    }
    values.insert(values.begin() + static_cast<std::ptrdiff_t>(i),
                  Value{std::u16string(valueName), type, std::move(data)});
    return true;
}

bool Key::RemoveValue(std::u16string_view valueName) {
    const std::size_t i = Position(values, valueName, ValueName);
    if (i == values.size() || CompareNames(values[i].name, valueName) != 0) return false;
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

bool SplitPath(const std::u16string& path, std::vector<std::u16string>& parts) {
    parts.clear();
    // A leading backslash fails the whole path.
    if (!path.empty() && path[0] == u'\\') return false;
    std::size_t start = 0;
    while (start < path.size()) {
        std::size_t end = path.find(u'\\', start);
        if (end == std::u16string::npos) end = path.size();
        // Empty parts from doubled or trailing backslashes are skipped. A part longer than
        // kMaxKeyName, or more than kMaxDepth parts, fails the path.
        if (end > start) {
            if (end - start > kMaxKeyName || parts.size() == kMaxDepth) return false;
            parts.push_back(path.substr(start, end - start));
        }
        start = end + 1;
    }
    return true;
}

bool Parse(std::string_view bytes, uint64_t now, Hive& out) {
    // out is reset before anything is read, so a bad first line returns false with an empty hive
    // and arch win32.
    out.arch = "win32";
    out.root = Key{};
    out.root.modified = now;
    Lines lines(bytes);
    std::string_view line;
    if (!lines.Next(line) || line != "WINE REGISTRY Version 2") return false;

    std::vector<Key*> chain; // the key of the current block and the keys above it
    // blockTime is the header's seconds as a FILETIME, or now when the header gives none.
    uint64_t blockTime = now;
    std::u16string text;
    std::vector<std::u16string> parts;
    while (lines.Next(line)) {
        std::size_t pos = 0;
        SkipSpaces(line, pos);
        line.remove_prefix(pos);
        if (line.empty()) continue;
        switch (line[0]) {
        case '[': {
            // Missing times in the previous block's keys come from its header before a new chain
            // starts.
            SetMissingTimes(chain, blockTime);
            chain.clear();
            // Ending on ']' through ParseEscaped lets an escaped ']' stay inside the path.
            std::size_t after = ParseEscaped(line, 1, ']', text);
            if (after == std::string_view::npos || !SplitPath(text, parts))
                break; // values up to the next key are lost
            SkipSpaces(line, after);
            uint64_t seconds = 0;
            std::size_t digits = 0;
            // Header seconds are decimal and capped at UINT32_MAX, so 1700000000 gives 1700000000
            // times kTicksPerSecond plus kEpochTicks.
            for (; after < line.size() && line[after] >= '0' && line[after] <= '9'; ++after, ++digits)
                seconds =
                    std::min<uint64_t>(seconds * 10 + static_cast<uint64_t>(line[after] - '0'), UINT32_MAX);
            blockTime = digits ? seconds * kTicksPerSecond + kEpochTicks : now;
            chain.push_back(&out.root);
            // Every key along the path is found or made, new ones with time 0 for SetMissingTimes
            // to fill, so chain ends at the block's own key.
            for (const auto& part : parts)
                chain.push_back(&chain.back()->Make(part, 0));
            break;
        }
        case '@':
        case '"':
            // Values with no open key block are ignored, and a malformed value line is dropped
            // without stopping the parse.
            if (!chain.empty()) ParseValue(line, lines, *chain.back());
            break;
        case '#':
            if (!chain.empty()) {
                Key& key = *chain.back();
                // #time gives the block's key and the new keys above it their time, unless the key
                // already has one from an earlier block of the same path.
                if (StartsWith(line, 0, "#time=")) {
                    uint64_t time = 0;
                    // Only the low 64 bits of a longer run of digits are kept.
                    for (std::size_t i = 6; i < line.size() && HexDigit(line[i]) >= 0; ++i)
                        time = (time << 4) | static_cast<uint64_t>(HexDigit(line[i]));
                    SetMissingTimes(chain, time);
                } else if (StartsWith(line, 0, "#class=\"")) {
                    if (ParseEscaped(line, 8, '"', text) != std::string_view::npos) key.className = text;
                } else if (StartsWith(line, 0, "#link")) {
                    key.link = true;
                }
            } else if (StartsWith(line, 0, "#arch=")) {
                const std::string_view arch = line.substr(6);
                // An unknown architecture empties the tree and fails the parse, leaving out.arch
                // at its earlier value.
                if (arch != "win32" && arch != "win64") {
                    out.root = Key{};
                    out.root.modified = now;
                    return false;
                }
                out.arch = std::string(arch);
            }
            break;
        default: // comments and anything not understood
            break;
        }
    }
    // The last block's keys get their missing times here, since no later header will.
    SetMissingTimes(chain, blockTime);
    return true;
}

std::string Format(const Hive& hive, const char* base) {
    // base is copied as given into the comment line. AppendKey starts each block with its own
    // blank line.
    std::string out = "WINE REGISTRY Version 2\n;; All keys relative to ";
    out += base;
    out += "\n\n#arch=" + hive.arch + "\n";
    std::string path;
    AppendKey(out, hive.root, path, true);
    return out;
}

// Writes two bytes per unit, low byte first, so u"A" gives 41 00.
std::string Utf16Bytes(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

std::u16string Utf16Text(std::string_view bytes) {
    // An odd final byte is ignored, so 3 bytes give one unit.
    std::u16string text(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                        (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return text;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        char32_t cp;
        const std::size_t n = DecodeUtf8(text, pos, cp);
        // Each byte that starts no valid character becomes one '?', and the scan moves on by a
        // single byte.
        AppendCodePoint(out, n ? cp : U'?');
        pos += n ? n : 1;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        // A high surrogate followed by a low one joins into one code point: D83D DE00 gives
        // U+1F600. An unpaired surrogate becomes '?'.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[++i] - 0xDC00);
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = U'?';
        }
        // Encodes in one to four bytes by range, so 0xE9 gives C3 A9.
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

} // namespace plat::regfile
