// The split of a tag text at load against the token rules read one token at
// a time, as GetAttr used to read them on every call: random tag texts of
// separators, both quotes, slashes and double-byte text must give the same
// tokens, packed within the room of the text.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "xml/xmltoken.h"

namespace {

bool IsSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '=';
}

// The rules as written: skip separators; a quote opens a token that runs to
// the same quote or the end; any other token runs to the next separator,
// which it uses up. The text ends at its first NUL.
std::vector<std::string> TokensByTheRules(const std::string& text) {
    std::vector<std::string> tokens;
    const char* p = text.c_str();
    for (;;) {
        while (IsSeparator(*p))
            ++p;
        if (!*p) return tokens;
        std::string t;
        if (*p == '"' || *p == '\'') {
            const char q = *p++;
            while (*p && *p != q)
                t += *p++;
            if (*p) ++p;
        } else {
            while (*p && !IsSeparator(*p))
                t += *p++;
            if (*p) ++p;
        }
        tokens.push_back(t);
    }
}

std::vector<std::string> Split(std::string& text) {
    const std::uint32_t n = dorlix::SplitXmlTag(text.data());
    std::vector<std::string> tokens;
    const char* t = text.c_str();
    for (std::uint32_t i = 0; i < n; ++i, t = dorlix::NextSplitToken(t)) {
        EXPECT_LE(t + std::strlen(t), text.c_str() + text.size()) << "token " << i << " outside the text";
        tokens.emplace_back(t);
    }
    return tokens;
}

TEST(XmlSplit, GivesTheTokensOfTheRules) {
    const std::vector<std::string> fixed = {
        "",
        "   ",
        "a",
        "item",
        "a b=c",
        "a='x'b",
        "\"q v\" k",
        "k=\"\" j=''",
        "k=\"open",
        "a x='y' y=\"z\" z",
        "a b=\"c\"d=e",
        "a\"b c",
        "= = a == b",
        "a\tb\r\nc\n=d",
        "\xB3\xB5 \xC5\xC6='\xBE\xA9 A1'",
        std::string("a b\0c d", 7), // a NUL in the file ends the tag text
    };
    for (std::string text : fixed) {
        const std::vector<std::string> want = TokensByTheRules(text);
        EXPECT_EQ(Split(text), want) << "[" << text << "]";
    }

    const char alphabet[] = {'a', 'b', 'k', ' ',  ' ', '\t',   '\r',  '\n',
                             '=', '=', '"', '\'', '/', '\xB0', '\xA1'};
    std::mt19937 rng(32);
    for (int i = 0; i < 20000; ++i) {
        std::string text(rng() % 40, ' ');
        for (char& c : text)
            c = alphabet[rng() % sizeof alphabet];
        const std::string shown = text;
        const std::vector<std::string> want = TokensByTheRules(text);
        ASSERT_EQ(Split(text), want) << "[" << shown << "]";
    }
}

TEST(XmlSplit, ATextWithoutTokensBecomesEmpty) {
    std::string text = " = \t";
    EXPECT_EQ(dorlix::SplitXmlTag(text.data()), 0u);
    EXPECT_STREQ(text.c_str(), "") << "its name must read as the empty token";
}

} // namespace
