// The allow list of the controller's UDP endpoint: entries that are taken or
// refused, network edges, and senders on distinct loopback addresses
// (127.0.0.2 and up) that are heard, or dropped before the peer list.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "allowlist.h"
#include "loopback.h"
#include "public.h"
#include "readini.h"
#include "udpserver.h"

namespace {

sockaddr_in From(const char* ip, int port = 5000) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<unsigned short>(port));
    inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

TEST(AllowListParse, EntriesTakenAsWritten) {
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"192.168.1.10", "192.168.1.10"},
        {"192.168.1.10,192.168.2.0/24", "192.168.1.10, 192.168.2.0/24"},
        {" 10.0.0.0/8 ,\t127.0.0.2 ", "10.0.0.0/8, 127.0.0.2"},
        {"127.0.0.2/32", "127.0.0.2"},
        {"0.0.0.0/0", "0.0.0.0/0"},
    };
    for (const Case& c : cases) {
        std::vector<ALLOWNET> nets;
        std::string why;
        // On success ParseAllowList returns true and fills nets. The why text is streamed only so
        // that a failure names the cause.
        ASSERT_TRUE(ParseAllowList(c.text, nets, why)) << c.text << ": " << why;
        ALLOWLIST l;
        l.Set(nets);
        EXPECT_EQ(l.Text(), c.shown) << c.text;
    }
}

TEST(AllowListParse, MalformedListsAreRefusedWithTheirEntry) {
    struct Case {
        const char* text;
        const char* why; // part of the message
    } cases[] = {
        {"", "the list is empty"},
        {"  ", "the list is empty"},
        {"192.168.1.10,", "empty entry"},
        {",192.168.1.10", "empty entry"},
        {"1.2.3.4,,5.6.7.8", "empty entry"},
        {"192.168.1", "'192.168.1' is not an IPv4 address"},
        {"192.168.1.256", "'192.168.1.256' is not an IPv4 address"},
        {"192.168.001.1", "'192.168.001.1' is not an IPv4 address"},
        {"station-pc", "'station-pc' is not an IPv4 address"},
        {"::1", "'::1' is not an IPv4 address"},
        {"192.168.1.10 192.168.1.11", "is not an IPv4 address"},
        {"10.0.0.0/33", "'10.0.0.0/33': the prefix length after '/' must be 0 to 32"},
        {"10.0.0.0/", "prefix length"},
        {"10.0.0.0/-8", "prefix length"},
        {"10.0.0.0/8/8", "prefix length"},
        {"10.0.0.0/ 8", "prefix length"},
        {"192.168.2.5/24", "'192.168.2.5/24' has bits set past the first 24: the network is 192.168.2.0/24"},
        {"127.0.0.3/31", "the network is 127.0.0.2/31"},
        {"1.2.3.4/0", "the network is 0.0.0.0/0"},
    };
    for (const Case& c : cases) {
        // nets starts with one entry so the size check below can show that a refused parse left
        // the caller's vector untouched.
        std::vector<ALLOWNET> nets{{1, 1}};
        std::string why;
        EXPECT_FALSE(ParseAllowList(c.text, nets, why)) << "'" << c.text << "' was taken";
        EXPECT_NE(why.find(c.why), std::string::npos) << "'" << c.text << "': " << why;
        EXPECT_EQ(nets.size(), 1u) << "a refused list must leave the output alone";
    }
}

TEST(AllowListMembership, NetworkEdges) {
    std::vector<ALLOWNET> nets;
    std::string why;
    ASSERT_TRUE(ParseAllowList("127.0.0.2, 10.1.2.0/24, 192.168.0.2/31, 172.16.0.0/12", nets, why)) << why;
    ALLOWLIST l;
    l.Set(nets);
    struct Case {
        const char* ip;
        bool heard;
    } cases[] = {
        {"127.0.0.2", true},      {"127.0.0.1", false},      {"127.0.0.3", false},   {"10.1.2.0", true},
        {"10.1.2.255", true},     {"10.1.1.255", false},     {"10.1.3.0", false},    {"192.168.0.2", true},
        {"192.168.0.3", true},    {"192.168.0.1", false},    {"192.168.0.4", false}, {"172.16.0.0", true},
        {"172.31.255.255", true}, {"172.15.255.255", false}, {"172.32.0.0", false},
    };
    // Refused senders print a console line, so stdout is captured to keep those lines out of the
    // test log.
    testing::internal::CaptureStdout();
    for (const Case& c : cases)
        EXPECT_EQ(l.Admit(From(c.ip)), c.heard) << c.ip;
    testing::internal::GetCapturedStdout();
    // Eight of the fifteen cases are outside the list, and Refused counts each refused Admit call.
    EXPECT_EQ(l.Refused(), 8u);

    ALLOWLIST everyone, off;
    ASSERT_TRUE(ParseAllowList("0.0.0.0/0", nets, why));
    everyone.Set(nets);
    EXPECT_TRUE(everyone.Admit(From("203.0.113.9")));
    EXPECT_TRUE(off.Admit(From("203.0.113.9"))) << "without a list every sender is heard";
    EXPECT_FALSE(off.Active());
}

// Each refused address is named once; a flood of new addresses gets a few
// lines at once and then one a second, while every datagram is counted.
TEST(AllowListConsole, OneLinePerNewAddressRateLimited) {
    std::vector<ALLOWNET> nets;
    std::string why;
    ASSERT_TRUE(ParseAllowList("127.0.0.2", nets, why));
    ALLOWLIST l;
    l.Set(nets);
    testing::internal::CaptureStdout();
    // The same address refused from other ports is named only once, with the port of its first
    // datagram. Refused still counts all three calls, which is why the later total is 3 + 40 = 43.
    EXPECT_FALSE(l.Admit(From("127.0.0.3", 4000)));
    EXPECT_FALSE(l.Admit(From("127.0.0.3", 4001)));
    EXPECT_FALSE(l.Admit(From("127.0.0.3", 4000)));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Refused [127.0.0.3 4000]: not in the allow list ! Refused=1 !\n");

    testing::internal::CaptureStdout();
    for (int i = 1; i <= 40; ++i)
        l.Admit(From(("127.0.1." + std::to_string(i)).c_str()));
    out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(l.Refused(), 43u);
    int lines = 0;
    // Counts the console lines by counting occurrences of "Refused [" in the captured output.
    for (size_t p = 0; (p = out.find("Refused [", p)) != std::string::npos; ++p)
        ++lines;
    // Four lines left of the burst, and perhaps one more if a second passed.
    EXPECT_GE(lines, 4) << out;
    EXPECT_LE(lines, 5) << out;
    // The first address of the burst is always printed, whatever the timing.
    EXPECT_NE(out.find("Refused [127.0.1.1 5000]"), std::string::npos) << out;
}

// Opens a real endpoint on a kernel-chosen port (Network_Init(0)), and getsockname reads that port
// back so the test senders know where to send. TearDown clears the global allow list so the next
// test starts with none.
class AllowedUdpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(U.Network_Init(0), 1);
        sockaddr_in a{};
        socklen_t len = sizeof a;
        getsockname(U.UDP_Sockfd, reinterpret_cast<sockaddr*>(&a), &len);
        Port = ntohs(a.sin_port);
        // Data has one byte beyond BUFFER_SIZE for the terminator that Recv writes after a
        // full-size datagram.
        Data.assign(BUFFER_SIZE + 1, '\0');
    }
    void TearDown() override {
        GlobeAllowList.Clear();
        close(U.UDP_Sockfd);
    }
    void Allow(const char* text) {
        std::vector<ALLOWNET> nets;
        std::string why;
        ASSERT_TRUE(ParseAllowList(text, nets, why)) << why;
        GlobeAllowList.Set(nets);
    }
    // Recv does not block, so this waits up to two seconds for a datagram before calling it.
    int RecvWait() {
        pollfd p{U.UDP_Sockfd, POLLIN, 0};
        poll(&p, 1, 2000);
        return U.Recv(Data.data());
    }
    UDP U;
    int Port = 0;
    std::vector<char> Data;
};

TEST_F(AllowedUdpTest, StrangersAreDroppedBeforeTheStreamAndThePeerList) {
    Allow("127.0.0.2");
    int hostPort = 0, strangerPort = 0;
    int host = vz5test::BoundLoopbackUdp(&hostPort, "127.0.0.2");
    int stranger = vz5test::BoundLoopbackUdp(&strangerPort, "127.0.0.3");
    ASSERT_GT(strangerPort, 0) << "no socket bound to 127.0.0.3";

    testing::internal::CaptureStdout();
    vz5test::SendToLoopback(stranger, Port, "{X:CMD=CTL_OUT;SlotID=2;ChIdx=5;CTL_OUT=1;:0}#");
    // The test calls Recv directly rather than RecvWait, so the pause lets the stranger's datagram
    // arrive before Recv runs. Only then does the return of 0 show a drop rather than an empty
    // socket.
    usleep(50000);
    EXPECT_EQ(U.Recv(Data.data()), 0);
    EXPECT_STREQ(Data.data(), "") << "the stranger's bytes were handed on";
    // A RemoteNum of 0 shows that the refused sender was never entered in the peer list.
    EXPECT_EQ(U.SndIPAddr.RemoteNum, 0);
    EXPECT_EQ(GlobeAllowList.Refused(), 1u);

    // A refused datagram ahead of an allowed one costs the host no turn.
    vz5test::SendToLoopback(stranger, Port, "again");
    vz5test::SendToLoopback(host, Port, "hello");
    usleep(50000);
    // The stranger's second datagram is queued first, yet this single Recv call returns the host's
    // 5 bytes. Refused datagrams are therefore skipped within the same call.
    EXPECT_EQ(U.Recv(Data.data()), 5);
    EXPECT_STREQ(Data.data(), "hello");
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(U.SndIPAddr.RemoteNum, 1);
    EXPECT_STREQ(U.SndIPAddr.RemoteIPAddr[0], "127.0.0.2");
    EXPECT_STREQ(U.RemoteIPAddr, "127.0.0.2");
    EXPECT_EQ(GlobeAllowList.Refused(), 2u);
    EXPECT_NE(out.find("Refused [127.0.0.3 " + std::to_string(strangerPort) +
                       "]: not in the allow list ! Refused=1 !\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("Refused=2"), std::string::npos) << "the same address named twice: " << out;
    // The stranger's frame must not appear in the "Recvfrom" trace that the endpoint prints for
    // data it accepts.
    EXPECT_EQ(out.find("Recvfrom {X:CMD"), std::string::npos) << out;

    // Reports go to the allowed host alone: the stranger hears nothing.
    EXPECT_EQ(U.Send("status"), 6);
    pollfd p{stranger, POLLIN, 0};
    // Within 200 ms the stranger receives nothing, while the host's 6 bytes are already waiting,
    // as the non-blocking recv below shows.
    EXPECT_EQ(poll(&p, 1, 200), 0);
    char buf[16];
    EXPECT_EQ(recv(host, buf, sizeof buf, MSG_DONTWAIT), 6);
    close(host);
    close(stranger);
}

TEST_F(AllowedUdpTest, WithoutAListEverySenderIsHeard) {
    int port = 0;
    int s = vz5test::BoundLoopbackUdp(&port, "127.0.0.5");
    testing::internal::CaptureStdout();
    vz5test::SendToLoopback(s, Port, "open");
    EXPECT_EQ(RecvWait(), 4);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(U.SndIPAddr.RemoteNum, 1);
    EXPECT_EQ(out.find("Refused"), std::string::npos) << out;
    close(s);
}

// The list at start: the environment first, else the key Allow of the run
// directory's userinfo.txt; a malformed list from either refuses the start.
class AllowListLoad : public ::testing::Test {
  protected:
    // Each test gets a fresh temporary run directory, and CORLAN_ALLOW is unset so the shell's
    // environment cannot choose the list.
    void SetUp() override {
        char tmpl[] = "/tmp/corlan-allow.XXXXXX";
        Dir = mkdtemp(tmpl);
        unsetenv("CORLAN_ALLOW");
    }
    void TearDown() override {
        unsetenv("CORLAN_ALLOW");
        GlobeAllowList.Clear();
        (void)system(("rm -rf '" + Dir + "'").c_str());
    }
    // Writes the run directory's userinfo.txt, replacing any earlier content.
    void Userinfo(const std::string& text) { std::ofstream(Dir + "/userinfo.txt") << text; }
    // Runs LoadAllowList with both output streams captured. From the cases below, it returns 1
    // when a list was set, 0 when none was found, and -1 when a list was malformed.
    int Load(std::string& out, std::string& err) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int r = LoadAllowList(Dir.c_str());
        out = testing::internal::GetCapturedStdout();
        err = testing::internal::GetCapturedStderr();
        return r;
    }
    std::string Dir;
};

TEST_F(AllowListLoad, SourcesAndTheirRefusals) {
    // Builds a board-style file with CRLF line ends and no Allow key.
    const std::string board = "[LOCAL_MACHINE]\r\nIPAddress = \"192.168.201.50\"\r\n";
    struct Case {
        const char* env;      // nullptr: unset
        std::string userinfo; // "" : no file
        int result;
        const char* out;
        const char* err;
    } cases[] = {
        {nullptr, "", 0, "", ""},
        {nullptr, board, 0, "", ""},
        {nullptr, board + "Allow = \"192.168.201.0/24, 10.0.0.7\"\r\n", 1,
         "Allow: 192.168.201.0/24, 10.0.0.7 (", ""},
        {nullptr, "[local_machine]\nallow = 10.0.0.7\n", 1, "Allow: 10.0.0.7 (", ""},
        {nullptr, "[OTHER]\nAllow = 10.0.0.7\n", 0, "", ""},
        {"127.0.0.2", board + "Allow = 10.0.0.7\n", 1, "Allow: 127.0.0.2 (CORLAN_ALLOW)", ""},
        {"127.0.0.2/8", board, -1, "", "Corlan: CORLAN_ALLOW: '127.0.0.2/8' has bits set"},
        {"", board, -1, "", "Corlan: CORLAN_ALLOW: the list is empty"},
        {nullptr, board + "Allow = \"\"\n", -1, "", "key Allow of [LOCAL_MACHINE]: the list is empty"},
        {nullptr, board + "Allow = 192.168.201\n", -1, "", "'192.168.201' is not an IPv4 address"},
        // A file iniparser cannot read: refused only when it names the key.
        {nullptr, board + "not a key line\nAllow = 10.0.0.7\n", -1, "", "the file cannot be parsed"},
        {nullptr, board + "not a key line\n", 0, "", ""},
    };
    for (const Case& c : cases) {
        // Labels each failure with its environment and file, because all the cases share one test.
        SCOPED_TRACE(std::string("env ") + (c.env ? c.env : "(unset)") + ", userinfo.txt " + c.userinfo);
        if (c.env)
            setenv("CORLAN_ALLOW", c.env, 1);
        else
            unsetenv("CORLAN_ALLOW");
        // The previous case's file is removed first, so a case with "" userinfo really has no
        // file.
        unlink((Dir + "/userinfo.txt").c_str());
        if (!c.userinfo.empty()) Userinfo(c.userinfo);
        std::string out, err;
        EXPECT_EQ(Load(out, err), c.result);
        // A load that finds no list, or a bad one, must leave no list active, even right after a
        // case that set one.
        EXPECT_EQ(GlobeAllowList.Active(), c.result == 1);
        // Only the start of the line is compared, because the text after "(" names the source of
        // the list.
        if (*c.out)
            EXPECT_EQ(out.rfind(c.out, 0), 0u) << out;
        else
            EXPECT_EQ(out, "");
        // Every refusal must also state that the program does not start, in addition to naming the
        // cause.
        if (*c.err) {
            EXPECT_NE(err.find(c.err), std::string::npos) << err;
            EXPECT_NE(err.find("Corlan does not start"), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
    }
}

// The keypad's address rewrite dumps the file in iniparser's layout: the key
// comes out in lower case and is still read.
TEST_F(AllowListLoad, KeySurvivesTheKeypadAddressRewrite) {
    Userinfo(
        "[LOCAL_MACHINE]\r\nIPAddress = \"192.168.201.50\"\r\nAllow = \"192.168.201.0/24, 10.0.0.7\"\r\n");
    std::string path = Dir + "/userinfo.txt";
    // WriteField rewrites the file in iniparser's layout, changing only IPAddress. The Allow key
    // must still be read after this rewrite.
    ASSERT_EQ(ReadIni.WriteField(path.c_str(), "LOCAL_MACHINE", "IPAddress", "\"192.168.201.55\""), 1);
    std::string out, err;
    EXPECT_EQ(Load(out, err), 1) << err;
    EXPECT_EQ(out.rfind("Allow: 192.168.201.0/24, 10.0.0.7 (", 0), 0u) << out;
}

} // namespace
