// Two station programs of the dissector test, talking through the library's
// data channel on loopback:
//   wireshark_netpeer recv <port> <blocks>   opens channel 0, prints "ready", then
//                                            one line per datagram ReadNetData takes
//   wireshark_netpeer send <port> <peer> <plain port>
//                                            sends a standard packet of every kind
//                                            in a framed block and a framed block of
//                                            plain bytes from <port>, and a packet
//                                            as a plain block from <plain port>
// The sender prints what it sent, one JSON object a line, for the test to hold
// the dissector's fields against.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "dorlix.h"

namespace {

struct Record {
    int id;
    std::string text; // GB2312 bytes
    int judge;
    int form;
};

struct Curve {
    int id;
    std::string name; // empty: written by identifier
    std::vector<std::string> points;
};

std::string Hex(const std::string& s) {
    std::string out;
    char b[3];
    for (unsigned char c : s) {
        snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}

std::vector<unsigned char> NewPacket(int kind, size_t size) {
    std::vector<unsigned char> pack(size, 0);
    unsigned char head[21] = {};
    head[2] = head[3] = head[4] = 1;
    head[14] = static_cast<unsigned char>(kind);
    WriteStdHead(pack.data(), head);
    return pack;
}

int Length(const std::vector<unsigned char>& pack) {
    return static_cast<int>(pack[8] | pack[9] << 8 | pack[10] << 16 | pack[11] << 24);
}

class Sender {
  public:
    Sender(int peer) : Peer(peer) {}

    // Sends the packet in a framed block and prints the line that describes it.
    bool Send(int kind, int count, const std::vector<unsigned char>& pack, const std::string& records) {
        int len = Length(pack);
        int sent = SendNetData(0, "127.0.0.1", Peer, pack.data(), len);
        printf("{\"kind\":%d,\"count\":%d,\"payload\":%d,\"sent\":%d,\"records\":[%s]}\n", kind, count, len,
               sent, records.c_str());
        return sent == len + 32;
    }

  private:
    int Peer;
};

std::string ResultJson(const Record& r) {
    char b[160];
    snprintf(b, sizeof b, "{\"id\":%d,\"text\":\"%s\",\"judge\":%d,\"form\":%d}", r.id, Hex(r.text).c_str(),
             r.judge, r.form);
    return b;
}

bool SendResults(Sender& s, int kind, const std::vector<Record>& records) {
    auto pack = NewPacket(kind, 150000);
    std::string json;
    for (const Record& r : records) {
        if (WriteStdHead_Result(pack.data(), r.id, r.text.c_str(), static_cast<unsigned char>(r.judge),
                                r.form) != 2)
            return false;
        json += (json.empty() ? "" : ",") + ResultJson(r);
    }
    return s.Send(kind, static_cast<int>(records.size()), pack, json);
}

bool SendCurves(Sender& s, const std::vector<Curve>& curves) {
    auto pack = NewPacket(4, 260000);
    std::string json;
    for (const Curve& c : curves) {
        std::vector<unsigned char> data(9964, 0); // Dev_Prodata_Write: count, 498 texts of 20 bytes
        int n = static_cast<int>(c.points.size());
        memcpy(data.data(), &n, 4);
        std::string pts;
        for (size_t k = 0; k < c.points.size(); ++k) {
            snprintf(reinterpret_cast<char*>(data.data()) + 4 + 20 * k, 20, "%s", c.points[k].c_str());
            pts += (k ? ",\"" : "\"") + c.points[k] + "\"";
        }
        int r = c.name.empty() ? WriteStdHead_ProDat(pack.data(), c.id, data.data())
                               : WriteStdHead_ProDatEx(pack.data(), c.name.c_str(), data.data());
        if (r != 2) return false;
        json += (json.empty() ? "" : ",") + std::string("{\"id\":") +
                std::to_string(c.name.empty() ? c.id : 0) + ",\"name\":\"" + c.name + "\",\"points\":[" +
                pts + "]}";
    }
    return s.Send(4, static_cast<int>(curves.size()), pack, json);
}

int Send(int port, int peer, int plainPort) {
    if (OpenNet(0, "127.0.0.1", port, 0) != 1) return 3;
    HostIPList host = {};
    GetHostIP(&host);
    // The library writes the first address of the host into every block.
    printf("{\"sender_ip\":\"%s\",\"sender_port\":%d}\n", host.count > 0 ? host.addr[0] : "", port);
    Sender s(peer);
    const std::string pass = "\xba\xcf\xb8\xf1"; // "合格" in GB2312
    bool ok = SendResults(s, 1, {{7100, "12.5", 1, 1}, {1234, pass, 0, 1}, {9999, "OK", 2, 1}}) &&
              SendResults(s, 2, {{8001, "brake force left 4.2 kN", 1, 2}, {9500, pass + " 99", 0, 2}}) &&
              SendResults(s, 3, {{7200, "short", 1, 1}, {7300, "long form text", 2, 2}}) &&
              SendCurves(s, {{12, "", {"0,1", "10,3", "20,2"}}, {0, "SPEED", {"0,0.5", "1,0.75"}}});

    auto info = NewPacket(40, 150000);
    const std::string station = "\xbc\xec\xb2\xe2\xd5\xbe"; // "检测站"
    ok = ok && WriteStdHead_Info(info.data(), 1, "Lane 7") == 2 &&
         WriteStdHead_Info(info.data(), 2, station.c_str()) == 2 &&
         s.Send(40, 2, info,
                "{\"id\":1,\"text\":\"" + Hex("Lane 7") + "\"},{\"id\":2,\"text\":\"" + Hex(station) + "\"}");

    auto stds = NewPacket(80, 150000);
    ok = ok && WriteStdHead_Std(stds.data(), 5, 1.5f, 2.25f) == 2 &&
         WriteStdHead_Std(stds.data(), 6, -0.5f, 100.0f) == 2 &&
         s.Send(80, 2, stds,
                "{\"id\":5,\"first\":1.5,\"second\":2.25},{\"id\":6,\"first\":-0.5,\"second\":100}");

    auto items = NewPacket(99, 20000);
    ok = ok && WriteStdHead_Item(items.data(), 200) == 2 && WriteStdHead_Item(items.data(), 350) == 2 &&
         WriteStdHead_Item(items.data(), 499) == 2 &&
         s.Send(99, 3, items, "{\"id\":200},{\"id\":350},{\"id\":499}");

    auto itemsNew = NewPacket(100, 20000);
    ok = ok && WriteStdHead_Item_New(itemsNew.data(), 201, 3, 1) == 2 &&
         WriteStdHead_Item_New(itemsNew.data(), 202, -1, 0) == 2 &&
         s.Send(100, 2, itemsNew,
                "{\"id\":201,\"check\":3,\"judge\":1},{\"id\":202,\"check\":-1,\"judge\":0}");

    // Bytes that are no packet, framed, and a packet sent plain from a channel of its own.
    const std::string text = "hello station";
    int sent = SendNetData(0, "127.0.0.1", peer, text.data(), static_cast<int>(text.size()));
    printf("{\"kind\":0,\"payload\":%d,\"sent\":%d,\"data\":\"%s\"}\n", static_cast<int>(text.size()), sent,
           Hex(text).c_str());
    ok = ok && sent == static_cast<int>(text.size()) + 32;
    if (OpenNet(1, "127.0.0.1", plainPort, 0) != 1) return 3;
    sent = SendNetDataDir(1, "127.0.0.1", peer, items.data(), Length(items));
    printf("{\"kind\":99,\"plain\":true,\"payload\":%d,\"sent\":%d}\n", Length(items), sent);
    ok = ok && sent == Length(items);
    CloseNet(1);
    CloseNet(0);
    return ok ? 0 : 1;
}

int Receive(int port, int blocks) {
    if (OpenNet(0, "127.0.0.1", port, 0) != 1) return 3;
    printf("ready\n");
    fflush(stdout);
    std::vector<char> buf(300000);
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int got = 0;
    while (got < blocks && std::chrono::steady_clock::now() < end) {
        int n = ReadNetData(0, buf.data(), static_cast<int>(buf.size()));
        if (n > 0) {
            printf("received %d\n", n);
            fflush(stdout);
            ++got;
        } else if (n < 0) {
            printf("error %d\n", n);
            break;
        }
    }
    CloseNet(0);
    return got == blocks ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "recv" && argc == 4) return Receive(atoi(argv[2]), atoi(argv[3]));
    if (mode == "send" && argc == 5) return Send(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]));
    fprintf(stderr, "usage: wireshark_netpeer recv <port> <blocks> | send <port> <peer port> <plain port>\n");
    return 2;
}
