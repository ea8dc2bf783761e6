// A Corlan process with an allow list, on the simulated rack: the allowed host
// (127.0.0.2) switches an output and gets reports; a stranger (127.0.0.3)
// switches nothing, hears nothing, and is named on the console. A malformed
// list stops the start before the single-instance rule.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <fstream>
#include <map>
#include <string>

#include "corlanchild.h"
#include "corlanrun.h"
#include "loopback.h"

namespace {

using vz5test::CorlanChild;
using vz5test::CorlanRun;

const char* IosRack = "[board]\nkind = 0xA3\ntasks = 1\n[slots]\n2 = 0x83\n";
constexpr int IosOutL = 5;
const char* Idle = "; the host drives this station\nEXIT\n";

std::map<std::string, std::string> With(std::map<std::string, std::string> env, const std::string& allow) {
    env["CORLAN_ALLOW"] = allow;
    return env;
}

TEST(AllowListRun, OnlyTheAllowedHostCommandsAndHearsReports) {
    CorlanRun run(IosRack, {{"plc1/RESET.PLC", Idle}});
    CorlanChild child(With(run.Env(), "127.0.0.2, 10.0.0.0/8"));
    ASSERT_TRUE(child.WaitFor("UDP Port=")) << child.Out;
    EXPECT_NE(child.Out.find("Allow: 127.0.0.2, 10.0.0.0/8 (CORLAN_ALLOW)"), std::string::npos) << child.Out;
    vz5test::HostPeer pc("127.0.0.2"), stranger("127.0.0.3");

    stranger.Send(run.Port, "{X:CMD=CTL_OUT;SlotID=2;ChIdx=1;CTL_OUT=1;:0}#");
    ASSERT_TRUE(child.WaitFor("Refused [127.0.0.3 ")) << child.Out;
    pc.Send(run.Port, "{X:CMD=CTL_OUT;SlotID=2;ChIdx=5;CTL_OUT=1;:0}#");
    // The allowed command acts; the stranger's, sent first, never did.
    EXPECT_TRUE(CorlanRun::Until([&] { return run.Reg(2, IosOutL) == 0x20; })) << run.Reg(2, IosOutL);
    EXPECT_TRUE(child.WaitFor("Add [127.0.0.2 ")) << child.Out;
    EXPECT_NE(pc.Receive("{CMD_HARD:Type=Vekt_IOS;", ";OL8=32;", 8000), "")
        << "the allowed host got no report";
    EXPECT_EQ(stranger.Receive("", "", 500), "") << "the stranger got a datagram";
    child.WaitFor("\x01", 300); // the console so far
    EXPECT_EQ(child.Out.find("Add [127.0.0.3 "), std::string::npos) << child.Out;
    EXPECT_EQ(run.Reg(2, IosOutL), 0x20);
}

TEST(AllowListRun, MalformedListStopsTheStartBeforeTheLock) {
    CorlanRun run(IosRack, {{"plc1/RESET.PLC", Idle}});
    struct Case {
        std::string allow;    // CORLAN_ALLOW; "-" leaves it unset
        std::string userinfo; // key Allow of userinfo.txt when not empty
        std::string message;
    } cases[] = {
        {"192.168.1.0/33", "", "Corlan: CORLAN_ALLOW: '192.168.1.0/33': the prefix length"},
        {"", "", "Corlan: CORLAN_ALLOW: the list is empty"},
        {"-", "192.168.1.5/24", "key Allow of [LOCAL_MACHINE]: '192.168.1.5/24' has bits set"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        auto env = run.Env();
        if (c.allow != "-") env["CORLAN_ALLOW"] = c.allow;
        std::ofstream(run.Dir + "/userinfo.txt")
            << "[LOCAL_MACHINE]\nIPAddress = \"192.168.201.50\"\n"
            << (c.userinfo.empty() ? "" : "Allow = " + c.userinfo + "\n");
        CorlanChild child(env);
        int status = child.WaitExit(10000);
        child.WaitFor("\x01", 200); // the rest of its output
        ASSERT_TRUE(WIFEXITED(status)) << child.Out;
        EXPECT_EQ(WEXITSTATUS(status), 2) << child.Out;
        EXPECT_NE(child.Out.find(c.message), std::string::npos) << child.Out;
        EXPECT_NE(child.Out.find("Corlan does not start"), std::string::npos) << child.Out;
        EXPECT_EQ(child.Out.find("Check:"), std::string::npos) << "the single-instance rule ran:\n"
                                                               << child.Out;
        struct stat st;
        EXPECT_NE(stat((run.Dir + "/pid").c_str(), &st), 0) << "the pid file was made";
    }
}

} // namespace
