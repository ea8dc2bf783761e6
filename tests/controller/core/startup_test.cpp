// The Corlan program as a child process: start-up on the simulated rack, the
// single-instance rule, the no-hardware path and the task count rule.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "corlanchild.h"
#include "loopback.h"
#include "netsock.h"
#include "pidnamespace.h"

namespace {

using vz5test::FreeUdpPort;
using vz5test::UdpAsk;

using Child = vz5test::CorlanChild;

class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/corlan-start.XXXXXX";
        Dir = mkdtemp(tmpl);
        mkdir((Dir + "/home").c_str(), 0755);
        mkdir((Dir + "/plc1").c_str(), 0755);
        mkdir((Dir + "/plc2").c_str(), 0755);
        std::ofstream(Dir + "/plc1/RESET.PLC") << "; reset\nEXIT\n";
        std::ofstream(Dir + "/plc2/RESET.PLC") << "; reset\nEXIT\n";
        std::ofstream(Dir + "/rack.ini") << "[board]\nkind = 0xA3\ntasks = 2\n[slots]\n2 = 0x83\n";
        Env = {{"CORLAN_RUNDIR", Dir},
               {"CORLAN_PIDFILE", Dir + "/pid"},
               {"CORLAN_PORT", std::to_string(FreeUdpPort())},
               {"CORLAN_IFACE", "lo"},
               {"CORLAN_HOMEDIR", Dir + "/home"}};
    }
    void TearDown() override { (void)system(("rm -rf '" + Dir + "'").c_str()); }
    std::map<std::string, std::string> SimEnv() {
        auto env = Env;
        env["CORLAN_BUS"] = "sim:" + Dir + "/rack.ini";
        SimPort = FreeUdpPort();
        env["CORLAN_SIM_PORT"] = std::to_string(SimPort);
        return env;
    }
    std::string Dir;
    std::map<std::string, std::string> Env;
    int SimPort = 0;
};

size_t Pos(const std::string& out, const std::string& text) {
    size_t p = out.find(text);
    EXPECT_NE(p, std::string::npos) << "missing: " << text << "\n" << out;
    return p;
}

TEST_F(StartupTest, StartsOnTheSimulatedRackWithTheBoardsTaskCount) {
    Child c(SimEnv());
    const char* loads[] = {"Debug: Load TaskKey.\n", "Debug: Load TaskNet.\n", "Debug: Load TaskNetSnd.\n",
                           "PLC1: Load TaskPLC1.\n", "PLC2: Load TaskPLC2.\n", "GlobeHKey Task Load\n"};
    // The threads print in whatever order the scheduler runs them: wait for every one.
    for (const char* load : loads)
        ASSERT_TRUE(c.WaitFor(load)) << load << c.Out;
    ASSERT_TRUE(c.WaitFor("UDP Port=" + Env["CORLAN_PORT"] + "\n")) << c.Out;
    const std::string& o = c.Out;
    size_t banner = Pos(o, "Corlan System Software Ver:0.8.0.1 \nSupport Max8 PLCs.\n");
    size_t check = Pos(o, "Check: Not Runnning\n");
    Pos(o, "PID: " + std::to_string(c.Pid) + "\n");
    Pos(o, "MAC: 00:00:00:00:00:00\nIP: 127.0.0.1\n");
    Pos(o, "RunEnv: " + Dir + "\n\n");
    size_t scan = Pos(o, "Scan Hardware Device Card...\nHardware Installed [Plov]!\n");
    Pos(o, "CardID: 0xa4 SlotID: 0 Type: Vekt_CPU\nCardID: 0x83 SlotID: 2 Type: Vekt_IOS\n\n");
    size_t allow = Pos(o, "Allow PLC[1]: 2\n");
    EXPECT_LT(banner, check);
    EXPECT_LT(check, scan);
    EXPECT_LT(scan, allow);
    for (const char* load : loads)
        EXPECT_GT(Pos(o, load), allow) << load;
    EXPECT_EQ(o.find("Load TaskPLC3"), std::string::npos);
    EXPECT_EQ(o.find("lost Task quit"), std::string::npos);

    // The pid file holds this instance.
    std::ifstream pid(Dir + "/pid");
    std::string line;
    std::getline(pid, line);
    EXPECT_EQ(line, std::to_string(c.Pid));

    // The simulator answers, and the keypad task reads the key it presents.
    EXPECT_EQ(UdpAsk(SimPort, "get 0 1"), "163");
    EXPECT_EQ(UdpAsk(SimPort, "key 0x66"), "ok");
    // The second number is task 1's slot, which the task may already have taken.
    EXPECT_TRUE(c.WaitFor("Debug: TaskKey: KeyPad=15 ", 5000)) << c.Out;

    // A datagram to the controller makes its sender a peer.
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<unsigned short>(std::stoi(Env["CORLAN_PORT"])));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(s, "hello", 5, 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    sockaddr_in me{};
    socklen_t len = sizeof me;
    getsockname(s, reinterpret_cast<sockaddr*>(&me), &len);
    EXPECT_TRUE(
        c.WaitFor("Add [127.0.0.1 " + std::to_string(ntohs(me.sin_port)) + "] to System ! Total=0 !\n", 5000))
        << c.Out;
    close(s);
    EXPECT_TRUE(c.Running());
    c.Stop();
}

// What the second-start scenario saw, in memory shared with its namespace.
struct SecondStart {
    int firstReady, secondReady, firstStatus, secondLeft, secondRunning;
    char firstOut[8192], secondOut[16384];
};

// The second instance ends the first by name. In a pid namespace of their own
// the two controllers see only each other; a program named Corlan outside it
// (standing in for a technician's controller) must live on.
TEST_F(StartupTest, SecondStartEndsTheFirstAndRunsWithoutHardware) {
    if (access("/dev/em_isa", F_OK) == 0 || access("/dev/em335x_isa", F_OK) == 0)
        GTEST_SKIP() << "bus device present";
    mkdir((Dir + "/outside").c_str(), 0755);
    const std::string witness = Dir + "/outside/Corlan";
    {
        std::ifstream src("/bin/sleep", std::ios::binary);
        std::ofstream(witness, std::ios::binary) << src.rdbuf();
    }
    ASSERT_EQ(chmod(witness.c_str(), 0755), 0);
    pid_t outside = fork();
    if (outside == 0) {
        execl(witness.c_str(), "Corlan", "60", static_cast<char*>(nullptr));
        _exit(127);
    }
    usleep(100000); // until the copy runs under its name

    auto firstEnv = SimEnv();
    auto secondEnv = Env; // without a bus setting and without a device
    secondEnv["CORLAN_PORT"] = std::to_string(FreeUdpPort());
    auto* r = vz5test::SharedRecord<SecondStart>();
    ASSERT_NE(r, nullptr);
    int rc = vz5test::RunInPidNamespace([&] {
        Child first(firstEnv);
        r->firstReady = first.WaitFor("Allow PLC[1]: 2\n");
        // Task 1 of the second instance has no reset program.
        unlink((Dir + "/plc1/RESET.PLC").c_str());
        Child second(secondEnv);
        r->secondReady = second.WaitFor("Allow PLC[1]: 1\n");
        r->firstStatus = first.WaitExit();
        r->secondLeft = second.WaitFor("PLC1: Leave TaskPLC1.\n");
        usleep(300000);
        r->secondRunning = second.Running();
        snprintf(r->firstOut, sizeof r->firstOut, "%s", first.Out.c_str());
        snprintf(r->secondOut, sizeof r->secondOut, "%s", second.Out.c_str());
        return 0;
    });
    int witnessStatus = 0;
    bool witnessAlive = waitpid(outside, &witnessStatus, WNOHANG) == 0;
    kill(outside, SIGKILL);
    waitpid(outside, nullptr, 0);
    SecondStart seen = *r;
    vz5test::ReleaseShared(r);
    if (rc == vz5test::kNoPidNamespace)
        GTEST_SKIP() << "no private pid namespace here: a second start would end every Corlan on the machine";
    ASSERT_EQ(rc, 0);
    EXPECT_TRUE(witnessAlive) << "a Corlan outside the test's namespace was signalled";

    ASSERT_TRUE(seen.firstReady) << seen.firstOut;
    ASSERT_TRUE(seen.secondReady) << seen.secondOut;
    EXPECT_TRUE(seen.firstStatus != -1 && WIFSIGNALED(seen.firstStatus) &&
                WTERMSIG(seen.firstStatus) == SIGTERM)
        << seen.firstStatus;
    ASSERT_TRUE(seen.secondLeft) << seen.secondOut;
    const std::string o = seen.secondOut;
    Pos(o, "Corlan Load Driver Failed![-1] \n\n");
    size_t running = Pos(o, "Check: Runnning\n");
    EXPECT_EQ(o.find("Not Runnning"), std::string::npos);
    EXPECT_GT(Pos(o, "No Hardware Installed!\n"), running);
    Pos(o, "PLC1: RESET.PLC lost Task quit!\n");
    EXPECT_EQ(o.find("CardID:"), std::string::npos);
    EXPECT_TRUE(seen.secondRunning) << o;
}

TEST_F(StartupTest, ArgumentSetsTheTaskCount) {
    struct {
        const char* arg;
        const char* allow;
        const char* lastTask; // the highest PLC task that loads
        const char* absent;   // the next one, which must not
    } cases[] = {{"3", "Allow PLC[2]: 3\n", "PLC3: Load TaskPLC3.\n", "Load TaskPLC4"},
                 {"0", "Allow PLC[2]: 1\n", "PLC1: Load TaskPLC1.\n", "Load TaskPLC2"},
                 {"9", "Allow PLC[2]: 1\n", "PLC1: Load TaskPLC1.\n", "Load TaskPLC2"},
                 {"-2", "Allow PLC[2]: 1\n", "PLC1: Load TaskPLC1.\n", "Load TaskPLC2"}};
    for (const auto& c : cases) {
        auto env = SimEnv();
        env["CORLAN_BUS"] = "dev:" + Dir + "/missing";
        Child child(env, {c.arg});
        EXPECT_TRUE(child.WaitFor(c.lastTask)) << c.arg << "\n" << child.Out;
        EXPECT_NE(child.Out.find(c.allow), std::string::npos) << c.arg << "\n" << child.Out;
        child.WaitFor("Load TaskNetSnd", 2000);
        EXPECT_EQ(child.Out.find(c.absent), std::string::npos) << child.Out;
        child.Stop();
    }
}

// Help, version and bad arguments end at once: no banner, no pid file, so the
// single-instance rule never runs and a running controller is left alone.
TEST_F(StartupTest, HelpVersionAndBadArgumentsExitBeforeTheSingleInstanceRule) {
    const struct {
        std::vector<std::string> args;
        int code;
        const char* text;
    } cases[] = {
        {{"--help"}, 0, "usage: Corlan [tasks]\n"},
        {{"-h"}, 0, "CORLAN_PIDFILE   single-instance lock file (/daemon_corlan.pid)\n"},
        {{"--version"}, 0, "Corlan 0.8.0.1\n"},
        {{"abc"}, 2, "Corlan: the task count must be a number 1 to 8, not 'abc' (try Corlan --help)\n"},
        {{"3x"}, 2, "not '3x'"},
        {{""}, 2, "not ''"},
        {{"--tasks=3"}, 2, "Corlan: unknown option '--tasks=3' (try Corlan --help)\n"},
        {{"2", "3"}, 2, "Corlan: one argument at most, the task count"},
    };
    for (const auto& c : cases) {
        Child child(SimEnv(), c.args);
        int st = child.WaitExit();
        child.WaitFor("\x01", 200); // the rest of the output
        std::string what = c.args[0] + "\n" + child.Out;
        ASSERT_TRUE(st != -1 && WIFEXITED(st)) << what;
        EXPECT_EQ(WEXITSTATUS(st), c.code) << what;
        EXPECT_NE(child.Out.find(c.text), std::string::npos) << what;
        EXPECT_EQ(child.Out.find("Check:"), std::string::npos) << what;
        EXPECT_EQ(child.Out.find("Corlan System Software"), std::string::npos) << what;
        EXPECT_NE(access((Dir + "/pid").c_str(), F_OK), 0) << what;
    }
}

TEST_F(StartupTest, BusyPortLeavesTheTasksRunningAndTheControllerOffTheNetwork) {
    // Task 1 sends a link signal to a listener of the test: a controller
    // without its port must not send it from some other port.
    nettest::Udp listener;
    std::ofstream(Dir + "/plc1/RESET.PLC")
        << "G_ADD_VD:13,0,B1@127.0.0.1@" << listener.Port() << "\nOUT:13,0,1@B1@5\nEXIT\n";
    int holder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    getsockname(holder, reinterpret_cast<sockaddr*>(&a), &len);
    auto env = SimEnv();
    env["CORLAN_PORT"] = std::to_string(ntohs(a.sin_port));
    Child c(env);
    EXPECT_TRUE(c.WaitFor("bind error")) << c.Out;
    EXPECT_TRUE(c.WaitFor("PLC2: Load TaskPLC2.\n")) << c.Out;
    EXPECT_TRUE(c.WaitFor("Task_OUT Fail[0]:SlotIDx:13, ChIdx:0 1@B1@5")) << c.Out;
    EXPECT_EQ(listener.Receive(300), "<none>");
    EXPECT_TRUE(c.Running());
    c.Stop();
    close(holder);
}

} // namespace
