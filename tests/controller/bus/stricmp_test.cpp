// The case-insensitive comparison of keywords, keys and file names: upper-case
// difference at the first differing character, else the difference of the lengths.
#include "stricmp.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <random>
#include <string>

namespace {

// The rule as written: both lengths first, then the shorter one compared.
int Reference(const char* a, const char* b) {
    size_t la = strlen(a), lb = strlen(b);
    size_t n = la < lb ? la : lb;
    for (size_t i = 0; i < n; ++i) {
        int d = toupper(static_cast<unsigned char>(a[i])) - toupper(static_cast<unsigned char>(b[i]));
        if (d != 0) return d;
    }
    return static_cast<int>(la) - static_cast<int>(lb);
}

TEST(StricmpTest, ComparesWithoutCaseAndOrdersByLength) {
    struct Case {
        const char* A;
        const char* B;
        int Want;
    } cases[] = {
        {"#le", "#LE", 0}, {"ld", "LDG", -1}, {"G_LINK", "LINK", 'G' - 'L'},   {"flow.plc", "FLOW.PLC", 0},
        {"", "", 0},       {"END", "", 3},    {"a\xe9", "A\xc9", 0xe9 - 0xc9}, {"OUT", "OTU", 'U' - 'T'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(stricmp(c.A, c.B), c.Want) << c.A << " / " << c.B;
        EXPECT_EQ(stricmp(c.A, c.B), Reference(c.A, c.B)) << c.A << " / " << c.B;
    }
    EXPECT_EQ(stricmp(nullptr, nullptr), 0);
    EXPECT_EQ(stricmp(nullptr, "a"), -1);
    EXPECT_EQ(stricmp("a", nullptr), 1);
}

TEST(StricmpTest, AgreesWithTheRuleOnManyTexts) {
    std::mt19937 rng(7);
    const char letters[] = "aAbBlLdD_#:\xe0\xc0 1";
    for (int n = 0; n < 20000; ++n) {
        std::string a, b;
        for (size_t k = rng() % 6; k > 0; --k)
            a += letters[rng() % (sizeof letters - 1)];
        for (size_t k = rng() % 6; k > 0; --k)
            b += letters[rng() % (sizeof letters - 1)];
        ASSERT_EQ(stricmp(a.c_str(), b.c_str()), Reference(a.c_str(), b.c_str())) << a << " / " << b;
    }
}

} // namespace
