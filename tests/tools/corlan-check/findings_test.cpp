// One small run directory per finding code: the code is reported at its
// file, line and column.
#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "checkdir.h"
#include "finding.h"

namespace {

using vz5test::CheckDir;

// Checks that each finding code is reported at the right file, line and column, using one small
// run directory per code. Each Case lists the files to write and where the finding must appear; by
// default it checks against a slot list of all cards with one task. Cases() builds the table once.
// FindingCodes runs each entry as a parameterised test named after its code. The FindingCodesTable
// tests check that the table covers every code AllCodes lists, that the base directory gives no
// finding, and what a check without a rack leaves out.
struct Case {
    // The finding code, which is also the test's name. Its first letter must be E exactly when the
    // code's severity is Error.
    const char* Code;
    // Paths below the run directory mapped to the text CheckDir writes there.
    std::map<std::string, std::string> Files;
    const char* File; // below the run directory
    // 1-based line of the finding.
    int Line;
    // 1-based column. For E102 on "OUT:2,4", column 8 is one past the last character, where the
    // missing field would start; for W106 on "END ; a ; b", column 9 is the second semicolon.
    int Column;
    // Slot list passed to Check. Only cases that set their own list change it.
    const char* Slots = vz5test::kAllCards;
    // Number of tasks the check assumes. W212 writes a plc2 folder while this stays 1, so that
    // folder is reported at "plc2/".
    int Tasks = 1;
};

// The case's name in test lists.
void PrintTo(const Case& C, std::ostream* Out) {
    *Out << C.Code;
}

const std::string kLong(1000, 'x');

// Cases that need another slot list or task count fill in the trailing fields; the rest keep the
// defaults.
const std::vector<Case>& Cases() {
    // Built once on the first call, so the instantiation and HasOneCaseForEveryCode see the same
    // table. Texts holding NUL bytes are built with an explicit length, 16 for E109, because the
    // char-pointer constructor would stop at the NUL. Column 10 of "OUT:2,0,1\0x" is that NUL.
    static const std::vector<Case> cases = {
        // Lines the parser skips or reads in part.
        {"E101", {{"plc1/FLOW.PLC", "OTU:2,3,1\nEND\n"}}, "plc1/FLOW.PLC", 1, 1},
        {"E102", {{"plc1/FLOW.PLC", "OUT:2,4\nEND\n"}}, "plc1/FLOW.PLC", 1, 8},
        {"E103", {{"plc1/FLOW.PLC", "DLY:1\nOUT:2,0,1;" + kLong + "\nEND\n"}}, "plc1/FLOW.PLC", 2, 1},
        {"E104", {{"plc1/FLOW.PLC", "OUT:2,x,1\nEND\n"}}, "plc1/FLOW.PLC", 1, 7},
        {"W105", {{"plc1/FLOW.PLC", "DLY:5:9\nEND\n"}}, "plc1/FLOW.PLC", 1, 6},
        {"W106", {{"plc1/FLOW.PLC", "END ; a ; b\n"}}, "plc1/FLOW.PLC", 1, 9},
        {"W107", {{"plc1/FLOW.PLC", "DLY:5,9\nEND\n"}}, "plc1/FLOW.PLC", 1, 6},
        {"W108", {{"plc1/FLOW.PLC", "  LED:2,0,1\nEND\n"}}, "plc1/FLOW.PLC", 1, 3},
        {"E109", {{"plc1/FLOW.PLC", std::string("OUT:2,0,1\0x\nEND\n", 16)}}, "plc1/FLOW.PLC", 1, 10},
        {"E110",
         {{"plc1/BIN.F", std::string("\x7f"
                                     "ELF\x01\x01\x01\0\0\0\0\0\0\0\0\0\x02\0",
                                     18)}},
         "plc1/BIN.F",
         1,
         1},
        {"E111", {{"plc1/FLOW.PLC", "DLY:1\nOUT:2,0,1\rEND\n"}}, "plc1/FLOW.PLC", 2, 1},
        {"W112", {{"plc1/FLOW.PLC", "DLY:1\n  wait for the vehicle\nEND\n"}}, "plc1/FLOW.PLC", 2, 3},
        // Flow of the programs and the files of each task.
        {"E201", {{"plc1/FLOW.PLC", "DLY:1\nGO:7\nEND\n"}}, "plc1/FLOW.PLC", 2, 4},
        {"W202", {{"plc1/FLOW.PLC", "#LE:1\nDLY:1\n#LE:1\nDLY:1\nGO:1\n"}}, "plc1/FLOW.PLC", 3, 5},
        {"E203", {{"plc1/FLOW.PLC", "DLY:1\nFL:NOSUCH.F\nEND\n"}}, "plc1/FLOW.PLC", 2, 4},
        {"E204", {{"plc1/FLOW.PLC", "DLY:1\nOUT:2,0,1\n; the end\n"}}, "plc1/FLOW.PLC", 2, 1},
        {"E205", {{"plc1/FLOW.PLC", "FL:A.F\nEND\n"}, {"plc1/A.F", "DLY:1\nOUT:2,0,1\n"}}, "plc1/A.F", 2, 1},
        {"W206", {{"plc1/FLOW.PLC", "DLY:1\nEND\nOUT:2,0,1\n"}}, "plc1/FLOW.PLC", 3, 1},
        {"E207", {{"plc1/RESET.PLC", "-"}}, "plc1/RESET.PLC", 1, 1},
        {"E208",
         {{"plc1/RESET.PLC", "DLY:1\nG_AR:1\nEXIT\n"}, {"plc1/FLOW.PLC", "-"}},
         "plc1/RESET.PLC",
         2,
         1},
        {"W209", {{"plc1/RESET.PLC", "EXIT\n"}, {"plc1/FLOW.PLC", "-"}}, "plc1/FLOW.PLC", 1, 1},
        {"W210", {{"plc1/FLOW.PLC", "FL:A.F\nEND\n"}, {"plc1/A.F", "DLY:1\nEXIT\nEND\n"}}, "plc1/A.F", 2, 1},
        {"W211", {{"plc1/FLOW.PLC", "DLY:1\n#LE:3\nGO:3\nEND\n"}}, "plc1/FLOW.PLC", 3, 1},
        {"W212", {{"plc2/RESET.PLC", "EXIT\n"}}, "plc2/", 1, 1},
        // B.F ends with EXIT, but the reset program never enters it.
        {"E213", {{"plc1/RESET.PLC", "DLY:1\nG_AR:1\nEND\n"}, {"plc1/B.F", "DLY:1\nEXIT\n"}}, "plc1/RESET.PLC", 2, 1},
        {"W214", {{"plc1/RESET.PLC", "OUT:2,0,0\nEND\n"}}, "plc1/RESET.PLC", 2, 1},
        // A file the controller would open and cannot read.
        {"E215", {{"plc1/FLOW.PLC", "FL:MEM.F\nEND\n"}}, "plc1/MEM.F", 1, 1},
        // Cards of the rack.
        {"E301", {{"plc1/FLOW.PLC", "OUT:14,0,1\nEND\n"}}, "plc1/FLOW.PLC", 1, 5},
        {"E302", {{"plc1/FLOW.PLC", "MOT:2,0,100&10&0\nEND\n"}}, "plc1/FLOW.PLC", 1, 1},
        {"E303", {{"plc1/FLOW.PLC", "OUT:2,24,1\nEND\n"}}, "plc1/FLOW.PLC", 1, 7},
        {"E304", {{"plc1/FLOW.PLC", "MOT:1,0,800&400&0\nEND\n"}}, "plc1/FLOW.PLC", 1, 13},
        {"E305", {{"plc1/FLOW.PLC", "MOT:1,0,800&200\nEND\n"}}, "plc1/FLOW.PLC", 1, 9},
        {"E306", {{"plc1/FLOW.PLC", "LD:7,0,1\nEND\n"}}, "plc1/FLOW.PLC", 1, 4},
        {"W307", {{"plc1/FLOW.PLC", "OUT:7,0,1\nEND\n"}}, "plc1/FLOW.PLC", 1, 5},
        {"W308", {{"plc1/FLOW.PLC", "OUT:2,0,2\nEND\n"}}, "plc1/FLOW.PLC", 1, 9},
        {"E309", {{"plc1/FLOW.PLC", "OUT:13,0,1@BOX@5\nEND\n"}}, "plc1/FLOW.PLC", 1, 12},
        {"W310",
         {{"plc1/RESET.PLC", "G_SETPOT:4,0,Pot=0@2000\nDG:4,0,0\nLMOT:4,0\nG_AR:1\nEXIT\n"}},
         "plc1/RESET.PLC",
         2,
         8},
        {"W311",
         {{"plc1/RESET.PLC", "G_SETPOT:4,0,Pot=0@2000\nG_AR:1\nEXIT\n"},
          {"plc1/FLOW.PLC", "DG:4,0,1\nLMOT:4,0\nEND\n"}},
         "plc1/FLOW.PLC",
         1,
         8},
        {"W312", {{"plc1/FLOW.PLC", "RSTZ:4,0\nEND\n"}}, "plc1/FLOW.PLC", 1, 1},
        {"E313", {{"plc1/RESET.PLC", "G_SETPOT:4,0,Pos=1@2\nG_AR:1\nEXIT\n"}}, "plc1/RESET.PLC", 1, 14},
        {"W314", {{"plc1/RESET.PLC", "G_SETPOT:4,0,Pot=1@@3\nG_AR:1\nEXIT\n"}}, "plc1/RESET.PLC", 1, 20},
        {"E315",
         {{"plc1/RESET.PLC", "G_ADD_VD:13,0,BOX@10.0.0.300@2027\nG_AR:1\nEXIT\n"}},
         "plc1/RESET.PLC",
         1,
         19},
        {"W316", {{"plc1/RESET.PLC", "G_CALIB:6,0,0@5&0@50\nG_AR:1\nEXIT\n"}}, "plc1/RESET.PLC", 1, 15},
        {"W317", {{"plc1/RESET.PLC", "G_CALIB:2,0,0@1&0@50\nG_AR:1\nEXIT\n"}}, "plc1/RESET.PLC", 1, 9},
        {"W318",
         {{"plc1/FLOW.PLC", "IF:2,1,1&A.F&NUL&X\nEND\n"}, {"plc1/A.F", "END\n"}},
         "plc1/FLOW.PLC",
         1,
         18},
        // The files of the run directory.
        {"E401", {{"CalibTab.ini", "[6_0]\nVoltage = 0,1,\n[6_1\n"}}, "CalibTab.ini", 3, 1},
        {"W402",
         {{"CalibTab.ini", "; tables\n[analog]\nVoltage = 0,1,\nTrue = 0,10,\n"}},
         "CalibTab.ini",
         2,
         1},
        {"E403", {{"CalibTab.ini", "[6_0]\nVoltage = 0,1,\n"}}, "CalibTab.ini", 1, 1},
        {"W404", {{"CalibTab.ini", "[6_0]\nVoltage = 0,,2,\nTrue = 0,10,20,\n"}}, "CalibTab.ini", 2, 1},
        {"E405", {{"CalibTab.ini", "[6_0]\nVoltage = 2,1,0,\nTrue = 0,10,20,\n"}}, "CalibTab.ini", 2, 1},
        {"E406",
         {{"userinfo.txt", "[LOCAL_MACHINE]\nIPAddress = \"192.168.201.50\"\n[NETWORK\n"}},
         "userinfo.txt",
         3,
         1},
        {"W407",
         {{"userinfo.txt", "[LOCAL_MACHINE]\nSubnetMask = \"255.255.255.0\"\n"}},
         "userinfo.txt",
         1,
         1},
        {"E408", {{"userinfo.txt", "[LOCAL_MACHINE]\nIPAddress = \"192.168.201\"\n"}}, "userinfo.txt", 2, 1},
        {"W409", {{"userinfo.txt", "-"}}, "userinfo.txt", 1, 1},
    };
    return cases;
}

// Formats every finding as path:line:column code message, followed by the notes, so a failed
// expectation shows everything the checker said.
std::string Listing(const corlancheck::Result& R) {
    std::string s;
    for (const auto& f : R.Findings.All())
        s += f.File + ":" + std::to_string(f.Line) + ":" + std::to_string(f.Column) + " " + f.Code + " " +
             f.Message + "\n";
    for (const auto& n : R.Notes)
        s += n + "\n";
    return s;
}

// Each parameter is one Case. The name lambda at instantiation makes the code the test's name, for
// example Table/FindingCodes.AreReportedAtTheirPlace/E101.
class FindingCodes : public ::testing::TestWithParam<Case> {};

TEST_P(FindingCodes, AreReportedAtTheirPlace) {
    const Case& c = GetParam();
    CheckDir dir(c.Files);
    // The link is made before Check, so FL:MEM.F finds an entry and tries to read it.
    if (std::string(c.Code) == "E215") {
        // A program file whose read fails, root or not: the process's own memory at address 0.
        std::filesystem::create_symlink("/proc/self/mem", dir.Dir + "/plc1/MEM.F");
    }
    corlancheck::Result r = dir.Check(c.Slots, c.Tasks);
    // Findings carry the run directory joined to the relative path, so the expected path is built
    // the same way, including the trailing slash of "plc2/" for W212.
    const std::string file = dir.Dir + "/" + c.File;
    bool found = false;
    // All four fields must match in a single finding; the right code at another place does not
    // count.
    for (const auto& f : r.Findings.All())
        found = found || (f.Code == c.Code && f.File == file && f.Line == c.Line && f.Column == c.Column);
    EXPECT_TRUE(found) << c.Code << " expected at " << c.File << ":" << c.Line << ":" << c.Column
                       << "; found:\n"
                       << Listing(r);
    // Ties the letter to the severity table: an E code must be an error, and a W code must not be.
    EXPECT_EQ(corlancheck::SeverityOf(c.Code) == corlancheck::Severity::Error, c.Code[0] == 'E');
}

INSTANTIATE_TEST_SUITE_P(Table, FindingCodes, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.Code); });

// Every code AllCodes lists must appear in at least one case.
TEST(FindingCodesTable, HasOneCaseForEveryCode) {
    std::set<std::string> covered;
    for (const Case& c : Cases())
        covered.insert(c.Code);
    for (const auto& code : corlancheck::AllCodes())
        EXPECT_TRUE(covered.count(code.Code)) << code.Code << " has no case";
}

// The base directory every case starts from gives no finding, so each case's finding comes only
// from the files it adds.
TEST(FindingCodesTable, TheBaseDirectoryIsClean) {
    CheckDir dir;
    corlancheck::Result r = dir.Check();
    EXPECT_TRUE(r.Findings.All().empty()) << Listing(r);
}

// Without a rack the checks of slots 1-12 are skipped, and the summary says so;
// what needs no rack (card index 14, the CPU board, the network card) is still checked.
TEST(FindingCodesTable, WithoutARackSlotChecksAreSkippedAndSaidSo) {
    CheckDir dir({{"plc1/FLOW.PLC", "MOT:2,0,100&10&0\nOUT:14,0,1\nLD:0,16,1\nEND\n"}});
    // An empty slot list means no rack at all, unlike the default kAllCards.
    corlancheck::Result r = dir.Check("");
    std::set<std::string> codes;
    // Code and line are joined, so "E302:1" means that code on the motor line in particular.
    for (const auto& f : r.Findings.All())
        codes.insert(f.Code + ":" + std::to_string(f.Line));
    EXPECT_FALSE(codes.count("E302:1")) << Listing(r);
    EXPECT_TRUE(codes.count("E301:2")) << Listing(r);
    EXPECT_TRUE(codes.count("E303:3")) << Listing(r);
    EXPECT_FALSE(r.RackChecks);
    // ASSERT stops the test before Skipped[0] could be read from an empty list.
    ASSERT_FALSE(r.Skipped.empty());
    EXPECT_NE(r.Skipped[0].find("no rack"), std::string::npos) << r.Skipped[0];
}

} // namespace
