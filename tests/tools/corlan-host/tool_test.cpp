// The corlan-host program against a real Corlan on the simulated rack with a
// card of every model: commands reach the registers the rack's control channel
// reads back, and one watch snapshot shows what the rack and the commands did.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "corlanchild.h"
#include "corlanrun.h"
#include "frame.h"
#include "shellrun.h"

using vz5test::CorlanChild;
using vz5test::CorlanRun;

namespace {

using Result = vz5test::ShellRun;

// Runs the tool with the given arguments; stdout and stderr together.
Result Tool(const std::string& args) {
    // timeout bounds each run at 60 seconds, and a timed-out run shows up in the exit code. 2>&1
    // puts the error texts into out as well.
    std::string cmd = "timeout 60 " VZ5_BINARY_DIR "/bin/corlan-host " + args + " 2>&1";
    return vz5test::RunShell(cmd);
}

// Returns an empty string when the file cannot be read.
std::string CardsRack() {
    std::ifstream in(VZ5_SOURCE_DIR "/examples/cards/rack.ini");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The table row of one slot in a watch snapshot.
std::string Row(const std::string& table, int slot) {
    // Slot 14 gives the prefix "    14 ": two spaces, the slot right-aligned in four, then one
    // space. If no line starts with this prefix, the result is "".
    std::istringstream in(table);
    char head[16];
    snprintf(head, sizeof head, "  %4d ", slot);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(head, 0) == 0) return line;
    return "";
}

TEST(HostToolArguments, DryRunPrintsTheFrameAndBadArgumentsAreRefused) {
    const struct {
        const char* args;
        int code;
        std::string out;
    } cases[] = {
        {"send --dry-run 127.0.0.1 out 2 5 1 ", 0,
         MakeFrame("CMD_CTL", "CMD=CTL_OUT;SlotID=2;ChIdx=5;CTL_OUT=1;") + "\n"},
        {"send --dry-run 127.0.0.1 step 1 0 -500", 0,
         MakeFrame("CMD_CTL", "CMD=CTL_STEP;SlotID=1;ChIdx=0;CTL_STEP=-500;") + "\n"},
        {"send --dry-run 127.0.0.1 clrcnt 1 3", 0,
         MakeFrame("CMD_CTL", "CMD=CTL_CLRCNT;SlotID=1;ChIdx=3;") + "\n"},
        {"send --dry-run 127.0.0.1 dg 3 2 15", 0,
         MakeFrame("CMD_CTL", "CMD=CTL_DG;SlotID=3;ChIdx=2;CTL_DG=15;") + "\n"},
        {"send --dry-run 127.0.0.1 link 5 1", 0,
         MakeFrame("CMD_NET", "Cmd=CTL_LINK;CTL_OUT=1;ChIdx=5;") + "\n"},
        {"send --dry-run 127.0.0.1 out 2 5 2", 2, "level must be 0..1"},
        {"send --dry-run 127.0.0.1 out 14 5 1", 2, "slot must be 0..13"},
        {"send --dry-run 127.0.0.1 dg 3 0 16", 2, "pos must be 0..15"},
        {"send --dry-run 127.0.0.1 link 256 1", 2, "ch must be 0..255"},
        {"send --dry-run 127.0.0.1 step 1 0 ten", 2, "not a number"},
        {"send --dry-run 127.0.0.1 out 2 5", 2, "usage: out <slot> <ch> <level>"},
        {"send --dry-run 127.0.0.1 fly 1 2", 2, "unknown command"},
        {"send 127.0.0.1:70000 out 2 5 1", 2, "bad port"},
        {"watch", 2, "name at least one controller"},
        {"watch --wait x 127.0.0.1", 2, "bad option"},
        {"watch --offline 0 127.0.0.1", 2, "bad option --offline 0"},
        {"watch --local-port 1.5 127.0.0.1", 2, "bad option --local-port 1.5"},
        {"watch --names /nonexistent/names.ini 127.0.0.1", 2,
         "cannot read the names file /nonexistent/names.ini"},
        {"watch --once --record /nonexistent/r.jsonl 127.0.0.1", 2,
         "cannot write the record file /nonexistent/"},
        {"serve --listen 127.0.0.1 127.0.0.1", 1, "bad --listen"},
        {"serve --listen 127.0.0.1:80000 127.0.0.1", 1, "bad --listen"},
    };
    // A successful run must print exactly the expected text; a refused run only has to contain its
    // message.
    for (const auto& c : cases) {
        Result r = Tool(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << "\n" << r.out;
        if (c.code == 0)
            EXPECT_EQ(r.out, c.out) << c.args;
        else
            EXPECT_NE(r.out.find(c.out), std::string::npos) << c.args << "\n" << r.out;
    }
}

// Run is declared before Child, so it is built first; Child's constructor uses Run.Env(). Swapping
// the two members would make Child use an unbuilt Run.
class HostToolTest : public ::testing::Test {
  protected:
    HostToolTest()
        : Run(CardsRack(), {{"plc1/RESET.PLC", "; the host drives this station\nEXIT\n"}}), Child(Run.Env()) {
    }
    // Ctl is set only after the controller has finished RESET.PLC and printed its UDP port.
    void SetUp() override {
        ASSERT_TRUE(Child.WaitFor("RESET.PLC End!")) << Child.Out;
        ASSERT_TRUE(Child.WaitFor("UDP Port=")) << Child.Out;
        Ctl = "127.0.0.1:" + std::to_string(Run.Port);
    }
    CorlanRun Run;
    CorlanChild Child;
    std::string Ctl;
};

TEST_F(HostToolTest, SendSetsTheOutputRegisterTheRackReadsBack) {
    const struct {
        const char* cmd;
        int slot, reg, value;
    } cases[] = {
        {"out 2 5 1", 2, 5, 0x20}, {"out 2 12 1", 2, 6, 0x10}, {"out 2 17 1", 2, 7, 0x02},
        {"out 2 5 0", 2, 5, 0x00}, {"out 0 3 1", 0, 5, 0x08},  {"out 1 9 1", 1, 38, 0x02},
    };
    for (const auto& c : cases) {
        Result r = Tool("send " + Ctl + " " + c.cmd);
        ASSERT_EQ(r.code, 0) << c.cmd << "\n" << r.out;
        // Until polls the register, since the send returns before the rack takes the value.
        EXPECT_TRUE(CorlanRun::Until([&] { return Run.Reg(c.slot, c.reg) == c.value; }))
            << c.cmd << ": register " << c.reg << " of slot " << c.slot << " is " << Run.Reg(c.slot, c.reg);
    }
}

// Lines of the controller's console that contain text.
size_t Count(const std::string& out, const std::string& text) {
    // The search restarts one character after each hit, so this counts occurrences, not lines.
    size_t n = 0;
    for (size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1))
        ++n;
    return n;
}

TEST_F(HostToolTest, RepeatedSendsHoldOnePeerPlace) {
    for (int k = 0; k < 100; ++k) {
        // k alternates the level, and k = 99 leaves it at 1, so the final register value is 0x20.
        Result r = Tool("send " + Ctl + " out 2 5 " + std::to_string(k % 2));
        ASSERT_EQ(r.code, 0) << r.out;
        ASSERT_EQ(r.out.find("in use"), std::string::npos) << "port 2019 taken by another program: " << r.out;
    }
    EXPECT_TRUE(CorlanRun::Until([&] { return Run.Reg(2, 5) == 0x20; }))
        << "the last send is not the last word";
    // Waits for text that is not expected, so the call returns only after its wait, with the
    // console gathered up to then.
    Child.WaitFor("<all of it>", 500);
    EXPECT_EQ(Count(Child.Out, "Add ["), 1u) << Child.Out;
    EXPECT_EQ(Count(Child.Out, "Add [127.0.0.1 2019] to System ! Total=0 !\n"), 1u) << Child.Out;
}

TEST_F(HostToolTest, AFullPeerTableIsNamedByTheControllerAndTheTool) {
    // 32 senders from ports of their own fill the table: 32 different ports,
    // which "any free port" does not promise (the system may give a port again
    // once the tool that had it has ended).
    std::set<int> ports;
    // The set drops repeats until there are 32 distinct ports.
    while (ports.size() < 32)
        ports.insert(vz5test::FreeUdpPort());
    for (int port : ports)
        ASSERT_EQ(Tool("send --local-port " + std::to_string(port) + " " + Ctl + " out 2 1 1").code, 0);
    // Total is counted from 0 (the first peer shows Total=0), so Total=31 means all 32 places are
    // taken.
    ASSERT_TRUE(Child.WaitFor("Total=31 !\n")) << Child.Out;
    // The watch's own port would be a 33rd sender, so it gets no report: the controller shows
    // OFFLINE and the exit code is 1.
    Result r = Tool("watch --once --wait 3 " + Ctl);
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(Ctl + "  OFFLINE  (last heard never)\n  never heard since "), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("    - its peer table is full: a controller takes 32 senders"), std::string::npos)
        << r.out;
    EXPECT_EQ(Tool("send " + Ctl + " out 2 1 0").code, 0);
    // Clearing channel 1 empties register 5 again, which shows that commands from a refused sender
    // are still carried out.
    EXPECT_TRUE(CorlanRun::Until([&] { return Run.Reg(2, 5) == 0; })) << "commands still count";
    Child.WaitFor("<all of it>", 500);
    EXPECT_NE(Child.Out.find("Peer table full (32): [127.0.0.1 "), std::string::npos) << Child.Out;
    EXPECT_NE(Child.Out.find("] and later new senders get no reports until restart !\n"), std::string::npos);
    EXPECT_EQ(Count(Child.Out, "Peer table full"), 1u) << "said once, not for the second sender refused";
}

TEST_F(HostToolTest, WatchOnceShowsInputsCountersCylindersAndLinks) {
    // Register 8 value 4 is input 2, drawn as the third character of the row's input lamps.
    ASSERT_EQ(Run.Sim("set 2 8 4"), "ok"); // input 2 of the I/O card
    for (const char* cmd : {"step 1 0 100", "dg 3 0 5", "link 5 1"})
        ASSERT_EQ(Tool("send " + Ctl + " " + cmd).code, 0) << cmd;

    // The move and the reports take their time: snapshots until all of it shows.
    const struct {
        int slot;
        const char* part;
    } expect[] = {
        {2, " in ..#..... ........ "}, {1, " M0=100/200 "}, {3, " DG0=in-position("}, {14, " D5=1"}};
    std::string table;
    bool all = false;
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(40);
    // Each watch waits up to 15 s. The loop repeats them within 40 s until every expected part
    // shows, then checks the last table below.
    while (!all && std::chrono::steady_clock::now() < end) {
        Result r = Tool("watch --once --wait 15 " + Ctl);
        ASSERT_EQ(r.code, 0) << r.out;
        table = r.out;
        all = true;
        for (const auto& e : expect)
            all = all && Row(table, e.slot).find(e.part) != std::string::npos;
    }
    for (const auto& e : expect)
        EXPECT_NE(Row(table, e.slot).find(e.part), std::string::npos) << "slot " << e.slot << ":\n" << table;
    // Every card of the rack has its row, and the controller is online.
    for (int slot : {0, 1, 2, 3, 4, 5, 6, 14})
        EXPECT_FALSE(Row(table, slot).empty()) << "slot " << slot << ":\n" << table;
    EXPECT_NE(table.find(Ctl + "  online"), std::string::npos) << table;
}

TEST_F(HostToolTest, WatchOnceFollowsSeveralControllersAndNamesTheSilentOne) {
    // The second "controller" is a port where nobody answers.
    int silent = vz5test::FreeUdpPort();
    Result r = Tool("watch --once --wait 10 " + Ctl + " 127.0.0.1:" + std::to_string(silent));
    // One silent controller is enough to make the exit code 1, even with another one online.
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_NE(r.out.find(Ctl + "  online"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("127.0.0.1:" + std::to_string(silent) + "  OFFLINE  (last heard never)"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(Row(r.out, 14).empty()) << r.out;
}

} // namespace
