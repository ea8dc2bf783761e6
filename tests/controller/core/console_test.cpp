// Console routines: task prefixes and the debug switch.
#include <gtest/gtest.h>

#include "console.h"

#include <latch>
#include <thread>
#include <vector>

namespace {

TEST(Console, WprintfPrefixesByTaskNumber) {
    struct {
        int task;
        const char* out;
    } cases[] = {{0, "PLCKey: x=1\n"}, {9, "PLCNet: x=1\n"}, {10, "PLCNet: x=1\n"},
                 {1, "PLC1: x=1\n"},   {8, "PLC8: x=1\n"},   {-1, "PLC-1: x=1\n"}};
    GlobePutDebugInfo = 1;
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(Wprintf(c.task, "x=%d\n", 1), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.out) << c.task;
    }
}

TEST(Console, DebugSwitchSilencesOnlyWprintf) {
    GlobePutDebugInfo = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Wprintf(1, "hidden\n"), 0);
    EXPECT_EQ(Pprintf(2, "shown %s\n", "always"), -1);
    std::string out = testing::internal::GetCapturedStdout();
    GlobePutDebugInfo = 1;
    EXPECT_EQ(out, "Debug: shown always\n");
}

// Every running PLC task flips the switch on the same key: an even number of
// flips, however they overlap, leaves it as it was. A lost flip shows as a
// wrong end value in about half of the runs, so the run is repeated.
TEST(Console, DebugSwitchFlipsFromManyTasksAllCount) {
    for (int run = 0; run < 20; ++run) {
        GlobePutDebugInfo = 1;
        std::latch start(4);
        std::vector<std::thread> tasks;
        for (int t = 0; t < 4; ++t)
            tasks.emplace_back([&start] {
                start.arrive_and_wait();
                for (int i = 0; i < 500000; ++i)
                    ToggleDebugInfo();
            });
        for (auto& t : tasks)
            t.join();
        ASSERT_EQ(GlobePutDebugInfo.load(), 1) << "run " << run;
    }
    EXPECT_EQ(ToggleDebugInfo(), 0);
    EXPECT_EQ(ToggleDebugInfo(), 1);
}

} // namespace
