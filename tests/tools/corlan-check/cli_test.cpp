// The program: exit statuses, the three output forms, the slot list as the
// card scan prints it, single files, and input that is no program at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "checkdir.h"

namespace {

using vz5test::CheckDir;

// Drives the built corlan-check program through its command line, and the checker library through
// CheckDir, then asserts on exit status, printed text, a JSON report file and the codes of
// findings. Checker runs the binary with the given arguments. Codes folds a Result's findings into
// a set, so a test can ask whether one code was reported. The program tests cover exit statuses,
// the compiler-like and JSON forms, slot lists read from a card-scan printout, and single-file
// runs. The bad-input tests feed odd text, links, folders and label loops, and expect findings
// rather than a crash.
vz5test::ProgramRun Checker(const std::vector<std::string>& Args) {
    return vz5test::RunProgram(vz5test::BuiltProgram("corlan-check"), Args);
}

// A set drops duplicates and order, so a code reported on several lines counts once. Callers only
// ask whether a code is present.
std::set<std::string> Codes(const corlancheck::Result& R) {
    std::set<std::string> codes;
    for (const auto& f : R.Findings.All())
        codes.insert(f.Code);
    return codes;
}

// The table maps arguments to a status: 0 with no findings, 1 with warnings only, and 2 with an
// error or with warnings under --werror. 3 means the check could not run: a missing folder, an
// unknown option, a task count of 9, format xml, an absent rack file, a rack given with a slot
// list, a slot list holding 99=1, or missing arguments.
TEST(CheckerProgram, ExitStatusFollowsTheWorstFinding) {
    CheckDir clean;
    CheckDir warned({{"plc1/FLOW.PLC", "OUT:2,0,1 ; on ; really\nEND\n"}});
    CheckDir failed({{"plc1/FLOW.PLC", "OTU:2,0,1\nEND\n"}});
    struct Case {
        std::vector<std::string> Args;
        int Status;
    } cases[] = {
        {{"--tasks", "1", clean.Dir}, 0},
        {{"--tasks", "1", warned.Dir}, 1},
        {{"--werror", "--tasks", "1", warned.Dir}, 2},
        {{"--tasks", "1", failed.Dir}, 2},
        {{"--tasks", "1", clean.Dir + "/no-such-folder"}, 3},
        {{"--frobnicate", clean.Dir}, 3},
        {{"--tasks", "9", clean.Dir}, 3},
        {{"--format", "xml", clean.Dir}, 3},
        {{"--rack", clean.Dir + "/no-rack.ini", clean.Dir}, 3},
        {{"--rack", clean.Dir + "/userinfo.txt", "--slots", "2=0x83", clean.Dir}, 3},
        {{"--slots", "2=0x83,99=1", clean.Dir}, 3},
        {{"--tasks"}, 3},
        {{}, 3},
    };
    // Each case runs the program afresh. The arguments are joined into one string so that a
    // failing case names itself in the message.
    for (const Case& c : cases) {
        vz5test::ProgramRun r = Checker(c.Args);
        std::string args;
        for (const std::string& a : c.Args)
            args += a + " ";
        EXPECT_EQ(r.exitCode, c.Status) << args << "\n" << r.out;
    }
}

// In the run directory itself the paths are those of the example, as
// compilers print them, with the source line and a caret under the keyword.
TEST(CheckerProgram, GccFormIsWhatEditorsRead) {
    CheckDir dir({{"plc1/FLOW.PLC", "DLY:5\nOTU:2,3,1\nEND\n"}});
    // Running from inside the run directory with '.' as the path makes the printed paths relative,
    // plc1/FLOW.PLC, rather than absolute under the temporary folder.
    std::string cmd =
        "cd '" + dir.Dir + "' && exec '" + vz5test::BuiltProgram("corlan-check") + "' --tasks 1 .";
    // The shell does the cd because RunProgram takes only a program and its arguments. exec makes
    // the checker's exit status the shell's.
    vz5test::ProgramRun r = vz5test::RunProgram("/bin/sh", {"-c", cmd});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(
        r.out.find("plc1/FLOW.PLC:2:1: error: unknown keyword 'OTU' (did you mean 'OUT'?): the controller "
                   "skips the line [E101]\n"
                   "    2 | OTU:2,3,1\n"
                   "      | ^~~\n"),
        std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("corlan-check: 1 error and 0 warnings in 2 files"), std::string::npos) << r.out;
    // Neither --rack nor --slots was given, so the summary must say that the rack checks were left
    // out.
    EXPECT_NE(r.out.find("no rack given"), std::string::npos) << r.out;
}

TEST(CheckerProgram, JsonFormHoldsEveryFindingAndTheSummary) {
    CheckDir dir({{"plc1/FLOW.PLC", "GO:7\nEND\n"}});
    std::string out = dir.Dir + "/report.json";
    // With -o the report goes to the file and nothing is printed. GO:7 names a label that no line
    // defines, which is an error, hence status 2.
    vz5test::ProgramRun r = Checker({"--format=json", "-o", out, "--slots", "2=0x83", dir.Dir});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_TRUE(r.out.empty()) << r.out;
    std::ifstream in(out);
    std::string json((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Column 4 is the 7 after "GO:". The path is absolute here because the run directory was
    // passed as an absolute path.
    EXPECT_NE(json.find("{\"code\": \"E201\", \"severity\": \"error\", \"file\": \"" + dir.Dir +
                        "/plc1/FLOW.PLC\", \"line\": 1, \"column\": 4, \"message\": \"no label 7"),
              std::string::npos)
        << json;
    // A slot list was given, so the report states that the rack checks ran.
    EXPECT_NE(json.find("\"rackChecks\": true"), std::string::npos) << json;
}

// Corlan prints the cards it found and the tasks it runs at start: that
// printout, saved from the board's console, is a slot list.
TEST(CheckerProgram, SlotListFromTheCardScanPrintout) {
    // FLOW.PLC drives a motor in slot 2, and plc2 holds a reset program. The printout lists cards
    // in slots 0 and 2 and has an Allow line only for PLC[1].
    CheckDir dir({{"plc1/FLOW.PLC", "MOT:2,0,100&10&0\nEND\n"}, {"plc2/RESET.PLC", "EXIT\n"}});
    dir.Write(
        "scan.txt",
        "Scan Hardware Device Card...\nHardware Installed [Plov]!\nCardID: 0xa4 SlotID: 0 Type: Vekt_CPU\n"
        "CardID: 0x83 SlotID: 2 Type: Vekt_IOS\n\nAllow PLC[1]: 1\n");
    vz5test::ProgramRun r = Checker({"--slots", dir.Dir + "/scan.txt", dir.Dir});
    EXPECT_EQ(r.exitCode, 2) << r.out;
    // The card the printout places in slot 2 does not take MOT, so that line is an error and the
    // status is 2.
    EXPECT_NE(r.out.find("does not carry out MOT"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("[W212]"), std::string::npos) << r.out; // task 2 does not run
    dir.Write("noscan.txt", "nothing of a scan here\n");
    // A file with no scan lines in it is not accepted as a slot list, and the program exits with
    // 3.
    EXPECT_EQ(Checker({"--slots", dir.Dir + "/noscan.txt", dir.Dir}).exitCode, 3);
}

TEST(CheckerProgram, SingleFilesAreCheckedAlone) {
    CheckDir dir({{"plc1/A.F", "OUT:2,0,1\nFL:B.F\n"}, {"plc1/B.F", "END\n"}});
    // Given alone, A.F is the only file counted, and it needs no END. Its FL reference is still
    // looked up beside it: B.F exists, so there is no finding, while NONE.F below gives E203.
    vz5test::ProgramRun r = Checker({dir.Dir + "/plc1/A.F"});
    EXPECT_EQ(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("in 1 file "), std::string::npos) << r.out;
    // The summary gives the reason the whole-directory checks were left out.
    EXPECT_NE(r.out.find("single files given"), std::string::npos) << r.out;
    dir.Write("plc1/C.F", "FL:NONE.F\nEND\n");
    r = Checker({dir.Dir + "/plc1/C.F"});
    EXPECT_EQ(r.exitCode, 2) << r.out;
    EXPECT_NE(r.out.find("[E203]"), std::string::npos) << r.out;
}

// Input that is no program gets a finding of its own, never a crash.
TEST(CheckerBadInput, EachKindGetsItsFinding) {
    // Code names the finding each text must produce. An empty code demands no findings at all, so
    // CRLF line ends and a last line without a newline must both pass.
    struct Case {
        const char* Name;
        std::string Text;
        const char* Code; // "" when the text is fine
    } cases[] = {
        {"CRLF line ends", "DLY:1\r\nOUT:2,0,1\r\nEND\r\n", ""},
        {"CR line ends", "DLY:1\rOUT:2,0,1\rEND\r", "E111"},
        {"NUL bytes", std::string("DLY:1\nOUT:2,\0,1\nEND\n", 20), "E109"},
        {"binary", std::string(4096, '\x01') + "END\n", "E110"},
        {"very long line", "DLY:1\n" + std::string(200000, 'A') + "\nEND\n", "E103"},
        {"no line end at all", "END", ""},
        {"empty file", "", "E204"},
    };
    for (const Case& c : cases) {
        CheckDir dir({{"plc1/FLOW.PLC", c.Text}});
        corlancheck::Result r = dir.Check();
        std::set<std::string> codes = Codes(r);
        // A code with a first character selects the presence check. Otherwise the first unexpected
        // code is printed so the failure names what was reported.
        if (*c.Code)
            EXPECT_TRUE(codes.count(c.Code)) << c.Name;
        else
            EXPECT_TRUE(codes.empty()) << c.Name << ": " << (codes.empty() ? "" : *codes.begin());
    }
}

// Jumps that go round and round: reported, and the checker ends.
TEST(CheckerBadInput, LabelLoopsEnd) {
    // In FLOW.PLC, labels 1 and 2 jump to each other, so END is never reached. A.F defines label 5
    // twice and jumps to it, and RESET.PLC calls A.F. The test first needs Check to return at all,
    // then looks for the loop, duplicate-label and unreachable-END codes.
    CheckDir dir({{"plc1/FLOW.PLC", "#LE:1\nGO:2\n#LE:2\nGO:1\nEND\n"},
                  {"plc1/A.F", "#LE:5\n#LE:5\nGO:5\n"},
                  {"plc1/RESET.PLC", "FL:A.F\nG_AR:1\nEXIT\n"}});
    corlancheck::Result r = dir.Check();
    std::set<std::string> codes = Codes(r);
    EXPECT_TRUE(codes.count("W211"));
    EXPECT_TRUE(codes.count("W202"));
    EXPECT_TRUE(codes.count("W206")); // END is never reached
}

TEST(CheckerBadInput, TenThousandFilesInATaskFolder) {
    CheckDir dir;
    // One file under 10,000 names: links are quicker to make than files.
    std::ofstream(dir.Dir + "/plc1/F0.F") << "DLY:1\nEND\n";
    // Hard links give 10,000 directory entries, F0.F included, that all share one file's content.
    for (int i = 1; i < 10000; ++i)
        std::filesystem::create_hard_link(dir.Dir + "/plc1/F0.F",
                                          dir.Dir + "/plc1/F" + std::to_string(i) + ".F");
    corlancheck::Result r = dir.Check();
    // The expected count is two above the 10,000 names made here; the other two are files of the
    // base run directory.
    EXPECT_EQ(r.Files, 10002);
    EXPECT_TRUE(r.Findings.All().empty());
}

TEST(CheckerBadInput, FoldersAndLinksWhereFilesBelong) {
    // FL:SUB names a folder and FL:LOOP.F a link to itself, so both calls must be reported
    // missing, exactly two E203s. NULL.F, a link to /dev/null that nothing calls, must add none.
    CheckDir dir({{"plc1/FLOW.PLC", "FL:SUB\nFL:LOOP.F\nEND\n"}});
    std::filesystem::create_directories(dir.Dir + "/plc1/SUB");
    std::filesystem::create_symlink("LOOP.F", dir.Dir + "/plc1/LOOP.F");
    std::filesystem::create_symlink("/dev/null", dir.Dir + "/plc1/NULL.F");
    corlancheck::Result r = dir.Check();
    int missing = 0;
    for (const auto& f : r.Findings.All())
        missing += f.Code == "E203";
    EXPECT_EQ(missing, 2);
}

} // namespace
