// Services and power. On POSIX the service manager is a stand-in systemctl
// that the test puts first on the PATH: it records its arguments and answers
// as each case says. On Windows (under Wine) it is the real service control
// manager of the prefix, with a harmless service of the test's own. Power
// calls run only in the dry run that every test program must have.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "attachedstation.h"
#include "dorlix.h"
#include "testhost.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

const vz5test::AttachedStation* const g_attached = vz5test::AttachOncePerProgram("vz5-services-attach");

TEST(Services, NullNamesGiveZero) {
    EXPECT_EQ(Open_Services(nullptr), 0);
    EXPECT_EQ(Stop_Services(nullptr), 0);
    EXPECT_EQ(GetServicesState(nullptr), 0);
}

// ---- Power ----

std::string ProgramEnv(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

TEST(Power, DryRunSaysWhatItWouldDoAndReturnsOne) {
    // The guard of every test program makes sure of it; this test would
    // otherwise switch the machine off.
    ASSERT_NE(std::getenv("DORLIX_POWER_DRYRUN"), nullptr);
    const struct {
        int (*call)();
        const char* name;
        const char* what;
    } cases[] = {{CloseComputer, "CloseComputer", "would shut"},
                 {ResetComputer, "ResetComputer", "would restart"}};
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.call(), 1) << c.name;
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find(c.name), std::string::npos) << said;
        EXPECT_NE(said.find("DORLIX_POWER_DRYRUN"), std::string::npos) << said;
        EXPECT_NE(said.find(c.what), std::string::npos) << said;
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "one line: " << said;
    }
}

// The proof that no test program runs without the dry run: this very
// program, started without DORLIX_POWER_DRYRUN, fails before its tests run,
// and passes with it.
TEST(Power, TestProgramsFailWithoutTheDryRun) {
    const std::string self = vz5test::Join(vz5test::ThisProgramFolder(), vz5test::ThisProgramName());
    const std::vector<std::string> args = {"--gtest_filter=Services.NullNamesGiveZero"};
    const std::string saved = ProgramEnv("DORLIX_POWER_DRYRUN");
    vz5test::UnsetEnv("DORLIX_POWER_DRYRUN");
    const vz5test::ProgramRun without = vz5test::RunProgram(self, args);
    vz5test::SetEnv("DORLIX_POWER_DRYRUN", saved.empty() ? "1" : saved);
    EXPECT_NE(without.exitCode, 0) << without.out;
    EXPECT_NE(without.out.find("DORLIX_POWER_DRYRUN is not set"), std::string::npos) << without.out;

    const vz5test::ProgramRun with = vz5test::RunProgram(self, args);
    EXPECT_EQ(with.exitCode, 0) << with.out;
    EXPECT_NE(with.out.find("[  PASSED  ] 1 test"), std::string::npos) << with.out;
}

// ---- POSIX: systemctl ----

// A folder first on the PATH with a stand-in systemctl: it appends its
// arguments, each followed by "|", as one line to the log, prints
// VZ5_SYSTEMCTL_SHOW for "show" and exits with VZ5_SYSTEMCTL_SHOW_RC then,
// else with VZ5_SYSTEMCTL_RC.
class StandInSystemctl : public ::testing::Test {
  protected:
    void SetUp() override {
        VZ5_POSIX_ONLY("systemctl is systemd's; Windows has its service control manager");
        dir_ = vz5test::MakeTempFolder("vz5-systemctl");
        ASSERT_FALSE(dir_.empty());
        const std::string script = dir_ + "/systemctl";
        std::ofstream(script) << "#!/bin/sh\n"
                                 "line=\n"
                                 "for a in \"$@\"; do line=\"$line$a|\"; done\n"
                                 "printf '%s\\n' \"$line\" >> \"$VZ5_SYSTEMCTL_LOG\"\n"
                                 "if [ \"$1\" = show ]; then\n"
                                 "  printf '%b' \"$VZ5_SYSTEMCTL_SHOW\"\n"
                                 "  exit \"${VZ5_SYSTEMCTL_SHOW_RC:-0}\"\n"
                                 "fi\n"
                                 "exit \"${VZ5_SYSTEMCTL_RC:-0}\"\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
        oldPath_ = ProgramEnv("PATH");
        vz5test::SetEnv("PATH", dir_ + ":" + oldPath_);
        vz5test::SetEnv("VZ5_SYSTEMCTL_LOG", dir_ + "/log");
    }
    void TearDown() override {
        if (dir_.empty()) return;
        vz5test::SetEnv("PATH", oldPath_);
        for (const char* v :
             {"VZ5_SYSTEMCTL_LOG", "VZ5_SYSTEMCTL_SHOW", "VZ5_SYSTEMCTL_SHOW_RC", "VZ5_SYSTEMCTL_RC"})
            vz5test::UnsetEnv(v);
        vz5test::RemoveTree(dir_);
    }
    // Answers of the stand-in for the next calls.
    void Answer(const std::string& show, int showRc = 0, int rc = 0) {
        vz5test::SetEnv("VZ5_SYSTEMCTL_SHOW", show);
        vz5test::SetEnv("VZ5_SYSTEMCTL_SHOW_RC", std::to_string(showRc));
        vz5test::SetEnv("VZ5_SYSTEMCTL_RC", std::to_string(rc));
    }
    // The calls since the last look, one line each.
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        std::ifstream in(dir_ + "/log");
        for (std::string line; std::getline(in, line);)
            calls.push_back(line);
        std::filesystem::remove(dir_ + "/log");
        return calls;
    }

    std::string dir_, oldPath_;
};

const char* const kShowCall = "show|-p|LoadState,ActiveState,FreezerState|--|vz5demo|";

TEST_F(StandInSystemctl, StatesMapOntoTheWindowsNumbers) {
    const struct {
        const char* show;
        int showRc;
        int state;
    } cases[] = {
        {"LoadState=loaded\nActiveState=inactive\nFreezerState=running\n", 0, 1},
        {"LoadState=loaded\nActiveState=failed\nFreezerState=running\n", 0, 1},
        {"LoadState=loaded\nActiveState=activating\nFreezerState=running\n", 0, 2},
        {"LoadState=loaded\nActiveState=deactivating\nFreezerState=running\n", 0, 3},
        {"LoadState=loaded\nActiveState=active\nFreezerState=running\n", 0, 4},
        {"LoadState=loaded\nActiveState=reloading\nFreezerState=running\n", 0, 4},
        {"LoadState=loaded\nActiveState=active\nFreezerState=thawing\n", 0, 5},
        {"LoadState=loaded\nActiveState=active\nFreezerState=freezing\n", 0, 6},
        {"LoadState=loaded\nActiveState=active\nFreezerState=frozen\n", 0, 7},
        // An older systemd without freezer: the active state alone.
        {"ActiveState=active\nLoadState=masked\n", 0, 4},
        {"LoadState=not-found\nActiveState=inactive\nFreezerState=running\n", 0, 0},
        {"LoadState=loaded\nActiveState=something-new\n", 0, 0},
        {"", 1, 0}, // systemctl cannot reach systemd
    };
    for (const auto& c : cases) {
        Answer(c.show, c.showRc);
        EXPECT_EQ(GetServicesState("vz5demo"), c.state) << c.show;
        EXPECT_EQ(Calls(), std::vector<std::string>{kShowCall}) << c.show;
    }
}

TEST_F(StandInSystemctl, StartAndStopAskSystemdForAnExistingUnitOnly) {
    const std::string loaded = "LoadState=loaded\nActiveState=inactive\n";
    const std::string missing = "LoadState=not-found\nActiveState=inactive\n";
    const struct {
        int (*call)(const char*);
        const char* verb;
        std::string show;
        int showRc, rc, result;
    } cases[] = {
        {Open_Services, "start", loaded, 0, 0, 1},  {Open_Services, "start", loaded, 0, 1, -1},
        {Open_Services, "start", missing, 0, 0, 0}, {Open_Services, "start", "", 1, 0, 0},
        {Stop_Services, "stop", loaded, 0, 0, 1},   {Stop_Services, "stop", loaded, 0, 5, -1},
        {Stop_Services, "stop", missing, 0, 0, 0},  {Stop_Services, "stop", "", 1, 0, 0},
    };
    for (const auto& c : cases) {
        Answer(c.show, c.showRc, c.rc);
        EXPECT_EQ(c.call("vz5demo"), c.result) << c.verb << " " << c.show << " rc " << c.rc;
        std::vector<std::string> want = {kShowCall};
        if (c.result != 0) want.push_back(std::string("--no-ask-password|") + c.verb + "|--|vz5demo|");
        EXPECT_EQ(Calls(), want) << c.verb << " " << c.show;
    }
}

TEST_F(StandInSystemctl, NameIsOneArgumentAndNeverMeetsAShell) {
    Answer("LoadState=loaded\nActiveState=active\n");
    const std::string planted = dir_ + "/planted";
    const std::string name = "-x a b;touch " + planted + " $(touch " + planted + ")";
    EXPECT_EQ(Open_Services(name.c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(planted));
    EXPECT_EQ(Calls(),
              (std::vector<std::string>{"show|-p|LoadState,ActiveState,FreezerState|--|" + name + "|",
                                        "--no-ask-password|start|--|" + name + "|"}));
}

TEST(ServicesWithoutManager, NoSystemctlOnThePathGivesZero) {
    VZ5_POSIX_ONLY("Windows always has its service control manager");
    const std::string empty = vz5test::MakeTempFolder("vz5-nopath");
    const std::string oldPath = ProgramEnv("PATH");
    vz5test::SetEnv("PATH", empty);
    EXPECT_EQ(Open_Services("vz5demo"), 0);
    EXPECT_EQ(Stop_Services("vz5demo"), 0);
    EXPECT_EQ(GetServicesState("vz5demo"), 0);
    vz5test::SetEnv("PATH", oldPath);
    vz5test::RemoveTree(empty);
}

// ---- Windows: the service control manager of the Wine prefix ----

TEST(WindowsServices, UnknownServiceGivesZero) {
    VZ5_WINDOWS_ONLY("the prefix's own service manager; on POSIX the machine's systemd is left alone");
    EXPECT_EQ(Open_Services("vz5-no-such-service"), 0);
    EXPECT_EQ(Stop_Services("vz5-no-such-service"), 0);
    EXPECT_EQ(GetServicesState("vz5-no-such-service"), 0);
}

bool UnderWine() {
#ifdef _WIN32
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != nullptr;
#else
    return false;
#endif
}

// A demand-start service of the test's own in the prefix, removed at the end.
class OwnService : public ::testing::Test {
  protected:
    void SetUp() override {
        VZ5_WINDOWS_ONLY("a service of the test's own needs the service control manager");
#ifdef _WIN32
        name_ = "vz5svc" + std::to_string(GetCurrentProcessId());
        dir_ = vz5test::MakeTempFolder("vz5-service");
        record_ = dir_ + "\\started.txt";
        manager_ = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(manager_, nullptr);
#endif
    }
    void TearDown() override {
#ifdef _WIN32
        if (service_) {
            SERVICE_STATUS s;
            ControlService(service_, SERVICE_CONTROL_STOP, &s);
            DeleteService(service_);
            CloseServiceHandle(service_);
        }
        if (manager_) CloseServiceHandle(manager_);
        vz5test::RemoveTree(dir_);
#endif
    }
    void Create(const std::string& program) {
#ifdef _WIN32
        const std::string line = "\"" + program + "\" \"" + record_ + "\"";
        service_ = CreateServiceA(manager_, name_.c_str(), name_.c_str(), SERVICE_ALL_ACCESS,
                                  SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                  line.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(service_, nullptr) << GetLastError();
#else
        (void)program;
#endif
    }
    // Waits up to 20 s for a state.
    bool Reaches(int state) {
        for (int i = 0; i < 200; ++i) {
            if (GetServicesState(name_.c_str()) == state) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    std::string name_, dir_, record_;
#ifdef _WIN32
    SC_HANDLE manager_ = nullptr, service_ = nullptr;
#endif
};

TEST_F(OwnService, StartsWithItsNameStopsAndReportsEachState) {
    Create(vz5test::BuiltProgram("test_envlib_service_host"));
    EXPECT_EQ(GetServicesState(name_.c_str()), 1);
    EXPECT_EQ(Stop_Services(name_.c_str()), -1) << "a stopped service takes no stop";
    EXPECT_EQ(Open_Services(name_.c_str()), 1);
    ASSERT_TRUE(Reaches(4));
    std::ifstream in(record_);
    std::vector<std::string> args;
    for (std::string line; std::getline(in, line);)
        args.push_back(line);
    // Its one argument is its name. Wine's service manager puts the name in
    // front of the caller's arguments, Windows takes the first as the name.
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args.back(), name_);
    EXPECT_EQ(args.size(), UnderWine() ? 2u : 1u);
    EXPECT_EQ(Open_Services(name_.c_str()), -1) << "a running service cannot be started again";
    EXPECT_EQ(Stop_Services(name_.c_str()), 1);
    EXPECT_TRUE(Reaches(1));
}

TEST_F(OwnService, ServiceWhoseProgramIsMissingFailsToStart) {
    Create(dir_ + "\\missing.exe");
    EXPECT_EQ(Open_Services(name_.c_str()), -1);
    EXPECT_EQ(GetServicesState(name_.c_str()), 1);
}

} // namespace
