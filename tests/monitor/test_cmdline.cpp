// Corwatch --help and --version answer and exit without watching: a request
// file lying in the watched folder stays untouched.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "shellrun.h"

namespace {

TEST(CorwatchCommandLine, HelpAndVersionExitBeforeTheWatch) {
    char tmpl[] = "/tmp/corwatch-cmdline.XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::ofstream(dir + "/reboot.txt") << "";
    struct Case {
        const char* arg;
        const char* starts;
    } cases[] = {{"--help", "usage: Corwatch\n"}, {"-h", "usage: Corwatch\n"}, {"--version", "Corwatch 0."}};
    // The board build starts the program through its emulator: words split by "|".
    std::string emulator = VZ5_TEST_EMULATOR;
    for (char& ch : emulator)
        if (ch == '|') ch = ' ';
    for (const Case& c : cases) {
        std::string cmd = "CORWATCH_RUNDIR='" + dir + "' CORWATCH_DRYRUN=1 timeout 10 " + emulator + " " +
                          VZ5_BINARY_DIR "/bin/Corwatch " + c.arg + " 2>&1";
        const vz5test::ShellRun run = vz5test::RunShell(cmd);
        const std::string& out = run.out;
        EXPECT_EQ(run.code, 0) << c.arg;
        EXPECT_EQ(out.rfind(c.starts, 0), 0u) << c.arg << ":\n" << out;
        EXPECT_EQ(out.find("RunEnv"), std::string::npos) << c.arg << " started the watch:\n" << out;
    }
    struct stat st;
    EXPECT_EQ(stat((dir + "/reboot.txt").c_str(), &st), 0) << "the request file was taken";
    (void)system(("rm -rf '" + dir + "'").c_str());
}

} // namespace
