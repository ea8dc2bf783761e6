// The environment files under kills: a host program saves records of rising
// generations for ever and is killed at a random moment, 200 times; after
// each kill a new process loads the library and must find one whole record,
// from the main file or the backup, of a generation no older than before.
// A record put together from two saves would carry two generations, and a
// lost pair of files the defaults instead of a generation.
#include "env_testutil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

bool WaitForFile(const std::string& path, std::chrono::milliseconds most) {
    for (const auto end = Clock::now() + most; Clock::now() < end;) {
        if (std::filesystem::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

TEST(EnvKills, EveryKilledSaveLeavesOneWholeRecord) {
    VZ5_POSIX_ONLY("a child process ended by SIGKILL at a random moment; under Wine the kill "
                   "reaches the Wine process and its server, not a Windows program mid-write");
    envtest::TempRoot root;
    const std::string host = vz5test::BuiltProgram("test_envlib_env_host");
    const std::string ready = root.Scratch("ready");
    const unsigned seed = std::random_device{}();
    std::mt19937 rng(seed);
    SCOPED_TRACE("seed " + std::to_string(seed));

    long last = 0;
    for (int kill = 0; kill < 200; ++kill) {
        std::filesystem::remove(ready);
        vz5test::Child saver;
        ASSERT_TRUE(saver.Start(host, {"save-loop", ready}));
        // Most kills fall among the saves (the first after a save at least);
        // every fourth may also fall into the load sequence, which repairs
        // the files it finds.
        if (kill % 4 != 3) {
            ASSERT_TRUE(WaitForFile(ready, std::chrono::seconds(20))) << "kill " << kill;
        }
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 20000)(rng)));
        saver.Kill();

        const vz5test::ProgramRun check = vz5test::RunProgram(host, {"check"});
        ASSERT_EQ(check.exitCode, 0) << "after kill " << kill << ": " << check.out;
        const long generation = std::stol(check.out.substr(check.out.find(' ') + 1));
        ASSERT_GE(generation, last) << "after kill " << kill << ": an older record came back";
        last = generation;
    }
    // The kills fell among saves, not only before the first one.
    EXPECT_GT(last, 200);
}

} // namespace
