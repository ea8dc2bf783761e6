// The dorlix tool run as a program on a station of the test's own (the
// scratch folder is the current directory), with tables of cases: the
// arguments, the exit code and a part of the message.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "station.h"
#include "testhost.h"

namespace tooltest {

struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string message; // a part of standard error; "" for none expected
};

class DorlixTool : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(vz5test::BuiltProgram("dorlix")))
            GTEST_SKIP() << "dorlix tool not built";
        vz5test::SetEnv("LC_ALL", "C.UTF-8");
    }

    static vz5test::ProgramRun Tool(const std::vector<std::string>& args, const std::string& input = {}) {
        return vz5test::RunProgramCapturingErrors(vz5test::BuiltProgram("dorlix"), args, input);
    }

    // Each case: its exit code, and its message on standard error.
    static void ExpectCases(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            const vz5test::ProgramRun r = Tool(c.args);
            const std::string what = Joined(c.args);
            EXPECT_EQ(r.exitCode, c.exitCode) << what << "\n" << r.err;
            if (c.message.empty())
                EXPECT_EQ(r.err, "") << what;
            else
                EXPECT_NE(r.err.find(c.message), std::string::npos) << what << "\nstandard error: " << r.err;
        }
    }

    static std::string Joined(const std::vector<std::string>& args) {
        std::string s = "dorlix";
        for (const std::string& a : args)
            s += " '" + a + "'";
        return s;
    }

    // A file of the scratch folder (native path) and its bytes.
    std::string Scratch(const std::string& rel) const { return station_.Scratch(rel); }
    static void Write(const std::string& native, const std::string& bytes) {
        vz5test::Station::WriteNative(native, bytes);
    }
    static std::string Read(const std::string& native) { return vz5test::Station::ReadNative(native); }

    vz5test::Station station_{"dorlix-tool"};
};

} // namespace tooltest
