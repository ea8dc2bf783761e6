// The checker's parser is the controller's own: a checker linked with one
// behaviour of SYNX::Explain changed gives another verdict, and what the
// checker takes from each line is what Explain gives a task for it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "checkdir.h"
#include "source.h"
#include "syntax.h"
#include "readini.h"
#include "synx.h"

namespace {

using vz5test::CheckDir;

// The variant reads the keyword OTU as OUT: the real checker must refuse the
// line, the variant must take it.
TEST(ParserTest, AChangedExplainChangesTheVerdict) {
    CheckDir dir({{"plc1/FLOW.PLC", "OTU:2,3,1\nEND\n"}});
    vz5test::ProgramRun real =
        vz5test::RunProgram(vz5test::BuiltProgram("corlan-check"), {"--tasks", "1", dir.Dir});
    vz5test::ProgramRun variant =
        vz5test::RunProgram(vz5test::BuiltProgram("corlan-check-variant"), {"--tasks", "1", dir.Dir});
    EXPECT_EQ(real.exitCode, 2) << real.out;
    EXPECT_NE(real.out.find("unknown keyword 'OTU' (did you mean 'OUT'?)"), std::string::npos) << real.out;
    EXPECT_EQ(variant.exitCode, 0) << variant.out;
    EXPECT_EQ(variant.out.find("E101"), std::string::npos) << variant.out;
}

// Each line as a task reads it (Trim, then Explain with the task's buffers),
// against the instruction the checker records for it.
TEST(ParserTest, TheCheckerTakesWhatExplainGivesTheTask) {
    const char* lines[] = {
        " ld : 1 , 2 , 0 ; check door ",
        "LDG:1,2",
        "END:",
        "end;x",
        "DLY:abc",
        "G_LINK:1,2,3",
        "IF:2,3,1&A.F&NUL",
        "G_ADD_VD:13,0,BOX1@10.0.0.20@2017",
        "#LE:4;start",
        "MOT:1,0,500&200&0&0&0&0&0&0&0&0&0",
        "\tOUT:2,5,1\r",
        "FL: cp.f ,x",
        "OUT:2,3:1",
        "GO:7",
    };
    std::string text;
    for (const char* l : lines)
        text += std::string(l) + "\n";
    corlancheck::SourceText src;
    src.Display = "T.PLC";
    corlancheck::SetSource(src, text);
    corlancheck::FindingList findings;
    std::vector<corlancheck::Instr> instrs;
    corlancheck::ParseProgram(src, findings, instrs);

    size_t next = 0;
    for (size_t i = 0; i < std::size(lines); ++i) {
        char buf[1024];
        snprintf(buf, sizeof buf, "%s", lines[i]);
        ReadIni.Trim(buf);
        int slot = 0, ch = 0;
        char param[1000] = "", comment[1000] = "";
        SYNXIDX code = SynxClass.Explain(buf, &slot, &ch, param, comment);
        ReadIni.Trim(param);
        if (code == SYN_NUL) {
            if (next < instrs.size()) {
                EXPECT_NE(instrs[next].Line, static_cast<int>(i + 1)) << lines[i];
            }
            continue;
        }
        ASSERT_LT(next, instrs.size()) << lines[i];
        const corlancheck::Instr& in = instrs[next++];
        EXPECT_EQ(in.Line, static_cast<int>(i + 1)) << lines[i];
        EXPECT_EQ(in.Code, code) << lines[i];
        EXPECT_EQ(in.Ch, ch) << lines[i];
        if (SynxForm(code) != SYNFORM_E0) {
            EXPECT_EQ(in.Slot, slot) << lines[i];
        }
        EXPECT_EQ(in.Param, param) << lines[i];
    }
    EXPECT_EQ(next, instrs.size());
}

// What a task's Trim leaves of a line is what the checker hands the parser.
TEST(ParserTest, LinesAreTrimmedAsTheTaskTrimsThem) {
    const char* lines[] = {"  \t LD:1 \r", "\r\r", "", " ;x ", "\tEND\t\t", "a b"};
    for (const char* l : lines) {
        char buf[64];
        snprintf(buf, sizeof buf, "%s", l);
        ReadIni.Trim(buf);
        corlancheck::LineView v = corlancheck::ViewOf(l, 1);
        EXPECT_EQ(v.Text, buf) << "'" << l << "'";
        EXPECT_EQ(std::string(l).substr(static_cast<size_t>(v.Start), v.Text.size()), v.Text)
            << "'" << l << "'";
    }
}

} // namespace
