// The live view of the controllers the host follows: one UDP socket that
// registers with every controller, takes their reports and keeps the latest
// card views, with their age, and what arrived broken.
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

namespace corlanhost {

struct Endpoint {
    std::string name; // as given, e.g. "192.168.201.50" or "127.0.0.1:2017"
    sockaddr_in addr{};
};

// "host[:port]", port 2017 when not given; false with a reason when it cannot be resolved.
bool ParseEndpoint(const std::string& text, Endpoint& ep, std::string& why);

// One frame to one controller from a socket of its own (bound to localPort, 0 any).
bool SendFrame(const Endpoint& to, const std::string& frame, int localPort, std::string& why);

struct StationOptions {
    int localPort = 0;       // 0: any free port
    double overdue = 10.0;   // seconds without a report before a card is marked
    double offline = 20.0;   // seconds without any datagram before a controller is offline
    double reregister = 5.0; // seconds of silence before the registration is sent again
};

class Station {
  public:
    Station(std::vector<Endpoint> controllers, StationOptions options);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // Opens the socket, registers with every controller and starts receiving.
    bool Start(std::string& why);
    void Stop();

    // The whole view:
    // {controllers: [{index, name, online, heard, problems: {...}, recent: [text],
    //                 cards: [card view + age, period, overdue, checksumOk]}]}
    nlohmann::json Snapshot();
    // Counts every change of the view; WaitChange returns once it passes seen
    // (true) or after ms (false).
    unsigned long Version();
    bool WaitChange(unsigned long seen, int ms);
    // True when every controller has sent a report of a card twice since the
    // start, so that each card it has has reported at least once.
    bool CycleSeen();

    // Sends one frame to controller index i from the registered socket.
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
        double period = 0; // seconds between its last two reports
        bool checksumOk = true;
    };
    struct Controller {
        Endpoint ep;
        std::map<long long, Card> cards; // by slot
        Clock::time_point heard{};
        Clock::time_point registered{};
        bool everHeard = false;
        bool cycle = false;
        std::map<std::string, unsigned long> problems;
        std::vector<std::string> recent;
    };
    void Run();
    void Problem(Controller& c, const std::string& kind, const std::string& text);
    void Register(Controller& c);

    std::vector<Controller> Controllers;
    StationOptions Options;
    int Sock = -1;
    std::thread Receiver;
    bool Stopping = false;
    std::mutex Lock;
    std::condition_variable Changed;
    unsigned long Ver = 0;
};

} // namespace corlanhost
