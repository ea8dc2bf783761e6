// The host's live view against a stand-in controller on loopback: it registers,
// takes reports, marks silence as overdue and offline, asks again by itself and
// comes back when reports resume; broken datagrams are counted, never fatal.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <string>
#include <thread>

#include "frame.h"
#include "loopback.h"
#include "liveview.h"
#include "table.h"

using corlanhost::Endpoint;
using corlanhost::Station;
using corlanhost::StationOptions;
using nlohmann::json;

namespace {

// A socket in the place of a controller: it sees what the host sends and answers
// to the address the host sent from.
class FakeController {
  public:
    FakeController() { Sock = vz5test::BoundLoopbackUdp(&Port); }
    ~FakeController() { close(Sock); }
    // The next datagram within ms, or "".
    std::string Receive(int ms) {
        pollfd p{Sock, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return "";
        char buf[65536];
        socklen_t len = sizeof Host;
        ssize_t n = recvfrom(Sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&Host), &len);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
    }
    void Send(const std::string& d) {
        sendto(Sock, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&Host), sizeof Host);
    }
    int Sock = -1;
    int Port = 0;
    sockaddr_in Host{};
};

std::string Report(int slot, int in) {
    std::string body = "Type=Vekt_IOS;TypeID=131;SlotID=" + std::to_string(slot) +
                       ";IOL8=" + std::to_string(in) + ";IOM8=0;OL8=0;OM8=0;OH8=0;";
    return MakeFrame("CMD_HARD", body.c_str());
}

bool Until(const std::function<bool()>& cond, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class StationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(corlanhost::ParseEndpoint("127.0.0.1:" + std::to_string(Ctl.Port), Ep, why)) << why;
        StationOptions o;
        o.overdue = 0.4;
        o.offline = 0.8;
        o.reregister = 0.5;
        St = std::make_unique<Station>(std::vector<Endpoint>{Ep}, o);
        ASSERT_TRUE(St->Start(why)) << why;
        Registration = Ctl.Receive(2000);
    }
    json Controller() { return St->Snapshot()["controllers"][0]; }

    FakeController Ctl;
    Endpoint Ep;
    std::unique_ptr<Station> St;
    std::string Registration;
};

TEST_F(StationTest, RegistersWithAHarmlessFrameAndShowsTheReports) {
    // A complete frame with a checksum, whose command the controller knows and ignores.
    EXPECT_EQ(Registration, MakeFrame("CMD_CTL", "CMD=NUL;"));
    EXPECT_FALSE(Controller()["online"].get<bool>());

    Ctl.Send(Report(2, 5));
    ASSERT_TRUE(Until([&] { return Controller()["cards"].size() == 1; }, 2000));
    json c = Controller();
    EXPECT_TRUE(c["online"].get<bool>());
    EXPECT_EQ(c["cards"][0]["lamps"][0]["value"], 5);
    EXPECT_FALSE(c["cards"][0]["overdue"].get<bool>());
    EXPECT_FALSE(St->CycleSeen()) << "one report of one card is no cycle yet";
    Ctl.Send(Report(2, 6));
    EXPECT_TRUE(Until([&] { return St->CycleSeen(); }, 2000));
    EXPECT_EQ(Controller()["cards"][0]["lamps"][0]["value"], 6) << "the latest report counts";
}

TEST_F(StationTest, SilenceIsMarkedAndTheControllerComesBackByItself) {
    Ctl.Send(Report(2, 1));
    ASSERT_TRUE(Until([&] { return Controller()["online"].get<bool>(); }, 2000));
    // Silent: the card goes overdue, then the controller offline.
    ASSERT_TRUE(Until([&] { return Controller()["cards"][0]["overdue"].get<bool>(); }, 3000));
    ASSERT_TRUE(Until([&] { return !Controller()["online"].get<bool>(); }, 3000));
    std::string table = corlanhost::RenderTable(St->Snapshot());
    EXPECT_NE(table.find("OFFLINE"), std::string::npos) << table;
    EXPECT_NE(table.find("OVERDUE"), std::string::npos) << table;
    // A restarted controller knows no peers: the host registers again unasked.
    EXPECT_EQ(Ctl.Receive(3000), MakeFrame("CMD_CTL", "CMD=NUL;"));
    Ctl.Send(Report(2, 3));
    ASSERT_TRUE(Until([&] { return Controller()["online"].get<bool>(); }, 2000));
    EXPECT_FALSE(Controller()["cards"][0]["overdue"].get<bool>());
    EXPECT_EQ(Controller()["cards"][0]["lamps"][0]["value"], 3);
}

TEST_F(StationTest, BrokenDatagramsAreCountedAndShown) {
    std::string bad = Report(2, 9);
    bad.replace(bad.rfind(':') + 1, 1, bad[bad.rfind(':') + 1] == '1' ? "2" : "1"); // spoil the checksum
    const char* unknown = "Type=Vekt_LASER;TypeID=99;SlotID=7;";
    for (const std::string& d :
         {bad, std::string("\x01\xff garbage"), Report(3, 1).substr(0, 30), MakeFrame("CMD_HARD", unknown),
          MakeFrame("CMD_HARD", "Type=Vekt_IOS;"), std::string(60000, '{')})
        Ctl.Send(d);
    Ctl.Send(Report(4, 2));
    ASSERT_TRUE(Until([&] { return Controller()["cards"].size() == 3; }, 2000)) << Controller().dump();
    json c = Controller();
    EXPECT_EQ(c["problems"]["bad checksum"], 1);
    EXPECT_EQ(c["problems"]["garbage"], 1);
    EXPECT_GE(c["problems"]["truncated"].get<int>(), 1);
    EXPECT_EQ(c["problems"]["unknown type"], 1);
    EXPECT_EQ(c["problems"]["no slot"], 1);
    // The card with the spoilt checksum is shown, and marked.
    EXPECT_FALSE(c["cards"][0]["checksumOk"].get<bool>());
    EXPECT_TRUE(c["cards"][1]["checksumOk"].get<bool>());
    EXPECT_EQ(c["cards"][2]["type"], "Vekt_LASER");
    std::string table = corlanhost::RenderTable(St->Snapshot());
    EXPECT_NE(table.find("BAD-CHECKSUM"), std::string::npos) << table;
    EXPECT_NE(table.find("unknown card type Vekt_LASER"), std::string::npos) << table;
    for (unsigned char ch : table)
        EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << "raw bytes reach the terminal: " << int(ch);
}

TEST_F(StationTest, AMotorWhoseCounterChangedIsMoving) {
    auto stepper = [](long cnt0) {
        std::string body = "Type=Vekt_STMTR;TypeID=129;SlotID=1;IOL8=0;IOM8=0;";
        for (int k = 0; k < 8; ++k)
            body += "CNT" + std::to_string(k) + "=" + std::to_string(k ? 0 : cnt0) + ";";
        for (int k = 0; k < 8; ++k)
            body += "OCNT" + std::to_string(k) + "=0;";
        return MakeFrame("CMD_HARD", body.c_str());
    };
    auto moving = [&] {
        json c = Controller();
        return c["cards"].empty() ? json() : c["cards"][0]["motors"][0].value("moving", json());
    };
    Ctl.Send(stepper(0));
    ASSERT_TRUE(Until([&] { return Controller()["cards"].size() == 1; }, 2000));
    Ctl.Send(stepper(40));
    ASSERT_TRUE(Until([&] { return moving() == json(true); }, 2000));
    Ctl.Send(stepper(40));
    ASSERT_TRUE(Until([&] { return moving() == json(false); }, 2000));
    EXPECT_EQ(Controller()["cards"][0]["motors"][1]["moving"], false);
}

} // namespace
