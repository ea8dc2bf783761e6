// dorlix pinyin: a Chinese text as its toneless pinyin and its initials, from
// the library's reading table.
#include "command.h"
#include "dorlix.h"
#include "services/pinyin.h"
#include "terminal.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "args.h"

namespace {

using namespace dorlixtool;

// The conversion takes at most 511 bytes of text and writes at most 511 of pinyin.
constexpr size_t MAX_TEXT = dorlix::PINYIN_TEXT_MAX;

// Words are joined with single spaces, so spacing between separate arguments is not kept.
int RunPinyin(const std::vector<std::string>& args) {
    if (args.empty()) {
        std::fprintf(stderr, "usage: dorlix pinyin <text>...\n");
        return REFUSED;
    }
    std::string text;
    for (const std::string& word : args)
        text += (text.empty() ? "" : " ") + word;
    std::string gb;
    // The text is converted to code page 936 before the length test, because the limit counts
    // GB2312 bytes: 中国 is 6 bytes in UTF-8 but 4 in GB2312.
    if (!FromTerminal(text, gb))
        return Refuse("pinyin", "text", text, "has a character that code page 936 cannot write",
                      "GB2312 characters");
    if (gb.size() > MAX_TEXT)
        return Refuse("pinyin", "text", text.substr(0, 20) + "...",
                      "is " + std::to_string(gb.size()) + " bytes in GB2312",
                      "at most " + std::to_string(MAX_TEXT) + " bytes");
    // Both output buffers take PINYIN_OUT_SIZE bytes, the size the conversion writes into.
    char pinyin[dorlix::PINYIN_OUT_SIZE], initials[dorlix::PINYIN_OUT_SIZE];
    const int rc = ::CnvHZ2PY(gb.c_str(), pinyin, initials);
    // A result of 0 means a character without a reading. Any other result that is not 1 is
    // reported as a character outside the table.
    if (rc == 0) {
        std::fprintf(stderr, "dorlix pinyin: a character of the text has no reading\n");
        return 1;
    }
    if (rc != 1) {
        std::fprintf(stderr, "dorlix pinyin: a character of the text lies outside the reading table\n");
        return 1;
    }
    // The pinyin and initials are ASCII; the terminal shows them as they are.
    std::printf("%s\n%s\n", pinyin, initials);
    // Pinyin shorter than 511 bytes is complete. Pinyin that reaches 511 bytes fills what the
    // conversion writes and may have been cut, so it is printed all the same but the exit code is
    // 1.
    if (std::strlen(pinyin) < MAX_TEXT) return 0;
    std::fprintf(stderr,
                 "dorlix pinyin: the pinyin fills the %zu bytes that the conversion writes: it may be cut\n",
                 MAX_TEXT);
    return 1;
}

const char HELP[] = "A Chinese text as its pinyin without tones (first letter upper-case) on one\n"
                    "line and its initials on the next, from the library's reading table of the\n"
                    "6768 GB2312 characters. The words are joined with one space; spaces and\n"
                    "leading # do not count.\n"
                    "\n"
                    "  pinyin <text>...      at most 511 bytes in GB2312\n"
                    "\n"
                    "    $ dorlix pinyin 中国A1\n"
                    "    Zhongguo A1\n"
                    "    zgA1\n"
                    "\n"
                    "Exit codes: 0 done; 1 a character without a reading or outside the table\n"
                    "(punctuation, GBK-only characters), or a pinyin of 511 bytes, the most the\n"
                    "conversion writes, which may be cut; 2 no text, a text too long, or a\n"
                    "character that code page 936 cannot write.\n";

const Registration reg("pinyin", "pinyin <text>...", HELP, RunPinyin);

} // namespace
