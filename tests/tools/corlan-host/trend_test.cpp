// Trends: the series a report of each card model gives, and a card's history
// window with its CSV form.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "report.h"
#include "trend.h"

using corlanhost::CardSeries;
using corlanhost::CardTrend;
using corlanhost::DecodeReport;
using corlanhost::SeriesValue;
using nlohmann::json;

namespace {

// A later series with the same name replaces the earlier one.
std::map<std::string, SeriesValue> ByName(const std::vector<SeriesValue>& series) {
    std::map<std::string, SeriesValue> out;
    for (const SeriesValue& s : series)
        out[s.name] = s;
    return out;
}

// For example Keys("CNT", 2, "-7") gives "CNT0=-7;CNT1=-7;".
std::string Keys(const char* prefix, int n, const char* value) {
    std::string out;
    for (int k = 0; k < n; ++k)
        out += prefix + std::to_string(k) + "=" + value + ";";
    return out;
}

TEST(CardSeries, EveryNumberOfEveryCardModelIsASeries) {
    const struct {
        std::string body;
        size_t count;
        std::map<std::string, double> values; // NaN: missing
        std::vector<std::string> bits;
        std::vector<std::string> notBits;
    } cases[] = {
        {"Type=Vekt_IOS;TypeID=131;SlotID=2;IOL8=5;IOM8=128;OL8=0;OM8=0;OH8=2;",
         16 + 24,
         {{"in0", 1}, {"in1", 0}, {"in2", 1}, {"in15", 1}, {"out17", 1}, {"out23", 0}},
         {"in0", "out23"},
         {}},
        {"Type=Vekt_CPU;TypeID=163;SlotID=0;IOL8=0;IOM8=0;OL8=1;OM8=0;",
         16 + 16,
         {{"out0", 1}},
         {"out0"},
         {}},
        {"Type=Vekt_STMTR;TypeID=129;SlotID=1;IOL8=1;IOM8=0;" + Keys("CNT", 8, "-7") + Keys("OCNT", 8, "400"),
         16 + 16,
         {{"io0", 1}, {"M0.cnt", -7}, {"M7.ocnt", 400}},
         {"io15"},
         {"M0.cnt", "M0.ocnt"}},
        {"Type=Vekt_ASDA;TypeID=132;SlotID=4;IOL8=0;IOM8=0;CNT0=1;CNT1=2;CNT2=3;OCNT0=4;OCNT1=5;OCNT2=6;"
         "OCNT3=7;",
         16 + 8,
         {{"M2.cnt", 3}, {"M3.cnt", NAN}, {"M3.ocnt", 7}},
         {},
         {"M3.cnt"}},
        {"Type=Vekt_CYMSTR;TypeID=130;SlotID=3;" + Keys("ALARM", 3, "0") + Keys("AREA", 3, "1") +
             Keys("BUSY", 3, "1") + Keys("INP", 3, "0") + Keys("SVRE", 3, "1") + Keys("SetON", 3, "0") +
             "WORKSTATE0=18;WORKSTATE1=114;WORKSTATE2=200;",
         3 * 7,
         {{"DG0.state", 18}, {"DG1.state", 114}, {"DG2.area", 1}, {"DG2.inp", 0}, {"DG0.svre", 1}},
         {"DG0.alarm", "DG0.inp", "DG0.area", "DG0.busy", "DG0.svre", "DG0.seton"},
         {"DG0.state"}},
        {"Type=Vekt_ABSENC;TypeID=133;SlotID=5;CNT0=3840;CNT1=65535;CNT2=4000;CNT3=x;",
         4,
         {{"E0", 3840}, {"E1", 65535}, {"E3", NAN}},
         {},
         {"E0"}},
        {"Type=Plov_DPHIO;TypeID=112;SlotID=6;" + Keys("CNT", 8, "7FFF") + Keys("A", 8, "1.250"),
         16,
         {{"A0", 1.25}, {"A0.raw", 0x7FFF}, {"A7.raw", 0x7FFF}},
         {},
         {"A0", "A0.raw"}},
        {"Type=Vekt_NET;TypeID=0;SlotID=14;" + Keys("D", 256, "0").replace(3, 1, "9"),
         256,
         {{"D0", 9}, {"D255", 0}},
         {},
         {"D0"}},
        {"Type=Vekt_LASER;TypeID=99;SlotID=7;X=1;", 0, {}, {}, {}},
    };
    for (const auto& c : cases) {
        auto series = CardSeries(DecodeReport(c.body));
        EXPECT_EQ(series.size(), c.count) << c.body;
        auto by = ByName(series);
        for (const auto& [name, value] : c.values) {
            ASSERT_TRUE(by.count(name)) << name << " in " << c.body;
            // NaN never compares equal to itself, so it is checked with isnan.
            if (std::isnan(value))
                EXPECT_TRUE(std::isnan(by[name].value)) << name << " in " << c.body;
            else
                EXPECT_DOUBLE_EQ(by[name].value, value) << name << " in " << c.body;
        }
        for (const std::string& b : c.bits)
            EXPECT_TRUE(by[b].bit) << b;
        for (const std::string& b : c.notBits)
            EXPECT_FALSE(by[b].bit) << b;
    }
}

std::vector<SeriesValue> Ios(double in0, double count) {
    return {{"in0", in0, true}, {"M0.cnt", count, false}};
}

TEST(CardTrend, HoldsItsWindowAndStartsAfreshForAnotherModel) {
    // Times are in milliseconds, so the window spans 10000 of them.
    CardTrend t(10, 4); // 10 s, at most 4 samples
    const double base = 1.7e12;
    t.Add(base, Ios(0, 5));
    t.Add(base + 4000, Ios(1, NAN));
    t.Add(base + 9000, Ios(1, 2.5));
    json all = t.Range(0, 1e18, {});
    EXPECT_EQ(all["names"], json({"in0", "M0.cnt"}));
    EXPECT_EQ(all["bits"], json({true, false}));
    EXPECT_EQ(all["t"], json({base, base + 4000, base + 9000}));
    EXPECT_EQ(all["series"]["in0"], json({0, 1, 1}));
    // A NaN value is stored as null.
    EXPECT_EQ(all["series"]["M0.cnt"], json({5, nullptr, 2.5}));

    // Only what is asked for, from..to inclusive.
    json part = t.Range(base + 4000, base + 9000, {"M0.cnt"});
    EXPECT_EQ(part["names"], json({"M0.cnt"}));
    // Of the two samples at 4000 and 9000, only M0.cnt is kept.
    EXPECT_EQ(part["series"]["M0.cnt"], json({nullptr, 2.5}));
    EXPECT_FALSE(part["series"].contains("in0"));

    // CSV: the same samples, an empty field for a missing value.
    std::istringstream csv(t.Csv(base + 4000, 1e18, {}));
    std::vector<std::string> lines;
    for (std::string line; std::getline(csv, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 3u) << t.Csv(0, 1e18, {});
    EXPECT_EQ(lines[0], "time,unix_ms,in0,M0.cnt");
    EXPECT_EQ(lines[1], corlanhost::LocalTime(base + 4000) + ",1700000004000,1,");
    EXPECT_EQ(lines[2], corlanhost::LocalTime(base + 9000) + ",1700000009000,1,2.5");
    // Only the length is compared; the digits depend on the machine's local time.
    EXPECT_EQ(corlanhost::LocalTime(base + 4000).size(), std::string("2023-11-14 22:13:24.000").size());

    // Older than the window, or more than the count: gone.
    t.Add(base + 12000, Ios(0, 1));
    // At 12000 the sample at base is more than 10000 old and is dropped; the sample at 4000 is
    // only 8000 old and stays.
    EXPECT_EQ(t.Range(0, 1e18, {})["t"], json({base + 4000, base + 9000, base + 12000}));
    t.Add(base + 12500, Ios(0, 1));
    t.Add(base + 13000, Ios(0, 1));
    // Five samples fit in the window, so the limit of 4 drops the oldest one, at 4000.
    EXPECT_EQ(t.Size(), 4u);

    // Another card model in the slot: its own series, its own history.
    t.Add(base + 14000, {{"E0", 3840, false}});
    json fresh = t.Range(0, 1e18, {});
    EXPECT_EQ(fresh["names"], json({"E0"}));
    EXPECT_EQ(fresh["t"], json({base + 14000}));
}

} // namespace
