// Rewrites of the controller's files: whole or not at all, even when the
// process dies in the middle of one.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "drvlib.h"
#include "filerewrite.h"
#include "readini.h"

namespace {

class FileRewrite : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/corlan-rewrite.XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        Dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(Dir); }
    static std::string ReadAll(const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }
    size_t Entries() const {
        return static_cast<size_t>(
            std::distance(std::filesystem::directory_iterator(Dir), std::filesystem::directory_iterator()));
    }
    std::string Dir;
};

TEST_F(FileRewrite, ReplacesWholeOrLeavesTheOldFile) {
    std::string path = Dir + "/userinfo.txt";
    std::ofstream(path) << "old";
    chmod(path.c_str(), 0751);
    auto put = [](const char* text) { return [text](FILE* f) { return fputs(text, f) >= 0; }; };

    EXPECT_EQ(ReplaceFile(path.c_str(), put("new")), 1);
    EXPECT_EQ(ReadAll(path), "new");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u) << "permissions of the old file";

    // Given up half-way: the old file stays and no scrap is left behind.
    EXPECT_EQ(ReplaceFile(path.c_str(), [](FILE* f) { return fputs("half", f) < 0; }), 0);
    EXPECT_EQ(ReadAll(path), "new");
    EXPECT_EQ(Entries(), 1u);

    // A file reached through a link is replaced where it lives.
    std::string link = Dir + "/link.txt";
    ASSERT_EQ(symlink(path.c_str(), link.c_str()), 0);
    EXPECT_EQ(ReplaceFile(link.c_str(), put("through")), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadAll(path), "through");

    EXPECT_EQ(ReplaceFile((Dir + "/nodir/x.txt").c_str(), put("x")), -1);
    EXPECT_EQ(ReplaceFile((Dir + "/fresh.txt").c_str(), put("fresh")), 1);
    EXPECT_EQ(ReadAll(Dir + "/fresh.txt"), "fresh");
    EXPECT_EQ(Entries(), 3u);
}

// A child rewrites "userinfo.txt" in a loop and is killed at random moments:
// after each kill the file still holds every setting.
TEST_F(FileRewrite, KilledRewriteLeavesACompleteFile) {
    const std::string path = Dir + "/userinfo.txt";
    std::ofstream(path)
        << "[LOCAL_MACHINE]\nIPAddress = 10.0.0.1\nMask = 255.255.0.0\nGateway = 10.0.0.254\n";
    std::mt19937 rng(16);
    for (int kill_no = 0; kill_no < 60; ++kill_no) {
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            if (chdir(Dir.c_str()) != 0) _exit(2);
            for (unsigned i = 0;; ++i)
                Fix_Userinfo_IP(i % 2 ? "192.168.201.55" : "10.0.0.1");
        }
        usleep(1000 + rng() % 20000);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        char mask[64] = "", gateway[64] = "", ip[64] = "";
        testing::internal::CaptureStdout(); // "not found" lines of a broken file
        ReadIni.GetField(path.c_str(), "LOCAL_MACHINE", "Mask", mask, sizeof mask);
        ReadIni.GetField(path.c_str(), "LOCAL_MACHINE", "Gateway", gateway, sizeof gateway);
        ReadIni.GetField(path.c_str(), "LOCAL_MACHINE", "IPAddress", ip, sizeof ip);
        testing::internal::GetCapturedStdout();
        ASSERT_STREQ(mask, "255.255.0.0") << "kill " << kill_no << ":\n" << ReadAll(path);
        ASSERT_STREQ(gateway, "10.0.0.254") << "kill " << kill_no;
        ASSERT_TRUE(std::string(ip) == "10.0.0.1" || std::string(ip) == "192.168.201.55") << ip;
    }
}

} // namespace
