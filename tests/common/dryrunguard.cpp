// Linked into every test program: no test may ever shut down or restart the
// machine it runs on, so every test program runs with DORLIX_POWER_DRYRUN set
// (CloseComputer and ResetComputer then only say what they would do). The
// test harness sets it (CTest, scripts/wine-run.sh); a program started
// without it fails before any of its tests runs.
#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class PowerDryRunRequired : public ::testing::Environment {
  public:
    void SetUp() override {
        if (!std::getenv("DORLIX_POWER_DRYRUN"))
            GTEST_FAIL() << "DORLIX_POWER_DRYRUN is not set: test programs run only with it "
                            "(export DORLIX_POWER_DRYRUN=1 to run one by hand)";
    }
};

const ::testing::Environment* const g_guard = ::testing::AddGlobalTestEnvironment(new PowerDryRunRequired);

} // namespace
