// The host's live view against a stand-in controller on loopback: it registers,
// takes reports, marks silence as overdue and offline, asks again by itself and
// comes back when reports resume; broken datagrams are counted, never fatal.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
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
    // Tests the host's Station against FakeController, a UDP socket on loopback that remembers the
    // sender of each datagram it receives and answers to it. StationTest sets short overdue,
    // offline and re-register times, starts a Station pointed at the fake controller, and keeps
    // the first datagram it gets as the registration. Tests then send CMD_HARD report frames built
    // by Report and poll Snapshot through Until until the expected state shows. Subclasses change
    // the options through Adjust, which SetUp calls before building the Station, to add channel
    // names and a record file or to record to /dev/full. The Names test reads a names file on its
    // own.
    FakeController() { Sock = vz5test::BoundLoopbackUdp(&Port); }
    ~FakeController() { close(Sock); }
    // The next datagram within ms, or "".
    std::string Receive(int ms) {
        // poll returns 0 on timeout and -1 on error; both give the empty string.
        pollfd p{Sock, POLLIN, 0};
        if (poll(&p, 1, ms) <= 0) return "";
        // 65536 bytes is more than any UDP payload, so a datagram is never cut short.
        char buf[65536];
        // recvfrom stores the sender in Host, which is where Send answers. SetUp's Receive of the
        // registration fills it before any test sends.
        socklen_t len = sizeof Host;
        ssize_t n = recvfrom(Sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&Host), &len);
        // n is -1 on error and 0 for an empty datagram; both give "".
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
    }
    void Send(const std::string& d) {
        sendto(Sock, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&Host), sizeof Host);
    }
    int Sock = -1;
    int Port = 0;
    sockaddr_in Host{};
};

// Builds a report from an IOS card in which only the slot and IOL8 vary and every other field is
// 0. The tests read IOL8 back as the first lamp's value, so Report(2, 5) shows lamps[0] = 5.
std::string Report(int slot, int in) {
    std::string body = "Type=Vekt_IOS;TypeID=131;SlotID=" + std::to_string(slot) +
                       ";IOL8=" + std::to_string(in) + ";IOM8=0;OL8=0;OM8=0;OH8=0;";
    return MakeFrame("CMD_HARD", body.c_str());
}

// Tries cond at least once, then every 10 ms. It returns true as soon as cond holds, and false
// only once the deadline has passed with cond still false.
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
    // Lets a subclass change the options after the defaults below are set and before the Station
    // is built from them.
    virtual void Adjust(StationOptions&) {}
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(corlanhost::ParseEndpoint("127.0.0.1:" + std::to_string(Ctl.Port), Ep, why)) << why;
        StationOptions o;
        // Short times keep the silence test inside its 3000 ms waits: overdue comes first, then
        // re-registration, then offline.
        o.overdue = 0.4;
        o.offline = 0.8;
        o.reregister = 0.5;
        // 0 lets the system choose the host's local port.
        o.localPort = 0;
        Adjust(o);
        St = std::make_unique<Station>(std::vector<Endpoint>{Ep}, o);
        std::string note;
        ASSERT_TRUE(St->Start(why, note)) << why;
        // Kept for the registration check. This receive is also what records the host's address
        // for later Sends.
        Registration = Ctl.Receive(2000);
    }
    // Reads the first and only controller afresh on each call, so Until sees new state.
    json Controller() { return St->Snapshot()["controllers"][0]; }

    // Declared before St, so St is destroyed first and the socket closes after it.
    FakeController Ctl;
    Endpoint Ep;
    std::unique_ptr<Station> St;
    std::string Registration;
};

TEST_F(StationTest, RegistersWithAHarmlessFrameAndShowsTheReports) {
    // A complete frame with a checksum, whose command the controller knows and ignores.
    EXPECT_EQ(Registration, MakeFrame("CMD_CTL", "CMD=NUL;"));
    // Registering brings nothing back, so the controller stays offline until a report arrives.
    EXPECT_FALSE(Controller()["online"].get<bool>());
    // Never heard: the likely causes, a full peer table among them.
    json silence = Controller()["silence"];
    ASSERT_TRUE(silence.is_object()) << silence;
    // rfind from position 0 tests that the text starts with the phrase.
    EXPECT_EQ(silence["text"].get<std::string>().rfind("never heard since ", 0), 0u) << silence;
    EXPECT_NE(silence["causes"].dump().find("peer table is full"), std::string::npos) << silence;
    EXPECT_NE(silence["causes"].dump().find("wrong address or port"), std::string::npos) << silence;

    Ctl.Send(Report(2, 5));
    ASSERT_TRUE(Until([&] { return Controller()["cards"].size() == 1; }, 2000));
    json c = Controller();
    EXPECT_TRUE(c["online"].get<bool>());
    EXPECT_EQ(c["cards"][0]["lamps"][0]["value"], 5);
    EXPECT_FALSE(c["cards"][0]["overdue"].get<bool>());
    // After one report the card is shown, but a cycle needs a second report, which the next lines
    // send.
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
    // Offline follows overdue, since the offline time, 0.8, is twice the overdue time.
    ASSERT_TRUE(Until([&] { return !Controller()["online"].get<bool>(); }, 3000));
    std::string table = corlanhost::RenderTable(St->Snapshot());
    EXPECT_NE(table.find("OFFLINE"), std::string::npos) << table;
    EXPECT_NE(table.find("OVERDUE"), std::string::npos) << table;
    EXPECT_NE(table.find("  silent since "), std::string::npos) << table;
    EXPECT_NE(table.find("; likely causes:\n    - the controller stopped or restarted"), std::string::npos)
        << table;
    // The time of the last report is kept while the controller is offline.
    EXPECT_TRUE(Controller()["heardAt"].is_number());
    // A restarted controller knows no peers: the host registers again unasked.
    EXPECT_EQ(Ctl.Receive(3000), MakeFrame("CMD_CTL", "CMD=NUL;"));
    Ctl.Send(Report(2, 3));
    ASSERT_TRUE(Until([&] { return Controller()["online"].get<bool>(); }, 2000));
    // A new report clears the silence entry to null and the card's overdue mark.
    EXPECT_TRUE(Controller()["silence"].is_null());
    EXPECT_FALSE(Controller()["cards"][0]["overdue"].get<bool>());
    EXPECT_EQ(Controller()["cards"][0]["lamps"][0]["value"], 3);
}

TEST_F(StationTest, BrokenDatagramsAreCountedAndShown) {
    std::string bad = Report(2, 9);
    // The checksum is taken to follow the last colon. Its first digit becomes 2 if it was 1 and 1
    // otherwise, so it always changes.
    bad.replace(bad.rfind(':') + 1, 1, bad[bad.rfind(':') + 1] == '1' ? "2" : "1"); // spoil the checksum
    const char* unknown = "Type=Vekt_LASER;TypeID=99;SlotID=7;";
    // Six broken datagrams: a bad checksum, bytes that are no frame, a frame cut at 30 bytes, an
    // unknown card type, a body with no SlotID, and 60,000 braces.
    for (const std::string& d :
         {bad, std::string("\x01\xff garbage"), Report(3, 1).substr(0, 30), MakeFrame("CMD_HARD", unknown),
          MakeFrame("CMD_HARD", "Type=Vekt_IOS;"), std::string(60000, '{')})
        Ctl.Send(d);
    // A good report is sent last. The wait below needs three cards, listed by slot: 2 with the
    // spoilt checksum, 4 from this report, and 7 of unknown type.
    Ctl.Send(Report(4, 2));
    ASSERT_TRUE(Until([&] { return Controller()["cards"].size() == 3; }, 2000)) << Controller().dump();
    json c = Controller();
    EXPECT_EQ(c["problems"]["bad checksum"], 1);
    EXPECT_EQ(c["problems"]["garbage"], 1);
    // GE allows more than one of the broken datagrams to be counted as truncated.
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
    // Every byte of the rendered table must be a newline or printable ASCII, whatever bytes the
    // datagrams carried.
    for (unsigned char ch : table)
        EXPECT_TRUE(ch == '\n' || (ch >= 0x20 && ch < 0x7f)) << "raw bytes reach the terminal: " << int(ch);
}

TEST_F(StationTest, AMotorWhoseCounterChangedIsMoving) {
    // Builds a stepper card report in which counter CNT0 is cnt0 and the other seven counters and
    // all OCNT fields are 0.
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
    // The first report sets the counter. A second report with 40 differs from 0, so motor 0 is
    // moving; repeating 40 shows no change, so it has stopped.
    Ctl.Send(stepper(0));
    ASSERT_TRUE(Until([&] { return Controller()["cards"].size() == 1; }, 2000));
    Ctl.Send(stepper(40));
    ASSERT_TRUE(Until([&] { return moving() == json(true); }, 2000));
    Ctl.Send(stepper(40));
    ASSERT_TRUE(Until([&] { return moving() == json(false); }, 2000));
    // Motor 1's counter stays 0 throughout, so it reads as not moving.
    EXPECT_EQ(Controller()["cards"][0]["motors"][1]["moving"], false);
}

// Names are expected only from [names] and [names <controller>] sections, with section names and
// keys in any case. Text after ';' and the spaces around a name are dropped, while '#' stays part
// of the name. The [board] and [slots] entries must be ignored.
TEST(Names, SectionsCommentsAndControllers) {
    char tmpl[] = "/tmp/corlan-names.XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::ofstream(dir + "/names.ini") << "; station 3\n[board]\n2.in0 = not a name\n"
                                         "[names]\n2.in0 = vehicle present   ; at the entry\n"
                                         "2.IN1=door#1 closed\n1.M0 = lift motor\n"
                                         "[Names 192.168.201.50]\n2.out5 = green light\n"
                                         "[names other]\n2.out5 = red light\n[slots]\n2.out6 = no name\n";
    corlanhost::Names names;
    std::string why;
    ASSERT_TRUE(names.Load(dir + "/names.ini", why)) << why;
    using M = std::map<std::string, std::string>;
    // The section for this address adds out5 to the common names; the [names other] section
    // matches neither controller.
    EXPECT_EQ(names.Card("192.168.201.50", 2),
              (M{{"in0", "vehicle present"}, {"in1", "door#1 closed"}, {"out5", "green light"}}));
    // A controller given as address:port gets only the common [names] entries here.
    EXPECT_EQ(names.Card("127.0.0.1:2017", 2), (M{{"in0", "vehicle present"}, {"in1", "door#1 closed"}}));
    EXPECT_EQ(names.Card("127.0.0.1:2017", 1), (M{{"m0", "lift motor"}}));
    // Slot 3 has no names, so its map is empty.
    EXPECT_TRUE(names.Card("127.0.0.1:2017", 3).empty());
    EXPECT_FALSE(names.Load(dir + "/missing.ini", why));
    EXPECT_NE(why.find("missing.ini"), std::string::npos) << why;
    (void)system(("rm -rf '" + dir + "'").c_str());
}

// A station that names channels and records every report.
class RecordingStationTest : public StationTest {
  protected:
    // One name is common to all controllers and one is under this controller's address:port, so
    // the card shows one of each.
    void Adjust(StationOptions& o) override {
        char tmpl[] = "/tmp/corlan-record.XXXXXX";
        Dir = mkdtemp(tmpl);
        std::ofstream(Dir + "/names.ini")
            << "[names]\n2.in0 = vehicle present\n[names 127.0.0.1:" + std::to_string(Ctl.Port) +
                   "]\n2.out1 = pump\n";
        std::string why;
        ASSERT_TRUE(o.names.Load(Dir + "/names.ini", why)) << why;
        o.record = Dir + "/record.jsonl";
    }
    // Stops the station before the folder is removed, so the record file is no longer being
    // written.
    void TearDown() override {
        St->Stop();
        (void)system(("rm -rf '" + Dir + "'").c_str());
    }
    std::string Dir;
};

TEST_F(RecordingStationTest, HistoryRecordAndNamesFollowTheReports) {
    const int inputs[] = {1, 0, 1};
    for (size_t k = 0; k < 3; ++k) {
        Ctl.Send(Report(2, inputs[k]));
        auto samples = [&] {
            // A missing card gives null, which counts as no samples.
            json t = St->Trend(0, 2, 0, 1e18, {});
            return t.is_null() ? 0 : t["t"].size();
        };
        // Each report must add its sample before the next is sent, so the three samples follow the
        // three input values in order.
        ASSERT_TRUE(Until([&] { return samples() == k + 1; }, 2000));
    }
    json t = St->Trend(0, 2, 0, 1e18, {"in0", "out1"});
    EXPECT_EQ(t["series"]["in0"], json({1, 0, 1}));
    EXPECT_EQ(t["series"]["out1"], json({0, 0, 0}));
    // There is no card in slot 3, so Trend gives null; there is no controller at index 1, so the
    // CSV is empty.
    EXPECT_TRUE(St->Trend(0, 3, 0, 1e18, {}).is_null());
    EXPECT_EQ(St->TrendCsv(1, 2, 0, 1e18, {}), "");
    // The header is time, unix_ms and the chosen channels, and the first data row begins with a
    // printed date.
    EXPECT_EQ(St->TrendCsv(0, 2, 0, 1e18, {"in0"}).substr(0, 19), "time,unix_ms,in0\n20");

    // One line per report, at the time the history has, with what it carried.
    std::ifstream in(Dir + "/record.jsonl");
    std::vector<json> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(json::parse(line));
    ASSERT_EQ(lines.size(), 3u);
    for (size_t k = 0; k < 3; ++k) {
        EXPECT_EQ(lines[k]["controller"], "127.0.0.1:" + std::to_string(Ctl.Port));
        EXPECT_EQ(lines[k]["slot"], 2);
        EXPECT_EQ(lines[k]["type"], "Vekt_IOS");
        EXPECT_EQ(lines[k]["checksumOk"], true);
        EXPECT_EQ(lines[k]["values"]["in0"], inputs[k]);
        EXPECT_EQ(lines[k]["values"].size(), 40u);
        // The record line's ms equals the history's time for the same sample, so both take one
        // timestamp.
        EXPECT_EQ(lines[k]["ms"].get<double>(), t["t"][k].get<double>());
        // Only the length of the time text is checked: date, time and milliseconds.
        EXPECT_EQ(lines[k]["time"].get<std::string>().size(), std::string("2026-01-01 10:00:00.000").size());
        std::string frame = Report(2, inputs[k]);
        // The recorded body is the frame from offset 10 up to, but not including, the last colon,
        // the part before the checksum.
        EXPECT_EQ(lines[k]["body"], frame.substr(10, frame.rfind(':') - 10));
    }

    // Names of all controllers and of this one.
    json c = Controller();
    // in0 comes from the common section and out1 from this controller's own section.
    EXPECT_EQ(c["cards"][0]["names"], json({{"in0", "vehicle present"}, {"out1", "pump"}}));
    std::string table = corlanhost::RenderTable(St->Snapshot());
    EXPECT_NE(table.find("names: in0 vehicle present; out1 pump\n"), std::string::npos) << table;
}

// A record file that cannot take the lines (a full disk): the controller's
// problems say so, and the reports are still shown.
class FullDiskStationTest : public StationTest {
  protected:
    void Adjust(StationOptions& o) override { o.record = "/dev/full"; }
    void TearDown() override { St->Stop(); }
};

TEST_F(FullDiskStationTest, AFailedRecordWriteIsAProblem) {
    Ctl.Send(Report(2, 5));
    ASSERT_TRUE(Until([&] { return Controller()["cards"].size() == 1; }, 2000));
    json c = Controller();
    // The first failed write is counted as one record problem.
    EXPECT_EQ(c["problems"]["record"], 1) << c["problems"];
    EXPECT_NE(c["recent"].dump().find("record: the record file cannot be written: "), std::string::npos)
        << c["recent"];
    Ctl.Send(Report(2, 6));
    // The card still takes the second report even though recording fails.
    ASSERT_TRUE(Until([&] { return Controller()["cards"][0]["lamps"][0]["value"] == 6; }, 2000));
    EXPECT_EQ(Controller()["problems"]["record"], 1) << "said once, not for every report";
}

} // namespace
