// The PLC task interpreter run in-process on a thread of the test, with its
// program files in a temporary run directory and recording cards in the table.
#include "console.h"
#include "readini.h"
#include "nettask.h"
#include "protocol.h"
#include "synx.h"
#include "taskplc.h"
#include "tasks.h"
#include "wakeup.h"

#include "fakecard.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Calls = std::vector<std::string>;
using namespace std::chrono_literals;

// Standard output of the whole process goes into a file while a test runs, so
// that the test can read what the tasks print so far.
class StdoutTap {
  public:
    // Flushes first so that text buffered before the tap still goes to the old destination. It
    // then keeps a duplicate of descriptor 1 for the destructor and points descriptor 1 at the
    // truncated file, so that printing from every thread of the process lands there. The opened
    // descriptor is closed because descriptor 1 now refers to the same file.
    explicit StdoutTap(const std::string& path) : path_(path) {
        fflush(stdout);
        saved_ = dup(1);
        int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        dup2(fd, 1);
        close(fd);
    }
    // The flush puts the tasks' last buffered lines into the file before the saved descriptor is
    // put back as standard output. TearDown stops the task threads before this runs.
    ~StdoutTap() {
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }
    // DispLock is held around the flush so that the flush does not run in the middle of another
    // holder's output. The file is then read from its start, so each call returns everything
    // printed since the tap opened, not only the newest text.
    std::string Text() {
        pthread_mutex_lock(&DispLock);
        fflush(stdout);
        pthread_mutex_unlock(&DispLock);
        std::ifstream in(path_, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

  private:
    std::string path_;
    // Duplicate of the original standard output; it stays -1 until the constructor runs.
    int saved_ = -1;
};

// Each test runs in a fresh temporary directory that is also the current directory, with plc1 and
// plc2 ready for programs. Task threads started with Start are always stopped and joined in
// TearDown before the output tap closes.
class TaskPlcTest : public CardTableTest {
  protected:
    void SetUp() override {
        CardTableTest::SetUp();
        // mkdtemp replaces the XXXXXX in place, so after the check tmpl holds the name of the
        // directory that was actually created.
        char tmpl[] = "/tmp/vz5-taskplc-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        oldDir_ = std::filesystem::current_path();
        // Program files are opened relative to the current directory, as on the board.
        std::filesystem::current_path(dir_);
        std::filesystem::create_directory("plc1");
        std::filesystem::create_directory("plc2");
        // A key left in a slot by an earlier test would otherwise be read as a fresh press.
        for (auto& k : GlobeHKey)
            k = HKEY_NUL;
        char body[NETTASKSTR];
        // Drains network tasks still queued from an earlier test; the loop ends when GetTask
        // returns 0.
        while (NetTask.GetTask(body) != 0) {
        }
        // Several tests look for trace lines and one test turns this flag off, so it is set again
        // at both ends of every test.
        GlobePutDebugInfo = 1;
        // The tap is opened after the change of directory, with the full path of a file inside the
        // temporary directory.
        tap_ = std::make_unique<StdoutTap>(dir_ + "/stdout.txt");
    }
    // The order matters: threads are joined first so nothing prints or touches the cards
    // afterwards, and the output is read while the tap is still open. The process then leaves the
    // temporary directory before deleting it.
    void TearDown() override {
        StopAll();
        std::string out = tap_->Text();
        tap_.reset();
        if (HasFailure()) std::cerr << "--- task output ---\n" << out << "\n---\n";
        GlobePutDebugInfo = 1;
        std::filesystem::current_path(oldDir_);
        std::filesystem::remove_all(dir_);
        CardTableTest::TearDown();
    }

    static void Write(const std::string& path, const std::string& text) {
        std::ofstream(path, std::ios::binary) << text;
    }
    // The stop request is lowered before the thread starts so that TaskPLC does not quit at once.
    // The task number is recorded so that StopAll can stop it.
    void Start(int task = 1) {
        PlcStopRequest(task, 0);
        threads_.emplace_back([task] { TaskPLC(task); });
        tasks_.push_back(task);
    }
    // Raises every stop request, joins all threads, then lowers the requests again. Lowering them
    // lets the same task number be started again, which the table test does once per case.
    void StopAll() {
        for (int t : tasks_)
            PlcStopRequest(t, 1);
        for (auto& th : threads_)
            th.join();
        for (int t : tasks_)
            PlcStopRequest(t, 0);
        threads_.clear();
        tasks_.clear();
    }
    // The keypad task's hand-over of a key to every PLC task.
    static void Key(HKEY key) {
        // The key goes into the slot of every task, GlobeHKey[t] for task t, including tasks that
        // are not running. PlcWake then rouses tasks waiting for work.
        for (auto& k : GlobeHKey)
            k = key;
        PlcWake();
    }
    // Waits until the task has taken the key, so that the next one pressed
    // does not overwrite it unread.
    static bool Taken(int task = 1) {
        // A task clears its slot to HKEY_NUL once it has read the key.
        return Until([task] { return GlobeHKey[task] == HKEY_NUL; });
    }
    // Polls the condition every 2 ms and gives up after the limit, 10 s by default, returning
    // false so that an ASSERT fails instead of the test hanging.
    static bool Until(const std::function<bool()>& cond, std::chrono::milliseconds limit = 10s) {
        auto end = std::chrono::steady_clock::now() + limit;
        while (!cond()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    std::string Out() { return tap_->Text(); }
    // The search resumes one character after each match, so overlapping matches count: "aa" in
    // "aaa" counts 2. The count covers the whole output of the test so far, so callers pass
    // running totals.
    int Occurrences(const std::string& text) {
        std::string out = Out();
        int n = 0;
        for (size_t p = out.find(text); p != std::string::npos; p = out.find(text, p + 1))
            ++n;
        return n;
    }
    // times is the total wanted since the test began, not the number of new matches.
    bool WaitOut(const std::string& text, int times = 1) {
        return Until([&] { return Occurrences(text) >= times; });
    }
    // Hands the bytes to the network layer as one received datagram.
    static void Feed(const std::string& datagram) {
        NetFeed(datagram.data(), static_cast<int>(datagram.size()));
    }
    // Waits until card number card has recorded call at least times times.
    bool WaitCall(int card, const std::string& call, int times = 1) {
        return Until([&] { return cards_[card].Count(call) >= times; });
    }

    std::string dir_;
    std::filesystem::path oldDir_;
    std::unique_ptr<StdoutTap> tap_;
    std::vector<std::thread> threads_;
    std::vector<int> tasks_;
};

// Printed when task 1's reset program reaches EXIT; tests count it to tell one run from the next.
constexpr const char* ResetEnd = "PLC1: RESET.PLC End!\n";

TEST_F(TaskPlcTest, ResetProgramThenEnterStartsTheFlow) {
    Write("plc1/RESET.PLC", "OUT:2,0,1\nEXIT\n");
    Write("plc1/FLOW.PLC", "OUT:2,1,1\nEXIT\n");
    Start();
    ASSERT_TRUE(WaitOut(ResetEnd));
    EXPECT_EQ(cards_[2].Snapshot(), Calls{"OUT 0 1"});
    std::string out = Out();
    // MaxCard[14] is the card count the task reports for the test's card table.
    EXPECT_NE(out.find("PLC1: Task_PLC1 Running... MaxCard[14]\n"), std::string::npos);
    EXPECT_NE(out.find("PLC1: CmdIdx: OUT(2) SlotIdx[2] ChIdx[0][1] [] [RESET.PLC]               \n"),
              std::string::npos);

    // The pause gives the reset program time to go past its EXIT if it wrongly did.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(cards_[2].Snapshot(), Calls{"OUT 0 1"}) << "the reset program ran on after EXIT";

    // Enter loads plc1/FLOW.PLC, as the lines printed afterwards show.
    Key(HKEY_Enter);
    ASSERT_TRUE(WaitCall(2, "OUT 1 1"));
    out = Out();
    EXPECT_NE(out.find("PLC1: HKEY_Enter: Task Run[]\n"), std::string::npos);
    EXPECT_NE(out.find("PLC1: PLC1 Run: [plc1/FLOW.PLC]\n"), std::string::npos);
    // Waiting for the flow's trace line makes the following pause cover the flow's EXIT.
    ASSERT_TRUE(WaitOut("[FLOW.PLC]               \n"));
    std::this_thread::sleep_for(50ms);
    // EXIT in the flow stops it without the reset program's message.
    EXPECT_EQ(Occurrences("End!"), 1);
    EXPECT_EQ(cards_[2].Snapshot(), (Calls{"OUT 0 1", "OUT 1 1"}));
}

TEST_F(TaskPlcTest, AutoRunStartsTheFlowWithoutAKey) {
    Write("plc1/RESET.PLC", "G_AR:1\nEXIT\n");
    Write("plc1/FLOW.PLC", "OUT:2,1,1\nEXIT\n");
    Start();
    ASSERT_TRUE(WaitCall(2, "OUT 1 1"));
    std::string out = Out();
    // The order checked below is: G_AR:1 arms auto run, the reset program then ends, and only
    // after that does the flow start.
    size_t armed = out.find("PLC1: SYN_G_AR: Auto Run\n");
    size_t end = out.find(ResetEnd);
    size_t fired = out.find("PLC1: Vekt: AutoRun FLOW\n");
    ASSERT_NE(fired, std::string::npos) << out;
    EXPECT_LT(armed, end);
    EXPECT_LT(end, fired);
}

TEST_F(TaskPlcTest, MissingResetProgramEndsTheTask) {
    // plc2 has no RESET.PLC, so TaskPLC returns at once. Because it runs on the test's own thread,
    // the output must be exactly that one line.
    TaskPLC(2); // returns on this thread
    EXPECT_EQ(Out(), "PLC2: RESET.PLC lost Task quit!\n");
}

TEST_F(TaskPlcTest, WaitingLineRunsAgainUntilTheInputComes) {
    // With levelWait set, the test relies on card 3's LD not being satisfied until inputs[1] is
    // set.
    cards_[3].levelWait = true;
    Write("plc1/RESET.PLC", "LD:3,1,1 ; part in place\nOUT:2,7,1\nEXIT\n");
    Start();
    // Three LD calls show that the line was retried at least twice while the input was off.
    ASSERT_TRUE(WaitCall(3, "LD 1 1", 3));
    EXPECT_TRUE(cards_[2].Snapshot().empty()) << "the line after LD ran before the input came";
    std::string out = Out();
    const std::string trace =
        "PLC1: CmdIdx: LD(1) SlotIdx[3] ChIdx[1][1] [part in place] [RESET.PLC]               ";
    EXPECT_NE(out.find(trace + "\n"), std::string::npos);
    // The first trace ends in a newline and each retry ends in a carriage return, so on a terminal
    // the retries overwrite the same line.
    EXPECT_NE(out.find(trace + "\r"), std::string::npos) << "a waiting line overwrites its trace line";
    EXPECT_NE(out.find("PLC1: SYN_LD: SlotIdx:3  ChIdx:1 1\n"), std::string::npos);

    // Setting the input lets the LD succeed, and the program goes on to OUT and EXIT.
    cards_[3].inputs[1] = 1;
    ASSERT_TRUE(WaitOut(ResetEnd));
    EXPECT_EQ(cards_[2].Snapshot(), Calls{"OUT 7 1"});
}

TEST_F(TaskPlcTest, PausesAfterEachInstructionAndDelay) {
    // G_ST:100 adds a pause of 100 ms after each instruction.
    Write("plc1/RESET.PLC", "G_ST:100\nOUT:2,0,1\nOUT:2,1,1\nDLY:300\nOUT:2,2,1\nEXIT\n");
    Start();
    ASSERT_TRUE(WaitOut(ResetEnd));
    ASSERT_EQ(cards_[2].Snapshot(), (Calls{"OUT 0 1", "OUT 1 1", "OUT 2 1"}));
    std::vector<std::chrono::steady_clock::time_point> t;
    {
        std::lock_guard<std::mutex> lk(cards_[2].mu);
        t = cards_[2].times;
    }
    // t[0] and t[1] are the times of the first two OUT calls; the pause after the first OUT
    // separates them.
    EXPECT_GE(t[1] - t[0], 100ms);
    EXPECT_GE(t[2] - t[1], 500ms); // 100 after OUT, 300 + 100 for the DLY line
    EXPECT_NE(Out().find("PLC1: SYN_G_ST: G_Delay:100ms 100\n"), std::string::npos);
}

// Programs that run to their EXIT: what reached card 2, and what was printed.
TEST_F(TaskPlcTest, FlowControlOfPrograms) {
    // A comment of 1023 characters followed directly by OUT text; the case using it expects that
    // OUT to run.
    const std::string longLine = ";" + std::string(1022, 'x') + "OUT:2,6,1\n";
    // Each case gives the files placed in plc1, the IF result of card 4, the calls card 2 must
    // get, and texts the output must contain. In the nesting case, b.f's END returns straight to
    // RESET.PLC, so a.f's OUT 9 never runs.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        int ifResult; // result of the IF on card 4
        Calls calls;
        std::vector<std::string> printed;
    } cases[] = {
        {"function file and back",
         {{"RESET.PLC", "OUT:2,0,1\nFL:sub.f\nOUT:2,2,1\nEXIT\n"}, {"sub.f", "OUT:2,1,1\nEND\n"}},
         1,
         {"OUT 0 1", "OUT 1 1", "OUT 2 1"},
         {"PLC1: CmdIdx: OUT(2) SlotIdx[2] ChIdx[1][1] [] [sub.f]", "PLC1: SYN_END:1 \n"}},
        {"missing function file", {{"RESET.PLC", "FL:none.f\nOUT:2,3,1\nEXIT\n"}}, 1, {"OUT 3 1"}, {}},
        {"function files do not nest",
         {{"RESET.PLC", "FL:a.f\nOUT:2,3,1\nEXIT\n"},
          {"a.f", "FL:b.f\nOUT:2,9,1\nEND\n"},
          {"b.f", "OUT:2,1,1\nEND\n"}},
         1,
         {"OUT 1 1", "OUT 3 1"},
         {}},
        {"IF chooses a file",
         {{"RESET.PLC", "IF:4,3,1&A.F&NUL\nOUT:2,5,1\nEXIT\n"}, {"A.F", "OUT:2,4,1\nEND\n"}},
         1,
         {"OUT 4 1", "OUT 5 1"},
         {"PLC1: SYN_IF: SlotIdx:4 ChIdx:3 1&A.F&NUL\n"}},
        {"IF chooses NUL",
         {{"RESET.PLC", "IF:4,3,1&A.F&NUL\nOUT:2,5,1\nEXIT\n"}, {"A.F", "OUT:2,4,1\nEND\n"}},
         0,
         {"OUT 5 1"},
         {}},
        {"unrecognised lines are skipped",
         {{"RESET.PLC", "hello world\nFOO:1,2,3\n\n; note\nLD:1,2\nGO\nOUT:2,0,1\nEXIT\n"}},
         1,
         {"OUT 0 1"},
         {}},
        {"long line read in pieces", {{"RESET.PLC", longLine + "EXIT\n"}}, 1, {"OUT 6 1"}, {}},
        {"failed output reported",
         {{"RESET.PLC", "OUT:20,1,1\nOUTI:-1,2,0\nEXIT\n"}},
         1,
         {},
         {"PLC1: Task_OUT Fail[-1]:SlotIDx:20, ChIdx:1 1\n",
          "PLC1: Task_OUTI Fail[-1]:SlotIDx:-1, ChIdx:2 0\n"}},
    };
    // Each case starts task 1 afresh on its own plc1 and clears the call logs under the card
    // locks. Output accumulates across cases, so the wait counts one End! more than were printed
    // before the case began.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto& card : cards_) {
            std::lock_guard<std::mutex> lk(card.mu);
            card.calls.clear();
            card.times.clear();
        }
        cards_[4].result = c.ifResult;
        std::filesystem::remove_all("plc1");
        std::filesystem::create_directory("plc1");
        for (const auto& [name, text] : c.files)
            Write("plc1/" + name, text);
        int before = Occurrences(ResetEnd);
        Start();
        ASSERT_TRUE(WaitOut(ResetEnd, before + 1));
        // Stopping after each case lets the next case start task 1 again.
        StopAll();
        EXPECT_EQ(cards_[2].Snapshot(), c.calls);
        std::string out = Out();
        for (const auto& p : c.printed)
            EXPECT_NE(out.find(p), std::string::npos) << p;
    }
}

TEST_F(TaskPlcTest, GoJumpsToItsLabelOrStaysAtTheEnd) {
    // Loop over the lines after the label.
    Write("plc1/RESET.PLC", "OUT:2,0,1\n#LE:7\nOUT:2,1,1\nGO:7\n");
    Start();
    // Three OUT 1 calls against a single OUT 0 call show that GO returns to the line after its
    // label, not to the start of the file.
    ASSERT_TRUE(WaitCall(2, "OUT 1 1", 3));
    EXPECT_EQ(cards_[2].Count("OUT 0 1"), 1);
    StopAll();

    // Without the label the file stays at its end and the GO line repeats.
    Write("plc2/RESET.PLC", "OUT:3,0,1\nGO:9\nOUT:3,1,1\nEXIT\n");
    Start(2);
    // GO:9 has no label to go to, so the GO line keeps retrying; the label number shows in the
    // SlotIdx field of its trace.
    ASSERT_TRUE(WaitOut("PLC2: CmdIdx: GO(11) SlotIdx[9] ChIdx[-1][] [] [RESET.PLC]               \r", 3));
    EXPECT_EQ(cards_[3].Snapshot(), Calls{"OUT 0 1"});
}

TEST_F(TaskPlcTest, ProgramWithoutEndRepeatsItsLastLine) {
    // The last line has no newline and no END or EXIT, so it keeps repeating.
    Write("plc1/RESET.PLC", "OUT:2,0,1\nOUT:2,1,1");
    Start();
    ASSERT_TRUE(WaitCall(2, "OUT 1 1", 3));
    EXPECT_EQ(cards_[2].Count("OUT 0 1"), 1);
}

TEST_F(TaskPlcTest, EndRestartsTheMainProgram) {
    // END in the main program starts it again from its first line, so the line after END never
    // runs.
    Write("plc1/RESET.PLC", "OUT:2,0,1\nEND\nOUT:2,1,1\n");
    Start();
    ASSERT_TRUE(WaitCall(2, "OUT 0 1", 2));
    EXPECT_EQ(cards_[2].Count("OUT 1 1"), 0);
    EXPECT_NE(Out().find("PLC1: SYN_END:0 \n"), std::string::npos);
}

TEST_F(TaskPlcTest, StepModeHoldsAfterActionLinesUntilAStepKey) {
    // G_DEBUG:1 turns on step mode.
    Write("plc1/RESET.PLC", "G_DEBUG:1\nOUT:2,0,1\nOUT:2,1,1\nDLY:1\nOUT:2,2,1\nEXIT\n");
    Start();
    ASSERT_TRUE(WaitCall(2, "OUT 0 1"));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(cards_[2].Snapshot(), Calls{"OUT 0 1"}) << "no hold after an action line";

    Key(HKEY_7); // a number key holds too
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(cards_[2].Snapshot(), Calls{"OUT 0 1"});

    // The step key releases exactly one held line, which the pause that follows confirms.
    Key(HKEY_STEP);
    ASSERT_TRUE(WaitCall(2, "OUT 1 1"));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(cards_[2].Snapshot(), (Calls{"OUT 0 1", "OUT 1 1"}));

    // The delay line needs the key; the line after it (not an action) does not.
    Key(HKEY_RUN);
    ASSERT_TRUE(WaitCall(2, "OUT 2 1"));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Occurrences(ResetEnd), 0);
    // After OUT 2 the program is still held short of EXIT until this key is taken.
    Key(HKEY_ZERO);
    EXPECT_TRUE(WaitOut(ResetEnd));
}

TEST_F(TaskPlcTest, AlarmStopsLinesWhileCommandsAndKeysStillAct) {
    // G_AL watches input 7 of card 4, while the label loop keeps calling OUT so that a halt can be
    // seen.
    Write("plc1/RESET.PLC", "G_AL:4,7,1\n#LE:1\nOUT:2,0,1\nGO:1\n");
    Start();
    ASSERT_TRUE(WaitCall(2, "OUT 0 1", 3));
    EXPECT_EQ(cards_[0].fault, 0);

    cards_[4].inputs[7] = 1;
    // The alarm is reported through card 0's fault state.
    ASSERT_TRUE(Until([&] { return cards_[0].fault == 1; }));
    std::this_thread::sleep_for(50ms); // a line already running may finish
    int stopped = cards_[2].Count("OUT 0 1");

    // A network command is still executed while the alarm is active.
    Feed("{X:CMD=CTL_OUT;SlotID=3;ChIdx=5;CTL_OUT=1;:0}#");
    EXPECT_TRUE(WaitCall(3, "OUT 5 1")) << "network command not executed during the alarm";
    Key(HKEY_BackSpace);
    // BackSpace turns the debug output off, showing that keys are still handled.
    EXPECT_TRUE(Until([] { return GlobePutDebugInfo == 0; })) << "key not applied during the alarm";
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(cards_[2].Count("OUT 0 1"), stopped) << "a line ran during the alarm";

    // Clearing the input lifts the alarm; two more OUT calls show that the loop runs again.
    cards_[4].inputs[7] = 0;
    ASSERT_TRUE(Until([&] { return cards_[0].fault == 0; }));
    EXPECT_TRUE(WaitCall(2, "OUT 0 1", stopped + 2)) << "the program did not go on";
}

TEST_F(TaskPlcTest, DecReloadsTheResetProgram) {
    cards_[3].levelWait = true;
    Write("plc1/RESET.PLC", "OUT:2,0,1\nEXIT\n");
    Write("plc1/FLOW.PLC", "FL:wait.f\nEND\n");
    Write("plc1/wait.f", "LD:3,0,1\nEND\n");
    Start();
    ASSERT_TRUE(WaitOut(ResetEnd));
    Key(HKEY_Enter);
    // Two LD calls show that the flow is waiting inside wait.f.
    ASSERT_TRUE(WaitCall(3, "LD 0 1", 2)); // waiting inside the function file

    Key(HKEY_Dec);
    // Dec runs the reset program again, so End! and its OUT appear a second time.
    ASSERT_TRUE(WaitOut(ResetEnd, 2));
    EXPECT_EQ(cards_[2].Count("OUT 0 1"), 2);
    int waits = cards_[3].Count("LD 0 1");
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(cards_[3].Count("LD 0 1"), waits) << "the function file is still read after the reset";

    // A reset program that is gone: the task reports it and idles.
    std::filesystem::remove("plc1/RESET.PLC");
    // With RESET.PLC deleted, Dec can only report that the load failed.
    Key(HKEY_Dec);
    EXPECT_TRUE(WaitOut("PLC1: Load PLC1 Run: [plc1/RESET.PLC] Failed!\n"));
}

TEST_F(TaskPlcTest, KeysOfTheHotKeyTable) {
    Write("plc1/RESET.PLC", "EXIT\n");
    Write("plc1/FLOW.PLC", "OUT:2,1,1\n#LE:1\nDLY:5\nGO:1\n");
    // HKEY_0 rewrites this file in the temporary directory, replacing the IPAddress given here.
    Write("userinfo.txt", "[LOCAL_MACHINE]\nIPAddress = 10.0.0.1\n");
    Start();
    ASSERT_TRUE(WaitOut(ResetEnd));

    Key(HKEY_6);
    EXPECT_TRUE(WaitOut("HKEY_6: Task Run\n"));

    Key(HKEY_0);
    ASSERT_TRUE(WaitOut("PLC1: Vekt: Updata IP=192.168.201.55 end\n"));
    EXPECT_TRUE(WaitOut("PLC1: Vekt: Updata IP=192.168.201.55\n"));
    std::ifstream info("userinfo.txt");
    std::string text((std::istreambuf_iterator<char>(info)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("192.168.201.55"), std::string::npos) << text;

    // BackSpace: off without a message, on again with one.
    Key(HKEY_BackSpace);
    ASSERT_TRUE(Until([] { return GlobePutDebugInfo == 0; }));
    Key(HKEY_BackSpace);
    ASSERT_TRUE(WaitOut("PLC1: Vekt: Enable debug info out!\n"));
    EXPECT_EQ(Occurrences("Disable debug info out"), 0);
    EXPECT_EQ(GlobePutDebugInfo, 1);

    // Enter starts the flow once; Num makes the next Enter load it again.
    Key(HKEY_Enter);
    ASSERT_TRUE(WaitCall(2, "OUT 1 1"));
    Key(HKEY_Enter);
    // A second Enter while the flow runs only prints the flow's name and does not load it again.
    ASSERT_TRUE(WaitOut("PLC1: HKEY_Enter: Task Run[FLOW.PLC]\n"));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(cards_[2].Count("OUT 1 1"), 1) << "Enter reloaded the running flow";
    Key(HKEY_Num);
    // Waiting until Num has been taken keeps the next Enter from overwriting it in the slot.
    ASSERT_TRUE(Taken());
    Key(HKEY_Enter);
    ASSERT_TRUE(WaitCall(2, "OUT 1 1", 2));
    EXPECT_EQ(Occurrences("PLC1: PLC1 Run: [plc1/FLOW.PLC]\n"), 2);
}

TEST_F(TaskPlcTest, PlusThenEnterDoesNotStartTheFlow) {
    Write("plc1/RESET.PLC", "EXIT\n");
    Write("plc1/FLOW.PLC", "OUT:2,1,1\nEXIT\n");
    Start();
    ASSERT_TRUE(WaitOut(ResetEnd));
    Key(HKEY_Plus);
    ASSERT_TRUE(Taken());
    Key(HKEY_Enter);
    // After Plus, Enter prints an empty task name and the flow is never loaded.
    ASSERT_TRUE(WaitOut("PLC1: HKEY_Enter: Task Run[]\n"));
    std::this_thread::sleep_for(100ms);
    EXPECT_TRUE(cards_[2].Snapshot().empty());
    EXPECT_EQ(Occurrences("Run: [plc1/FLOW.PLC]"), 0);
}

TEST_F(TaskPlcTest, IdleTaskWakesForWorkAndDoesNotSpin) {
    Write("plc1/RESET.PLC", "G_AL:4,6,1\nEXIT\n");
    Start();
    ASSERT_TRUE(WaitOut(ResetEnd));
    std::this_thread::sleep_for(20ms);

    // Every pass scans the alarm inputs and reports to the CPU board: a task
    // that spins makes hundreds of thousands of passes in this time.
    int before = cards_[0].faultReports;
    std::this_thread::sleep_for(200ms);
    int passes = cards_[0].faultReports - before;
    EXPECT_GT(passes, 0) << "the idle task no longer scans the alarm inputs";
    // 2000 passes in 200 ms is far below what a spinning loop would reach.
    EXPECT_LT(passes, 2000) << "the idle task spins";

    // A network command must wake the idle task.
    Feed("{X:CMD=CTL_OUT;SlotID=2;ChIdx=3;CTL_OUT=1;:0}#");
    EXPECT_TRUE(WaitCall(2, "OUT 3 1"));
    Key(HKEY_6);
    EXPECT_TRUE(WaitOut("HKEY_6: Task Run\n"));

    // Alarm inputs change without any wake-up and are still seen.
    cards_[4].inputs[6] = 1;
    EXPECT_TRUE(Until([&] { return cards_[0].fault == 1; }));
    cards_[4].inputs[6] = 0;
    EXPECT_TRUE(Until([&] { return cards_[0].fault == 0; }));
}

// Both tasks take commands from the one shared queue; each of the 20 outputs must be applied
// exactly once, never twice and never dropped.
TEST_F(TaskPlcTest, EachCommandIsTakenByOneOfSeveralTasks) {
    Write("plc1/RESET.PLC", "EXIT\n");
    Write("plc2/RESET.PLC", "EXIT\n");
    Start(1);
    Start(2);
    ASSERT_TRUE(WaitOut("RESET.PLC End!\n", 2));
    std::string frames;
    for (int ch = 0; ch < 20; ++ch)
        frames += "{X:CMD=CTL_OUT;SlotID=2;ChIdx=" + std::to_string(ch) + ";CTL_OUT=1;:0}#";
    Feed(frames);
    ASSERT_TRUE(Until([&] { return cards_[2].Snapshot().size() >= 20; }));
    // The pause gives a duplicate call time to arrive before the calls are counted.
    std::this_thread::sleep_for(50ms);
    Calls calls = cards_[2].Snapshot();
    ASSERT_EQ(calls.size(), 20u);
    for (int ch = 0; ch < 20; ++ch)
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "OUT " + std::to_string(ch) + " 1"), 1) << ch;
}

// Every task applies HKEY_0 and rewrites "userinfo.txt"; tasks run G_CALIB lines
// at the same time. However the rewrites overlap, no setting of the board and
// no calibration table may be lost.
class ConcurrentRewriteTest : public TaskPlcTest {
  protected:
    // Each of the 8 tasks needs its own directory; create_directories does nothing for plc1 and
    // plc2, which already exist.
    static constexpr int Tasks = 8;
    void StartTasks(const std::function<std::string(int)>& resetProgram) {
        for (int t = 1; t <= Tasks; ++t) {
            std::filesystem::create_directories("plc" + std::to_string(t));
            Write("plc" + std::to_string(t) + "/RESET.PLC", resetProgram(t));
        }
        for (int t = 1; t <= Tasks; ++t)
            Start(t);
    }
    // If GetField writes nothing, the result reads "<missing>", which shows in the failure
    // message.
    static std::string Setting(const char* file, const std::string& section, const char* item) {
        char value[1024] = "<missing>";
        ReadIni.GetField(file, section.c_str(), item, value, sizeof value);
        return value;
    }
};

TEST_F(ConcurrentRewriteTest, HotKeyZeroInEveryTaskKeepsTheOtherNetworkSettings) {
    Write("userinfo.txt", "[LOCAL_MACHINE]\nIPAddress = 10.0.0.1\nMask = 255.255.0.0\nGateway = 10.0.0.254\n"
                          "[REMOTE]\nServer = 10.0.0.9\nPort = 2017\n");
    StartTasks([](int) { return "EXIT\n"; });
    ASSERT_TRUE(WaitOut("RESET.PLC End!\n", Tasks));
    const int rounds = 25;
    // In each round all 8 tasks rewrite the file. The wait counts Tasks * r messages because
    // output accumulates, and the other settings are checked after every round.
    for (int r = 1; r <= rounds; ++r) {
        Key(HKEY_0);
        ASSERT_TRUE(WaitOut("Vekt: Updata IP=192.168.201.55 end\n", Tasks * r)) << "round " << r;
        ASSERT_EQ(Setting("userinfo.txt", "LOCAL_MACHINE", "Mask"), "255.255.0.0") << "round " << r;
        ASSERT_EQ(Setting("userinfo.txt", "LOCAL_MACHINE", "Gateway"), "10.0.0.254") << "round " << r;
        ASSERT_EQ(Setting("userinfo.txt", "REMOTE", "Server"), "10.0.0.9") << "round " << r;
        ASSERT_EQ(Setting("userinfo.txt", "REMOTE", "Port"), "2017") << "round " << r;
        ASSERT_EQ(Setting("userinfo.txt", "LOCAL_MACHINE", "IPAddress"), "192.168.201.55") << "round " << r;
    }
}

TEST_F(ConcurrentRewriteTest, CalibrationLinesInEveryTaskKeepEveryTable) {
    // Task t stores tables for its channels 0..4 several times over; the last
    // values of each channel are the ones that must remain.
    const int channels = 5, rounds = 4;
    // For example t=2, ch=3, r=1 gives v=231 and the text "231@232&462@464". The expected values
    // below are the same numbers as comma lists with a trailing comma.
    auto table = [](int t, int ch, int r) {
        int v = t * 100 + ch * 10 + r;
        return std::to_string(v) + "@" + std::to_string(v + 1) + "&" + std::to_string(v * 2) + "@" +
               std::to_string(v * 2 + 2);
    };
    StartTasks([&](int t) {
        // G_ST:0 removes the pause after each line, so the tasks' rewrites overlap as much as
        // possible.
        std::string prog = "G_ST:0\n";
        for (int r = 0; r < rounds; ++r)
            for (int ch = 0; ch < channels; ++ch)
                prog +=
                    "G_CALIB:" + std::to_string(t) + "," + std::to_string(ch) + "," + table(t, ch, r) + "\n";
        return prog + "EXIT\n";
    });
    ASSERT_TRUE(WaitOut("RESET.PLC End!\n", Tasks));
    for (int t = 1; t <= Tasks; ++t)
        for (int ch = 0; ch < channels; ++ch) {
            // The last round has r = rounds - 1 = 3, and its values are the ones that must remain;
            // sections are named "t_ch".
            int v = t * 100 + ch * 10 + rounds - 1;
            std::string section = std::to_string(t) + "_" + std::to_string(ch);
            EXPECT_EQ(Setting("CalibTab.ini", section, "Voltage"),
                      std::to_string(v) + "," + std::to_string(v + 1) + ",")
                << section;
            EXPECT_EQ(Setting("CalibTab.ini", section, "True"),
                      std::to_string(v * 2) + "," + std::to_string(v * 2 + 2) + ",")
                << section;
        }
}

} // namespace
