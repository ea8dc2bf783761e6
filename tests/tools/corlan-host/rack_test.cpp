// corlan-host rack against a Corlan on the simulated rack: requests reach the
// rack's control channel and print its reply; an "error" reply, a port where
// nothing listens and bad arguments are told apart by the exit code.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "corlanchild.h"
#include "corlanrun.h"
#include "loopback.h"
#include "shellrun.h"

namespace {

using Result = vz5test::ShellRun;

Result Rack(const std::string& args) {
    std::string cmd = "timeout 30 " VZ5_BINARY_DIR "/bin/corlan-host rack " + args + " 2>&1";
    return vz5test::RunShell(cmd);
}

TEST(HostToolRack, RequestsReachTheRackAndRepliesArePrinted) {
    vz5test::CorlanRun run("[board]\nkind = 0xA3\ntasks = 1\n[slots]\n2 = 0x83\n",
                           {{"plc1/RESET.PLC", "EXIT\n"}});
    vz5test::CorlanChild child(run.Env());
    ASSERT_TRUE(child.WaitFor("UDP Port=")) << child.Out;
    const std::string port = "--port " + std::to_string(run.SimPort) + " ";
    const struct {
        std::string args;
        int code;
        std::string out; // the output starts with it
    } cases[] = {
        {port + "set 2 8 5", 0, "ok\n"},
        {port + "get 2 8", 0, "5\n"},
        {port + "get 0 1", 0, "163\n"},
        {port + "set 2 99", 1, "error"},
        {"--port " + std::to_string(vz5test::FreeUdpPort()) + " get 0 1", 1,
         "corlan-host rack: nothing answers on 127.0.0.1:"},
        {"", 2, "corlan-host rack: name a request"},
        {"--port 0 get 0 1", 2, "corlan-host rack: --port needs a port 1 to 65535"},
        {"--port x get 0 1", 2, "corlan-host rack: --port needs"},
        {"--help", 0, "usage: corlan-host rack"},
    };
    for (const auto& c : cases) {
        Result r = Rack(c.args);
        EXPECT_EQ(r.code, c.code) << c.args << ":\n" << r.out;
        EXPECT_EQ(r.out.rfind(c.out, 0), 0u) << c.args << ":\n" << r.out;
    }
    EXPECT_EQ(run.Reg(2, 8), 5) << "the set did not reach the rack";
}

} // namespace
