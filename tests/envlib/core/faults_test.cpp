// Bad pointers from a host program. On Windows an export answers them with
// its failure result, and the library goes on working: the locks the export
// held are free again. (On POSIX such a pointer ends the program, in this
// library as in any other, so the test is Windows only.)
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/lifecycle.h"
#include "dorlix.h"
#include "station.h"

namespace {

TEST(Faults, BadPointersGiveTheFailureResultAndReleaseTheLocks) {
    VZ5_WINDOWS_ONLY("a bad pointer ends a POSIX program, as in any library call");
    vz5test::Station station("dorlix-faults");
    ASSERT_TRUE(dorlix::Attach());
    char* bad = reinterpret_cast<char*>(16);
    char out[64];
    EXPECT_EQ(GetField(bad, out, 0), 0);
    EXPECT_EQ(GetField("a,b", bad, 1), 0);
    EXPECT_EQ(TrimLeft(bad, 'x'), 0);
    EXPECT_EQ(IsDigital(bad), 0);
    EXPECT_EQ(GetMD5Code(bad, 5, out), 0);
    EXPECT_EQ(WriteStdHead(bad, out), 0);
    // Faults while the environment lock is held.
    EXPECT_EQ(GetSysEnv(bad), 0);
    EXPECT_EQ(GetSysPathEnv(bad), 0);

    // Another thread takes the lock and reads the record.
    std::vector<char> rec(static_cast<size_t>(GetSysEnvStrSize()));
    std::atomic<int> got{-1};
    std::thread([&] { got = GetSysEnv(rec.data()); }).detach();
    for (int i = 0; i < 500 && got.load() < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(got.load(), 0) << "the environment lock was left held";
    // And this thread goes on as well.
    EXPECT_EQ(GetField("a,b", out, 1), 1);
    EXPECT_STREQ(out, "b");
    dorlix::Detach();
}

// A host thread works inside the library, under the environment lock, while
// another thread hands exports bad pointers: the worker's answers stay right
// and it never waits for a lock the faulting thread left behind.
TEST(Faults, AnotherThreadInsideTheLibraryWorksOnThroughTheFaults) {
    VZ5_WINDOWS_ONLY("a bad pointer ends a POSIX program, as in any library call");
    vz5test::Station station("dorlix-faults2");
    ASSERT_TRUE(dorlix::Attach());
    const size_t size = static_cast<size_t>(GetSysEnvStrSize());
    std::vector<char> first(size);
    const int loaded = GetSysEnv(first.data());

    // Shared with the worker, which outlives this test if a lock stays held.
    struct Work {
        std::atomic<bool> stop{false}, done{false};
        std::atomic<int> rounds{0}, wrong{0};
    };
    auto work = std::make_shared<Work>();
    std::thread([work, first, loaded] {
        std::vector<char> rec(first.size());
        char out[16];
        while (!work->stop) {
            if (GetSysEnv(rec.data()) != loaded || rec != first) ++work->wrong;
            if (GetField("a,b,c", out, 2) != 1 || std::string(out) != "c") ++work->wrong;
            ++work->rounds;
        }
        work->done = true;
    }).detach();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (work->rounds == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_GT(work->rounds, 0) << "the worker never got the environment lock";

    // Faults until the worker has come through the lock a few times as well;
    // a lock left held stops it, and the loop at its deadline.
    char* bad = reinterpret_cast<char*>(16);
    char out[64];
    int answered = 0;
    const int start = work->rounds;
    for (int i = 0; (i < 100 || work->rounds - start < 3) && std::chrono::steady_clock::now() < deadline;
         ++i) {
        answered += GetSysEnv(bad) != 0;
        answered += GetField(bad, out, 0) != 0;
        answered += WriteStdHead(out, bad) != 0;
    }
    const int during = work->rounds - start;
    work->stop = true;
    for (int i = 0; i < 500 && !work->done; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(work->done) << "the worker waits for a lock left held";
    EXPECT_EQ(answered, 0) << "a bad pointer gave a success result";
    EXPECT_EQ(work->wrong, 0);
    EXPECT_GE(during, 3) << "the worker did not get on beside the faults";
    EXPECT_EQ(GetSysEnv(first.data()), loaded);
    dorlix::Detach();
}

} // namespace
