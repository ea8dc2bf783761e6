// The UDP endpoint on loopback: receiving, learning peers, the three sends.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "console.h"
#include "consolewait.h"
#include "loopback.h"
#include "public.h"
#include "udpserver.h"

namespace {

// A loopback socket with its own port.
struct Peer {
    int fd;
    int port;
    // Binds a loopback socket on a free port and sets a two-second receive timeout, so Receive
    // gives up instead of hanging. The send buffer is raised to 1 MiB (1 << 20).
    Peer() {
        fd = vz5test::BoundLoopbackUdp(&port);
        timeval tv{2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        int size = 1 << 20;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }
    ~Peer() { close(fd); }
    void SendTo(int toPort, const std::string& data) const { vz5test::SendToLoopback(fd, toPort, data); }
    std::string Receive() const {
        char buf[2048];
        ssize_t n = recv(fd, buf, sizeof buf, 0);
        // A timeout or error yields "<nothing>", so a failed comparison still prints something
        // readable.
        return n < 0 ? "<nothing>" : std::string(buf, static_cast<size_t>(n));
    }
};

// Reads back the port the kernel chose when the endpoint was bound to port 0.
int BoundPort(const UDP& u) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    getsockname(u.UDP_Sockfd, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

// Recv does not wait; a datagram on loopback arrives within moments.
int RecvWait(UDP& u, char* data) {
    pollfd p{u.UDP_Sockfd, POLLIN, 0};
    poll(&p, 1, 2000);
    return u.Recv(data);
}

class UdpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Each test gets its own endpoint on a kernel-chosen port, and TearDown closes its socket.
        U = std::make_unique<UDP>();
        ASSERT_EQ(U->Network_Init(0), 1);
        Port = BoundPort(*U);
        Data.assign(BUFFER_SIZE + 1, '\0');
    }
    void TearDown() override { close(U->UDP_Sockfd); }
    std::unique_ptr<UDP> U;
    int Port = 0;
    std::vector<char> Data;
};

TEST_F(UdpTest, SendersBecomePeersOncePerAddressAndPort) {
    Peer a, b;
    testing::internal::CaptureStdout();
    // With nothing queued, Recv returns 0 at once instead of waiting.
    EXPECT_EQ(U->Recv(Data.data()), 0); // nothing waiting
    a.SendTo(Port, "one");
    EXPECT_EQ(RecvWait(*U, Data.data()), 3);
    EXPECT_STREQ(Data.data(), "one");
    a.SendTo(Port, "two");
    EXPECT_EQ(RecvWait(*U, Data.data()), 3);
    b.SendTo(Port, "three");
    EXPECT_EQ(RecvWait(*U, Data.data()), 5);
    std::string out = testing::internal::GetCapturedStdout();
    // Three datagrams from two ports make two peers, since a's second datagram adds none. Total in
    // the Add lines starts at 0. RemoteIPAddr and RemotePort hold the latest sender, which is b.
    EXPECT_EQ(U->SndIPAddr.RemoteNum, 2);
    EXPECT_STREQ(U->RemoteIPAddr, "127.0.0.1");
    EXPECT_EQ(U->RemotePort, b.port);
    EXPECT_NE(out.find("Add [127.0.0.1 " + std::to_string(a.port) + "] to System ! Total=0 !\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Add [127.0.0.1 " + std::to_string(b.port) + "] to System ! Total=1 !\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("PLCNet: Recvfrom one 3\n"), std::string::npos) << out;
    EXPECT_NE(out.find("PLCNet: Client IP is 127.0.0.1, Port is " + std::to_string(a.port) + " Rcv=3 16\n"),
              std::string::npos)
        << out;

    // Status sends go to every peer; the result is the last peer's byte count.
    EXPECT_EQ(U->Send("status"), 6);
    EXPECT_EQ(a.Receive(), "status");
    EXPECT_EQ(b.Receive(), "status");
    // The length form sends exactly 3 bytes from the longer text to every peer.
    EXPECT_EQ(U->Send("abcdef", 3), 3);
    EXPECT_EQ(a.Receive(), "abc");
    EXPECT_EQ(b.Receive(), "abc");
}

TEST_F(UdpTest, LargestDatagramIsReturnedWholeAndTerminated) {
    Peer a;
    std::string big(BUFFER_SIZE, 'z');
    // The sentinel just past the largest datagram must be overwritten with '\0'. This shows that
    // Recv writes its terminator at Data[BUFFER_SIZE], so callers need BUFFER_SIZE + 1 bytes.
    Data[BUFFER_SIZE] = 'x';
    testing::internal::CaptureStdout();
    a.SendTo(Port, big);
    EXPECT_EQ(RecvWait(*U, Data.data()), BUFFER_SIZE);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(Data[BUFFER_SIZE - 1], 'z');
    EXPECT_EQ(Data[BUFFER_SIZE], '\0');
}

TEST_F(UdpTest, SendResultsWithoutPeersOrData) {
    Peer a;
    // Result codes: -1 for null data, -2 when no peer is listed, the byte count for a direct send,
    // and 0 with a console line when the address text cannot be used.
    EXPECT_EQ(U->Send(static_cast<const char*>(nullptr)), -1);
    EXPECT_EQ(U->Send(static_cast<const void*>(nullptr), 4), -1);
    EXPECT_EQ(U->Send("x"), -2);
    EXPECT_EQ(U->Send("xy", 2), -2);
    EXPECT_EQ(U->Send("127.0.0.1", a.port, nullptr), -1);
    EXPECT_EQ(U->Send("127.0.0.1", a.port, "direct"), 6);
    EXPECT_EQ(a.Receive(), "direct");
    EXPECT_EQ(U->SndIPAddr.RemoteNum, 0); // a direct send adds no peer
    testing::internal::CaptureStdout();
    EXPECT_EQ(U->Send("not-an-address", a.port, "x"), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PLCNet: Sendto error not-an-address Port " + std::to_string(a.port) + "\n");
}

TEST_F(UdpTest, PeerListStopsAtThirtyTwo) {
    testing::internal::CaptureStdout();
    // Thirty-seven distinct ports are offered and each call returns 1, yet only MAXSNDIPNUM are
    // kept. The last Add line therefore reads Total=31.
    for (int i = 0; i < MAXSNDIPNUM + 5; ++i)
        EXPECT_EQ(U->AddServiceIP("127.0.0.1", 40000 + i), 1);
    // Re-adding a listed peer must print nothing.
    U->AddServiceIP("127.0.0.1", 40000);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(U->SndIPAddr.RemoteNum, MAXSNDIPNUM);
    EXPECT_NE(out.find("Total=31 !"), std::string::npos);
    EXPECT_EQ(out.find("Total=32 !"), std::string::npos);
    // The first refused sender is named once; later ones and listed peers say nothing.
    const std::string full = "Peer table full (32): [127.0.0.1 40032] and later new senders get no reports "
                             "until restart !\n";
    EXPECT_NE(out.find(full), std::string::npos) << out;
    // find and rfind agree only when "Peer table full" appears exactly once.
    EXPECT_EQ(out.find("Peer table full"), out.rfind("Peer table full")) << out;
    // An over-long address text is cut to its field.
    UDP v;
    std::string longIp(300, '1');
    testing::internal::CaptureStdout();
    v.AddServiceIP(longIp.c_str(), 1);
    testing::internal::GetCapturedStdout();
    // A 300-character address text is stored cut to 99 characters.
    EXPECT_EQ(strlen(v.SndIPAddr.RemoteIPAddr[0]), 99u);
}

TEST(UdpBind, PortInUseLeavesTheEndpointDeafAndMute) {
    Peer holder; // keeps the port bound
    Peer other;
    UDP u;
    testing::internal::CaptureStderr();
    // A held port makes Network_Init return -2 and print "bind error" on stderr. After that, Recv
    // returns 0 and every send returns 0 with a Sendto error line.
    EXPECT_EQ(u.Network_Init(holder.port), -2);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("bind error", 0), 0u) << err;
    std::vector<char> data(BUFFER_SIZE + 1);
    EXPECT_EQ(u.Recv(data.data()), 0);
    // A send must not bind the socket to a port of the kernel's choice, where
    // it would hear whoever answers.
    testing::internal::CaptureStdout();
    EXPECT_EQ(u.Send("127.0.0.1", other.port, "hello"), 0);
    u.AddServiceIP("127.0.0.1", other.port);
    EXPECT_EQ(u.Send("status"), 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Sendto error 127.0.0.1 Port " + std::to_string(other.port)), std::string::npos)
        << out;
    pollfd p{other.fd, POLLIN, 0};
    // Within 200 ms no datagram reaches the other socket, whether sent directly or to the peer
    // list.
    EXPECT_EQ(poll(&p, 1, 200), 0) << "a datagram came from the endpoint without a port";
}

// The endpoint's lines share standard output with the tasks' lines: each
// waits for the console like every other line, so none cuts into another.
TEST(UdpConsole, EndpointLinesWaitForTheConsole) {
    // Init(9) prints "UDP Port=0", so the CORLAN_PORT value is used instead of Init's argument.
    setenv("CORLAN_PORT", "0", 1);
    UDP u;
    struct Case {
        std::function<void()> print;
        std::string line;
    };
    const Case cases[] = {
        {[&] { u.Init(9); }, "UDP Port=0\n"},
        {[&] { u.AddServiceIP("127.0.0.1", 40000); }, "Add [127.0.0.1 40000] to System ! Total=0 !\n"},
    };
    for (const auto& c : cases) {
        // Runs each printing call while the console is held and records whether its line appeared
        // before release.
        const auto seen = vz5test::PrintWhileConsoleHeld(c.print);
        EXPECT_EQ(seen.out, c.line);
        EXPECT_FALSE(seen.whileHeld) << c.line << "went past the console lock";
    }
    // Restores the environment and closes the socket that Init opened, so later tests are
    // unaffected.
    unsetenv("CORLAN_PORT");
    close(u.UDP_Sockfd);
}

} // namespace
