// The host's decoder against the reports the controller's own card classes
// build on the simulated rack: every key of every card model lands in the
// view, at its place, with its value; and broken input shows as such.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "frame.h"
#include "report.h"
#include "simbus.h"
#include "vekt_man.h"

using corlanhost::DecodeReport;
using corlanhost::Frame;
using corlanhost::SplitDatagram;
using nlohmann::json;

namespace {

// Slots of the whole card set, as in examples/cards.
const char* Rack = "[board]\nkind = 0xA3\ntasks = 1\n[slots]\n"
                   "1 = 0x81\n2 = 0x83\n3 = 0x82\n4 = 0x84\n5 = 0x85\n6 = 0x70\n";

// Where a report key belongs in the view: a JSON pointer, and for register
// bytes of a lamp group the byte's shift inside the group's value.
struct Place {
    // JSON pointer into the decoded view, for example "/motors/3/cnt"; an empty pointer means no
    // rule placed the key.
    std::string pointer;
    // -1 compares the key with the whole value at the pointer; 0, 8 or 16 compares it with one
    // byte of a lamp group's packed value.
    int shift = -1;
};

// Rules are tried in order and the first match wins, so card-specific rules come before the shared
// ones. For example "CNT3" goes to /motors/3/cnt for Vekt_STMTR, /encoders/3/angle for Vekt_ABSENC
// and /analog/3/raw for Plov_DPHIO. A key that matches nothing returns an empty Place, which the
// test reports as a failure.
Place Where(const std::string& type, const std::string& key) {
    std::smatch m;
    // regex_match must match the whole key, so "OCNT3" never matches "CNT([0-7])". The captures
    // stay in m for the return that follows.
    auto num = [&](const char* re) { return std::regex_match(key, m, std::regex(re)); };
    // Stepper and servo cards share the motor counter keys.
    bool io = type == "Vekt_STMTR" || type == "Vekt_ASDA";
    // IOL8 and IOM8 form lamp group 0, 16 bits wide; OL8, OM8 and OH8 form group 1, 24 bits wide.
    // For example, IOM8 is the byte at bits 8 to 15 of group 0.
    if (key == "IOL8") return {"/lamps/0/value", 0};
    if (key == "IOM8") return {"/lamps/0/value", 8};
    if (key == "OL8") return {"/lamps/1/value", 0};
    if (key == "OM8") return {"/lamps/1/value", 8};
    if (key == "OH8") return {"/lamps/1/value", 16};
    if (io && num("CNT([0-7])")) return {"/motors/" + m[1].str() + "/cnt"};
    if (io && num("OCNT([0-7])")) return {"/motors/" + m[1].str() + "/ocnt"};
    // The encoder card has only four counters, so CNT4 to CNT7 fall through and are left without a
    // place.
    if (type == "Vekt_ABSENC" && num("CNT([0-3])")) return {"/encoders/" + m[1].str() + "/angle"};
    if (type == "Plov_DPHIO" && num("CNT([0-7])")) return {"/analog/" + m[1].str() + "/raw"};
    if (type == "Plov_DPHIO" && num("A([0-7])")) return {"/analog/" + m[1].str() + "/volts"};
    // m[1] is the signal name and m[2] the cylinder index, so "BUSY2" maps to /cylinders/2/busy.
    if (num("(ALARM|INP|AREA|BUSY|SVRE)([0-2])"))
        return {"/cylinders/" + m[2].str() + "/" +
                (m[1].str() == "ALARM"  ? "alarm"
                 : m[1].str() == "INP"  ? "inp"
                 : m[1].str() == "AREA" ? "area"
                 : m[1].str() == "BUSY" ? "busy"
                                        : "svre")};
    if (num("SetON([0-2])")) return {"/cylinders/" + m[1].str() + "/seton"};
    if (num("WORKSTATE([0-2])")) return {"/cylinders/" + m[1].str() + "/state"};
    // Any number of digits is accepted here, so D0 to D255 all map to /links/<n>.
    if (type == "Vekt_NET" && num("D([0-9]+)")) return {"/links/" + m[1].str()};
    if (key == "Type") return {"/type"};
    if (key == "TypeID") return {"/typeId"};
    if (key == "SlotID") return {"/slot"};
    // Empty pointer: the key is unknown for this card type.
    return {};
}

// One card model. keys counts the three identity items plus the model's data keys. For example the
// network case has 3 + 256 D keys = 259, and the stepper has 3 + IOL8/IOM8 + 8 CNT + 8 OCNT = 21.
struct Case {
    const char* name;
    // Returns a new card that the test takes ownership of through a unique_ptr.
    std::function<CVekt_MANAGER*()> make;
    // Set on the card before its report is built, and expected back as the view's "slot".
    int slot;
    std::vector<std::string> requests; // rack control requests before the report
    // Expected as the view's "type"; it also selects which rules Where applies.
    const char* type;
    size_t keys; // items in the report body
};

// Distinct values on every register a report reads, so that two keys swapped
// in the decoder cannot both come out right.
std::vector<std::string> PerChannel(int slot, int channels, int select, std::vector<int> regs, int base) {
    // For each channel, the block begins with a set of register `select` to the channel index,
    // followed by one set for each register in regs.
    std::vector<std::string> r;
    for (int ch = 0; ch < channels; ++ch) {
        r.push_back("set " + std::to_string(slot) + " " + std::to_string(select) + " " + std::to_string(ch));
        for (size_t i = 0; i < regs.size(); ++i)
            r.push_back("set " + std::to_string(slot) + " " + std::to_string(regs[i]) + " " +
                        std::to_string((base + 17 * ch + 5 * static_cast<int>(i)) & 0xFF));
    }
    return r;
}

// a is taken by value, so the caller's vectors are left unchanged.
std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<Case>& Cases() {
    // Built once on first call and kept for the whole run, since ValuesIn reads it when the suite
    // is instantiated.
    static const std::vector<Case> cases = {
        {"cpu",
         [] { return CreateCPUCard(); },
         0,
         {"set 0 3 90", "set 0 4 165", "set 0 5 3", "set 0 6 128"},
         "Vekt_CPU",
         7},
        {"ios",
         [] { return CreateCard(0x83); },
         2,
         {"set 2 8 90", "set 2 9 165", "set 2 5 17", "set 2 6 34", "set 2 7 68"},
         "Vekt_IOS",
         8},
        // Counter bytes with the top byte 0x80 read as small counts; direction bits make some negative.
        {"stepper", [] { return CreateCard(0x81); }, 1,
         Join({"set 1 37 129", "set 1 38 66"}, PerChannel(1, 8, 7, {20, 12, 13, 8}, 9)), "Vekt_STMTR", 21},
        {"servo", [] { return CreateCard(0x84); }, 4,
         Join({"set 4 30 24", "set 4 31 129"}, PerChannel(4, 4, 7, {12, 13, 8}, 40)), "Vekt_ASDA", 13},
        {"cylinder",
         [] { return CreateCard(0x82); },
         3,
         {"set 3 96 87", "set 3 97 146", "set 3 98 36"},
         "Vekt_CYMSTR",
         24},
        {"encoder",
         [] { return CreateCard(0x85); },
         5,
         {"set 5 32 1", "set 5 33 2", "set 5 34 3", "set 5 35 4", "set 5 36 5", "set 5 37 6", "set 5 38 255",
          "set 5 39 255"},
         "Vekt_ABSENC",
         7},
        {"analog",
         [] { return CreateCard(0x70); },
         6,
         {"set 6 32 0", "set 6 33 0", "set 6 34 255", "set 6 35 127", "set 6 36 52", "set 6 37 18",
          "set 6 38 255", "set 6 39 255", "set 6 40 1", "set 6 41 128", "set 6 46 171", "set 6 47 205"},
         "Plov_DPHIO",
         19},
        {"network", [] { return CreateNetCard(); }, 14, {}, "Vekt_NET", 259},
    };
    return cases;
}

// The items of a body in order, cut plainly at ";" and "=".
std::vector<std::pair<std::string, std::string>> Items(const std::string& body) {
    // Only text that ends with ';' becomes an item, so anything after the last ';' is dropped.
    std::vector<std::pair<std::string, std::string>> items;
    size_t p = 0;
    for (size_t semi; (semi = body.find(';', p)) != std::string::npos; p = semi + 1) {
        std::string item = body.substr(p, semi - p);
        // When an item has no '=', eq is npos: the key is then the whole item, and npos + 1 wraps
        // to 0, so the value is the whole item too.
        size_t eq = item.find('=');
        items.emplace_back(item.substr(0, eq), item.substr(eq + 1));
    }
    return items;
}

// gtest finds this printer through argument-dependent lookup and shows a case by its name in
// failure messages.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class ReportDecoder : public ::testing::TestWithParam<Case> {};

TEST_P(ReportDecoder, EveryKeyOfTheCardsOwnReportLandsInTheView) {
    const Case& c = GetParam();
    // The simulated rack must open before any request below can reach it.
    vz5test::SimBus bus(Rack);
    ASSERT_TRUE(bus.Opened) << bus.LoadOutput;
    std::unique_ptr<CVekt_MANAGER> card(c.make());
    ASSERT_TRUE(card);
    // Without this call the report would not carry the slot the view is checked against.
    card->SetSlotID(static_cast<unsigned char>(c.slot));
    for (const std::string& r : c.requests)
        ASSERT_EQ(bus.Ask(r), "ok") << r;
    // The network card gets no values from the rack. Instead, 256 CTL_LINK messages give each link
    // its own value, (ch·7+1)&0xFF; for example ch 37 gives 260&0xFF = 4. The card's console
    // output is captured and thrown away.
    if (std::string(c.type) == "Vekt_NET") {
        testing::internal::CaptureStdout();
        for (int ch = 0; ch < 256; ++ch) {
            std::string m = "CMD=CTL_LINK;CTL_OUT=" + std::to_string((ch * 7 + 1) & 0xFF) +
                            ";ChIdx=" + std::to_string(ch) + ";";
            EXPECT_EQ(card->Parse(m.data()), 1);
        }
        testing::internal::GetCapturedStdout();
    }

    // GetHardData returns 1 when the report fits into the 40960-byte buffer.
    std::vector<char> buf(40960);
    ASSERT_EQ(card->GetHardData(buf.data(), static_cast<int>(buf.size())), 1);
    // The report must come out as exactly one Ok CMD_HARD frame before its body is decoded.
    std::vector<Frame> frames = SplitDatagram(buf.data());
    ASSERT_EQ(frames.size(), 1u) << buf.data();
    ASSERT_EQ(frames[0].kind, Frame::Ok) << buf.data();
    ASSERT_EQ(frames[0].type, "CMD_HARD");

    json view = DecodeReport(frames[0].body);
    EXPECT_TRUE(view["known"].get<bool>());
    EXPECT_EQ(view["type"], c.type);
    EXPECT_EQ(view["slot"], c.slot);
    EXPECT_TRUE(view["problems"].empty()) << view["problems"];

    // The body is cut again here, independently of the decoder, so that every key of the report is
    // checked against the view.
    auto items = Items(frames[0].body);
    EXPECT_EQ(items.size(), c.keys) << frames[0].body;
    std::map<std::string, long long> lampBytes;
    int nonZero = 0;
    for (const auto& [key, text] : items) {
        Place at = Where(c.type, key);
        ASSERT_FALSE(at.pointer.empty()) << "no place for key " << key;
        // at throws when the pointer names nothing in the view, and gtest counts the exception as
        // a test failure.
        const json& got = view.at(json::json_pointer(at.pointer));
        // For a lamp byte, the byte is taken out of the packed value. For example OM8 with shift 8
        // and value 0x1020 gives 0x10.
        if (at.shift >= 0) {
            ASSERT_TRUE(got.is_number()) << key;
            EXPECT_EQ((got.get<long long>() >> at.shift) & 0xFF, std::stoll(text)) << key;
        } else if (got.is_string()) {
            EXPECT_EQ(got.get<std::string>(), text) << key;
        } else if (got.is_number_float()) {
            EXPECT_NEAR(got.get<double>(), std::stod(text), 1e-9) << key;
        } else {
            ASSERT_TRUE(got.is_number()) << key << " = " << got;
            EXPECT_EQ(got.get<long long>(), std::stoll(text)) << key;
        }
        // Identity keys are not counted. A text made only of '0' and '.' characters, such as
        // "0.000", counts as zero.
        if (key != "TypeID" && key != "SlotID" && key != "Type" &&
            text.find_first_not_of("0.") != std::string::npos)
            ++nonZero;
    }
    // The fixture made most values differ from zero, so places are really told apart.
    EXPECT_GE(nonZero * 2, static_cast<int>(items.size()) - 3) << frames[0].body;
}

// Each instance is named after its case, for example WholeCardSet/ReportDecoder.Every…/stepper.
INSTANTIATE_TEST_SUITE_P(WholeCardSet, ReportDecoder, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// What the lamps and the cylinder texts mean for a technician.
TEST(ReportView, LampBitsAndCylinderStates) {
    json io = DecodeReport("Type=Vekt_IOS;TypeID=131;SlotID=2;IOL8=4;IOM8=1;OL8=32;OM8=0;OH8=128;");
    // IOL8 | IOM8 << 8 = 4 | 256 = 260.
    EXPECT_EQ(io["lamps"][0]["value"], 4 | 1 << 8) << "input 2 and input 8";
    EXPECT_EQ(io["lamps"][0]["bits"], 16);
    EXPECT_FALSE(io["lamps"][0]["out"].get<bool>());
    // OL8 | OM8 << 8 | OH8 << 16 = 32 | 128·65536 = 8388640.
    EXPECT_EQ(io["lamps"][1]["value"], 32 | 128 << 16) << "output 5 and relay 23";
    EXPECT_EQ(io["lamps"][1]["bits"], 24);
    EXPECT_TRUE(io["lamps"][1]["out"].get<bool>());

    const struct {
        int state;
        const char* text;
    } states[] = {{0x72, "no-position"}, {0x63, "moving"},      {0x67, "moving"},
                  {0x12, "in-position"}, {0x16, "in-position"}, {0xF2, "alarm"}};
    // Different codes can give the same text: 0x63 and 0x67 both read "moving", 0x12 and 0x16 both
    // read "in-position".
    for (const auto& s : states)
        EXPECT_STREQ(corlanhost::CylinderText(s.state), s.text) << s.state;
}

// Broken input never throws and always says what was wrong.
TEST(ReportInput, BrokenFramesShowAsSuch) {
    std::string body = "Type=Vekt_ABSENC;TypeID=133;SlotID=5;CNT0=1;CNT1=2;CNT2=3;CNT3=4;";
    // MakeFrame supplies the correct checksum; badSum is the same frame with a checksum of 1
    // written by hand.
    std::string good = MakeFrame("CMD_HARD", body.c_str());
    std::string badSum = "{CMD_HARD:" + body + ":1}#";
    const struct {
        const char* name;
        std::string data;
        std::vector<Frame::Kind> kinds;
    } cases[] = {
        {"good", good, {Frame::Ok}},
        {"wrong checksum", badSum, {Frame::BadChecksum}},
        {"truncated", good.substr(0, good.size() - 5), {Frame::Truncated}},
        {"cut short by the next frame", good.substr(0, 20) + good, {Frame::Truncated, Frame::Ok}},
        {"garbage around a frame", "noise" + good + "more", {Frame::Garbage, Frame::Ok, Frame::Garbage}},
        {"no fields", "{CMD_HARD}#", {Frame::Malformed}},
        {"checksum not a number", "{CMD_HARD:" + body + ":12a}#", {Frame::Malformed}},
        {"checksum above 16 bits", "{CMD_HARD:" + body + ":65536}#", {Frame::Malformed}},
        {"two frames", good + good, {Frame::Ok, Frame::Ok}},
        {"nothing", "", {}},
        {"NUL bytes", std::string("{CMD_HARD:Type=\0x;:0}#", 22), {Frame::BadChecksum}},
    };
    for (const auto& c : cases) {
        std::vector<Frame> frames = SplitDatagram(c.data);
        std::vector<Frame::Kind> kinds;
        for (const Frame& f : frames)
            kinds.push_back(f.kind);
        EXPECT_EQ(kinds, c.kinds) << c.name;
    }
    // The body of an Ok frame comes back exactly as it went in.
    EXPECT_EQ(SplitDatagram(good)[0].body, body);
}

TEST(ReportInput, MissingKeysBadValuesAndUnknownTypesAreNamed) {
    const struct {
        const char* body;
        bool known;
        std::vector<std::string> problems;
    } cases[] = {
        {"Type=Vekt_ABSENC;TypeID=133;SlotID=5;CNT0=1;CNT2=3;CNT3=4;", true, {"missing CNT1"}},
        {"Type=Vekt_ABSENC;TypeID=133;SlotID=5;CNT0=1;CNT1=x;CNT2=3;CNT3=4;", true, {"bad CNT1=x"}},
        {"Type=Vekt_IOS;TypeID=131;SlotID=2;IOL8=256;IOM8=0;OL8=0;OM8=0;OH8=-1;",
         true,
         {"bad IOL8=256", "bad OH8=-1"}},
        {"Type=Vekt_LASER;TypeID=99;SlotID=4;X=1;", false, {"unknown card type Vekt_LASER"}},
        {"TypeID=99;SlotID=4;", false, {"missing Type"}},
        {"Type=Plov_DPHIO;TypeID=112;SlotID=6;CNT0=00G0;CNT1=0;CNT2=0;CNT3=0;CNT4=0;CNT5=0;CNT6=0;CNT7=0;"
         "A0=1.5;A1=nan;A2=0;A3=0;A4=0;A5=0;A6=0;A7=0;",
         true,
         {"bad CNT0=00G0", "bad A1=nan"}},
        {"", false, {"missing Type", "missing TypeID", "missing SlotID"}},
        // Bytes a terminal would obey, or that are no UTF-8, never reach the view.
        {"Type=\x1b[2J\xff;TypeID=1;SlotID=4;", false, {"unknown card type ?[2J?"}},
        {"Type=Vekt_ENC;TypeID=133;SlotID=5;CNT0=\x1b\xfe;", false, {"unknown card type Vekt_ENC"}},
        {"Type=Vekt_ABSENC;TypeID=133;SlotID=5;CNT0=1\x1b;CNT1=2;CNT2=3;CNT3=4;", true, {"bad CNT0=1?"}},
    };
    for (const auto& c : cases) {
        json v = DecodeReport(c.body);
        EXPECT_EQ(v["known"].get<bool>(), c.known) << c.body;
        // Control and non-UTF-8 bytes sent in a Type value must not reach the view's type string.
        EXPECT_EQ(v["type"].get<std::string>().find_first_of("\x1b\xff\xfe"), std::string::npos) << c.body;
        // nlohmann's dump throws on invalid UTF-8 with its default handler, so this checks that
        // the view holds none.
        EXPECT_NO_THROW(v.dump()) << c.body;
        // Each expected problem must be present in the list; other problems are allowed as well.
        std::vector<std::string> problems = v["problems"];
        for (const std::string& p : c.problems)
            EXPECT_NE(std::find(problems.begin(), problems.end(), p), problems.end())
                << c.body << ": no problem '" << p << "' in " << v["problems"];
    }
    // Keys follow the controller's rules: any case, blanks around them.
    json v = DecodeReport(" type = Vekt_ABSENC ;typeid=133;SLOTID=5; cnt0 = 7 ;Cnt1=8;CNT2=9;CNT3=10;");
    EXPECT_TRUE(v["problems"].empty()) << v["problems"];
    // The counter set as " cnt0 = 7 " arrives as the number 7.
    EXPECT_EQ(v["encoders"][0]["angle"], 7);
}

} // namespace
