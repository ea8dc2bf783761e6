// Every example run directory passes the checker with its own rack and no
// finding, the example runner checks before it starts the controller, and
// every finding code has its entry in docs/plc-check.md.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "checkdir.h"
#include "checker.h"
#include "finding.h"

namespace {

namespace fs = std::filesystem;

// Folders of examples/ that hold task folders: the run directories.
std::vector<fs::path> RunDirectories() {
    std::vector<fs::path> dirs;
    for (const auto& e : fs::directory_iterator(VZ5_SOURCE_DIR "/examples")) {
        if (!e.is_directory()) continue;
        for (const auto& sub : fs::directory_iterator(e.path()))
            if (sub.is_directory() && sub.path().filename().string().rfind("plc", 0) == 0) {
                dirs.push_back(e.path());
                break;
            }
    }
    return dirs;
}

TEST(ExamplesTest, EveryRunDirectoryIsClean) {
    std::vector<fs::path> dirs = RunDirectories();
    ASSERT_FALSE(dirs.empty());
    for (const fs::path& dir : dirs) {
        corlancheck::Options o;
        o.Paths = {dir.string()};
        if (fs::exists(dir / "rack.ini")) o.RackFile = (dir / "rack.ini").string();
        corlancheck::Result r;
        std::string error;
        ASSERT_TRUE(corlancheck::Check(o, r, error)) << dir << ": " << error;
        std::string found;
        for (const auto& f : r.Findings.All())
            found += f.File + ":" + std::to_string(f.Line) + ":" + std::to_string(f.Column) + " [" + f.Code +
                     "] " + f.Message + "\n";
        EXPECT_TRUE(found.empty()) << found;
        EXPECT_GT(r.Files, 0) << dir;
    }
}

// The runner's check step alone (--check), with the programs of this build.
TEST(ExamplesTest, TheRunnerChecksTheExampleFirst) {
    std::string script = VZ5_SOURCE_DIR "/scripts/run-example.sh";
    std::string env = "VZ5_BUILD_DIR='" VZ5_BINARY_DIR "' VZ5_NO_BUILD=1 ";
    vz5test::ProgramRun ok =
        vz5test::RunProgram("/bin/sh", {"-c", env + "bash '" + script + "' --check examples/cards"});
    EXPECT_EQ(ok.exitCode, 0) << ok.out;
    EXPECT_NE(ok.out.find("corlan-check: no findings"), std::string::npos) << ok.out;

    vz5test::CheckDir broken({{"plc1/FLOW.PLC", "OTU:2,0,1\nEND\n"}});
    std::ofstream(broken.Dir + "/rack.ini") << "[board]\ntasks = 1\n[slots]\n2 = 0x83\n";
    vz5test::ProgramRun bad =
        vz5test::RunProgram("/bin/sh", {"-c", env + "bash '" + script + "' --check " + broken.Dir});
    EXPECT_NE(bad.exitCode, 0) << bad.out;
    EXPECT_NE(bad.out.find("[E101]"), std::string::npos) << bad.out;
}

TEST(DocsTest, EveryCodeHasItsEntry) {
    std::ifstream in(VZ5_SOURCE_DIR "/docs/plc-check.md");
    std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(doc.empty());
    for (const auto& c : corlancheck::AllCodes())
        EXPECT_NE(doc.find(std::string("\n### ") + c.Code + " "), std::string::npos) << c.Code;
}

} // namespace
