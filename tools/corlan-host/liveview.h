// The live view of the controllers the host follows: one UDP socket that
// registers with every controller, takes their reports and keeps the latest
// card views with their age, each card's recent history, and what arrived broken.
#pragma once
#include <netinet/in.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "names.h"
#include "record.h"
#include "trend.h"

namespace corlanhost {

// Local ports the tool sends from unless told otherwise. A controller keeps
// every sender (address and port) as a peer until it restarts, with room for
// 32: a fixed port holds one place however often the tool runs.
constexpr int kSendPort = 2019;  // corlan-host send
constexpr int kViewPort = 2020;  // corlan-host watch and serve
constexpr int kDefaultPort = -1; // StationOptions::localPort: the mode's fixed port

struct Endpoint {
    std::string name; // as given, e.g. "192.168.201.50" or "127.0.0.1:2017"
    sockaddr_in addr{};
};

// "host[:port]", port 2017 when not given; false with a reason when it cannot be resolved.
bool ParseEndpoint(const std::string& text, Endpoint& ep, std::string& why);

// A UDP socket on every local address. localPort 0 takes any free port;
// kDefaultPort takes preferred, or any free port when preferred is in use, and
// then says so in note. -1 with the reason in why when no socket can be had.
int OpenLocal(int localPort, int preferred, std::string& why, std::string& note);

// One frame to one controller from a socket of its own (see OpenLocal).
bool SendFrame(const Endpoint& to, const std::string& frame, int localPort, std::string& why,
               std::string& note);

struct StationOptions {
    int localPort = kDefaultPort;
    double overdue = 10.0;   // seconds without a report before a card is marked
    double offline = 20.0;   // seconds without any datagram before a controller is offline
    double reregister = 5.0; // seconds of silence before the registration is sent again
    double keep = 900.0;     // seconds of history kept per card
    std::string record;      // file that gets every report, "" for none
    Names names;
};

class Station {
  public:
    Station(std::vector<Endpoint> controllers, StationOptions options);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Opens the socket (and the record file), registers with every controller
    // and starts receiving. note: a remark for the user, such as a port fallback.
    bool Start(std::string& why, std::string& note);
    void Stop();

    // The whole view:
    // {controllers: [{index, name, online, heard, heardAt, silence, problems: {...},
    //                 recent: [text], cards: [card view + age, at, period, overdue,
    //                 checksumOk, names]}]}
    // heardAt and at are milliseconds since the epoch; silence is null while
    // online, else {text, causes: [text]}.
    nlohmann::json Snapshot();
    // The history of one card (CardTrend::Range); null when there is none.
    nlohmann::json Trend(size_t ctl, long long slot, double from, double to,
                         const std::vector<std::string>& only);
    // The same as CSV; empty when there is none.
    std::string TrendCsv(size_t ctl, long long slot, double from, double to,
                         const std::vector<std::string>& only);
    // Counts every change of the view; WaitChange returns once it passes seen
    // (true) or after ms (false).
    unsigned long Version();
    bool WaitChange(unsigned long seen, int ms);
    // True when every controller has sent a report of a card twice since the
    // start, so that each card it has has reported at least once.
    bool CycleSeen();

    // Sends one frame to controller i from the registered socket.
    bool Send(size_t i, const std::string& frame);
    size_t Count() const { return Controllers.size(); }

    // Takes one datagram as if it came from controller i (the receive thread's
    // own path; tests feed it directly).
    void Take(size_t i, const std::string& data);

  private:
    using Clock = std::chrono::steady_clock;
    struct Card {
        nlohmann::json view;
        Clock::time_point seen;
        double at = 0;     // ms since the epoch of the latest report
        double period = 0; // seconds between its last two reports
        bool checksumOk = true;
    };
    struct Controller {
        Endpoint ep;
        std::map<long long, Card> cards; // by slot
        std::map<long long, CardTrend> trends;
        Clock::time_point heard{};
        Clock::time_point registered{};
        double heardAt = 0; // ms since the epoch
        bool everHeard = false;
        bool cycle = false;
        std::map<std::string, unsigned long> problems;
        std::vector<std::string> recent;
    };
    void Run();
    void Problem(Controller& c, const std::string& kind, const std::string& text);
    void Register(Controller& c);
    nlohmann::json Silence(const Controller& c, double heard) const;

    std::vector<Controller> Controllers;
    StationOptions Options;
    Recorder Record;
    double StartedAt = 0; // ms since the epoch
    int Sock = -1;
    std::thread Receiver;
    bool Stopping = false;
    std::mutex Lock;
    std::condition_variable Changed;
    unsigned long Ver = 0;
};

// Milliseconds since the epoch, now.
double NowMs();

} // namespace corlanhost
