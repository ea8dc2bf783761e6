// The registry files of the POSIX layer: Wine's text format read into a tree
// and written back, byte for byte where Wine wrote it, and safely whatever
// the bytes are.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/posix/regfile.h"
#include "platform/registry.h"

namespace {

using plat::regfile::Format;
using plat::regfile::Hive;
using plat::regfile::Key;
using plat::regfile::Parse;

// The time Parse is given as the moment of reading: a block with no time takes it, which is why
// [Other] in the hand-edited test comes out as 1700000001 with this value as its #time.
constexpr uint64_t kNow = 0x1da1747c7059680ull; // 1700000001 in FILETIME ticks

// Every kind of line the format has, as Wine writes it: keys in name order
// without regard to case, values likewise, a key holding only subkeys left
// out, a binary value wrapped at Wine's width, texts with every kind of escape.
const char* const kWineImage =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "#arch=win64\n"
    "\n"
    "[Software\\\\Vz5] 1700000000\n"
    "#time=1da1747c67fd687\n"
    "@=\"default\"\n"
    "\"Binary\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\n"
    "  16,17,18,19,1a,1b,1c,1d,1e,1f,20,21,22,23,24,25,26,27,28,29,2a,2b,2c,2d,2e,\\\n"
    "  2f\n"
    "\"Count\"=dword:0000000a\n"
    "\"Expand\"=str(2):\"%SystemRoot%\\\\system32\"\n"
    "\"Multi\"=str(7):\"one\\0two\\0\"\n"
    "\"Raw\"=hex(1):61,00\n"
    "\"Say \\\"hi\\\"\"=\"tab\\there\\nnew \\x67e5\\x770b \\x00e9a \\0017 [x]\"\n"
    "\n"
    "[Software\\\\Vz5\\\\Empty] 1699999999\n"
    "#time=1da1747c66cffff\n"
    "\n"
    "[Software\\\\Vz5\\\\Line \\[1\\]] 1700000001\n"
    "#time=1da1747c7059680\n"
    "\"a_b\"=dword:00000001\n"
    "\"aB\"=dword:00000002\n"
    "\n"
    "[Software\\\\Vz5\\\\Link] 1700000001\n"
    "#time=1da1747c7059680\n"
    "#class=\"cls\"\n"
    "#link\n"
    "\"SymbolicLinkValue\"=hex(6):5c,00\n"
    "\n"
    "[Software\\\\Vz5\\\\\\x6570\\x636e\\x5e93] 1700000001\n"
    "#time=1da1747c7059680\n"
    "@=hex(0):\n";

// Parses into a fresh hive and formats it back under the user base whatever Parse answered; a
// refused input leaves the hive empty, so it formats as a file with no keys, and parsed tells the
// caller which case it was.
std::string Reformat(const std::string& bytes, bool* parsed = nullptr) {
    Hive hive;
    const bool ok = Parse(bytes, kNow, hive);
    if (parsed) *parsed = ok;
    return Format(hive, plat::regfile::kUserBase);
}

// The image already has Wine's ordering, wrapping and escapes, so any reordering, rewrapping or
// re-escaping by Format shows as a difference here.
TEST(RegistryFile, WhatWineWroteWritesBackUnchanged) {
    EXPECT_EQ(Reformat(kWineImage), kWineImage);
}

TEST(RegistryFile, TheTreeHoldsWhatTheLinesSay) {
    Hive hive;
    ASSERT_TRUE(Parse(kWineImage, kNow, hive));
    EXPECT_EQ(hive.arch, "win64");
    // Lookups ignore case: "SOFTWARE" finds the key written Software, "vz5" finds Vz5, and "COUNT"
    // below finds the value Count.
    const Key* software = hive.root.Find(u"SOFTWARE");
    ASSERT_NE(software, nullptr);
    const Key* vz5 = software->Find(u"vz5");
    ASSERT_NE(vz5, nullptr);
    EXPECT_EQ(vz5->modified, 0x1da1747c67fd687ull);
    // Software has no block of its own in the image, so its time can only come from Vz5's #time
    // line.
    EXPECT_EQ(software->modified, vz5->modified) << "a key without a block takes its subkey's time";
    const auto* count = vz5->FindValue(u"COUNT");
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->type, plat::kRegDword);
    // dword:0000000a is kept as four little-endian bytes, 0a 00 00 00.
    EXPECT_EQ(count->data, std::string("\x0a\0\0\0", 4));
    const auto* say = vz5->FindValue(u"Say \"hi\"");
    ASSERT_NE(say, nullptr);
    // \x takes four hex digits and \0 three octal ones: \x00e9a reads as U+00E9 then 'a', and
    // \0017 as U+0001 then '7'.
    const std::u16string text = u"tab\there\nnew \u67e5\u770b \u00e9a \u00017 [x]";
    std::string bytes;
    for (char16_t c : text)
        bytes += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
    EXPECT_EQ(say->data, bytes + std::string(2, '\0')) << "UTF-16 with its NUL";
    const auto* binary = vz5->FindValue(u"Binary");
    ASSERT_NE(binary, nullptr);
    // The three lines hold 22, 25 and 1 bytes (00 to 15, 16 to 2e, then 2f), joined at each
    // trailing backslash.
    EXPECT_EQ(binary->data.size(), 48u) << "over three lines";
    const Key* link = vz5->Find(u"link");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->link);
    EXPECT_EQ(link->className, std::u16string(u"cls"));
    // The escaped brackets in the block header come back as plain brackets, and the last block's
    // \x escapes give a three-character name.
    EXPECT_NE(vz5->Find(u"Line [1]"), nullptr);
    EXPECT_NE(vz5->Find(u"\u6570\u636e\u5e93"), nullptr);
}

TEST(RegistryFile, HandEditedLinesAreReadAsWineReadsThem) {
    // Line ends of either kind, spaces, keys and values out of order and in
    // other cases, raw UTF-8, doubled separators, and lines Wine leaves out:
    // unknown input, malformed values and keys (whose values go with them).
    // A key without a block takes the time of its subkey's block; a block
    // without a time takes the time of the reading.
    const std::string edited = "WINE REGISTRY Version 2\r\n"
                               "; a comment\r\n"
                               "#unknown option\r\n"
                               "[software\\\\VZ5\\\\\\\\Sub] 1700000000\r\n"
                               "@=\"\xe6\xa3\x80\xe6\xb5\x8b\"\r\n"
                               "[Software\\\\vz5]\r\n"
                               "  \"b\" = dword:1\r\n"
                               "\"A\"=\"x\"\n"
                               "garbage line\n"
                               "\"bad\"=hex:1,2,zz\n"
                               "\"bad2\"=qq\n"
                               "\"bad3\"=\"unterminated\n"
                               "\"bad4\"=hex(2:00\n"
                               "\"wrapped\"=hex:01,\\\n"
                               "    02\n"
                               "[\\\\Leading]\n"
                               "\"lost\"=dword:1\n"
                               "[Broken\n"
                               "\"lost2\"=dword:1\n"
                               "[Other]\n"
                               "\"v\"=dword:2\n";
    bool parsed = false;
    // Other sorts before software without regard to case; the keys keep the spelling they first
    // appeared with (software\VZ5, not Software\vz5); the doubled separator before Sub is
    // collapsed; Sub's raw UTF-8 default comes back as \x escapes; with no #arch line, win32 is
    // written.
    EXPECT_EQ(Reformat(edited, &parsed), "WINE REGISTRY Version 2\n"
                                         ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
                                         "\n"
                                         "#arch=win32\n"
                                         "\n"
                                         "[Other] 1700000001\n"
                                         "#time=1da1747c7059680\n"
                                         "\"v\"=dword:00000002\n"
                                         "\n"
                                         "[software\\\\VZ5] 1700000000\n"
                                         "#time=1da1747c66d0000\n"
                                         "\"A\"=\"x\"\n"
                                         "\"b\"=dword:00000001\n"
                                         "\"wrapped\"=hex:01,02\n"
                                         "\n"
                                         "[software\\\\VZ5\\\\Sub] 1700000000\n"
                                         "#time=1da1747c66d0000\n"
                                         "@=\"\\x68c0\\x6d4b\"\n");
    // The file is still accepted although many of its lines were dropped.
    EXPECT_TRUE(parsed);
}

// Empty bytes, another format's header, version 1, and version 2 with an #arch Parse does not take
// are each refused, and the hive stays empty even where keys and values follow.
TEST(RegistryFile, WhatIsNoRegistryFileGivesAnEmptyHive) {
    for (const std::string& bytes :
         {std::string(), std::string("REGEDIT4\n[HKEY_CURRENT_USER]\n"),
          std::string("WINE REGISTRY Version 1\n"),
          std::string("WINE REGISTRY Version 2\n#arch=win16\n[A]\n\"v\"=dword:1\n")}) {
        Hive hive;
        EXPECT_FALSE(Parse(bytes, kNow, hive)) << bytes;
        EXPECT_TRUE(hive.root.subkeys.empty() && hive.root.values.empty()) << bytes;
    }
}

// A path of 513 components, a 256-character name and a 255-character name: only the last becomes a
// key, so the deep path adds nothing at the root, not even its first component, and its value is
// lost with it.
TEST(RegistryFile, NamesTooLongAndPathsTooDeepAreLeftOut) {
    std::string deep = "WINE REGISTRY Version 2\n[";
    for (int i = 0; i < 513; ++i)
        deep += i ? "\\\\k" : "k";
    deep += "]\n\"v\"=dword:1\n[" + std::string(256, 'n') + "]\n[" + std::string(255, 'n') + "]\n";
    Hive hive;
    ASSERT_TRUE(Parse(deep, kNow, hive));
    ASSERT_EQ(hive.root.subkeys.size(), 1u);
    EXPECT_EQ(hive.root.subkeys[0]->name.size(), 255u);
}

TEST(RegistryFile, NamesSortWithoutRegardToCase) {
    using plat::regfile::CompareNames;
    EXPECT_EQ(CompareNames(u"Software", u"SOFTWARE"), 0);
    EXPECT_LT(CompareNames(u"a_b", u"aB"), 0) << "'_' sorts before letters, as Wine sorts in lower case";
    // A name that is a prefix of another sorts first.
    EXPECT_LT(CompareNames(u"ab", u"abc"), 0);
    EXPECT_EQ(CompareNames(u"\u0391\u0410\uFF21\u00C0", u"\u03B1\u0430\uFF41\u00E0"), 0)
        << "Greek, Cyrillic, full-width, Latin-1";
}

// Whatever the bytes, reading gives a tree, and the file written from it
// reads back to the same tree.
TEST(RegistryFile, BrokenBytesGiveATreeThatWritesBackStably) {
    // Every seventh cut of the image, first as is and then with one to five bytes replaced by
    // characters the format treats specially or by bytes that are not valid UTF-8.
    const std::string image = kWineImage;
    std::mt19937 random(20240611);
    const char specials[] = {'\\', '"', '[', ']', '\n', '\0', '=', ',', '@', '#', 'x', '\xff', '\xe6'};
    for (std::size_t cut = 0; cut <= image.size(); cut += 7) {
        for (int round = 0; round < 6; ++round) {
            std::string bytes = image.substr(0, cut);
            // Round 0 keeps the cut unchanged, and the empty cut is never altered, since indexing
            // it would be out of range.
            if (round > 0 && !bytes.empty()) {
                for (int k = 0; k < round; ++k)
                    bytes[random() % bytes.size()] = specials[random() % sizeof specials];
            }
            bool parsed = false;
            const std::string once = Reformat(bytes, &parsed);
            // Only accepted inputs are held to a stable round trip here: a second Parse and Format
            // of the output must give it back exactly.
            if (!parsed) continue;
            EXPECT_EQ(Reformat(once), once) << "from: " << bytes;
        }
    }
    // Random tails behind a valid header; the result is compared even when Parse refused, since
    // the empty hive it leaves must also format stably.
    for (int round = 0; round < 300; ++round) {
        std::string bytes = "WINE REGISTRY Version 2\n";
        const std::size_t n = random() % 200;
        for (std::size_t i = 0; i < n; ++i)
            bytes += random() % 3 ? specials[random() % sizeof specials] : static_cast<char>(random());
        const std::string once = Reformat(bytes);
        EXPECT_EQ(Reformat(once), once) << "from random bytes, round " << round;
    }
}

} // namespace
