/*
 * Resolves controller addresses, opens UDP sockets on fixed local ports with a fallback, and runs
 * the Station that follows the controllers. Start opens one socket, registers with each controller
 * through it, and starts a receive thread. That thread re-registers silent controllers, polls the
 * socket, matches each datagram's source address and port to a controller, and passes the datagram
 * to Take. Take splits it into frames, counts broken ones as problems, and decodes report frames
 * into card views and trend history under Lock, then bumps Ver and wakes waiters. Snapshot, Trend,
 * TrendCsv, Version, WaitChange and CycleSeen read that state under the same lock.
 */
#include "liveview.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "command.h"
#include "report.h"

namespace corlanhost {

using nlohmann::json;

bool ParseEndpoint(const std::string& text, Endpoint& ep, std::string& why) {
    std::string host = text;
    int port = 2017;
    size_t colon = text.rfind(':');
    if (colon != std::string::npos) {
        host = text.substr(0, colon);
        std::string p = text.substr(colon + 1);
        if (p.empty() || p.size() > 5 || p.find_first_not_of("0123456789") != std::string::npos ||
            std::stoi(p) < 1 || std::stoi(p) > 65535) {
            why = "bad port in '" + text + "'";
            return false;
        }
        port = std::stoi(p);
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    // Only IPv4 is requested and only the first result is used. An empty host, as in ":2017",
    // fails here.
    if (host.empty() || getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) {
        why = "cannot resolve '" + host + "'";
        return false;
    }
    ep.name = text;
    // The address is copied out before freeaddrinfo releases it. Its port is set to the parsed
    // one, since no service was given to getaddrinfo.
    ep.addr = *reinterpret_cast<sockaddr_in*>(found->ai_addr);
    ep.addr.sin_port = htons(static_cast<uint16_t>(port));
    freeaddrinfo(found);
    return true;
}

// Wall-clock milliseconds for display and records; ages and intervals elsewhere use steady_clock
// instead.
double NowMs() {
    using namespace std::chrono;
    return static_cast<double>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

// A UDP socket bound to port on every address, or -1 with errno set.
static int Bind(int port) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return -1;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
        // close may overwrite errno, so the bind error is saved and restored for the caller's
        // message.
        int e = errno;
        close(s);
        errno = e;
        return -1;
    }
    return s;
}

// Only kDefaultPort falls back, and only on EADDRINUSE: an explicit port that is taken fails
// outright. For example, with 2020 busy, watch binds port 0, reads the port the kernel chose
// through getsockname, and names it in note.
int OpenLocal(int localPort, int preferred, std::string& why, std::string& note) {
    int port = localPort == kDefaultPort ? preferred : localPort;
    int s = Bind(port);
    if (s < 0 && localPort == kDefaultPort && errno == EADDRINUSE) {
        s = Bind(0);
        if (s >= 0) {
            sockaddr_in got{};
            socklen_t len = sizeof got;
            getsockname(s, reinterpret_cast<sockaddr*>(&got), &len);
            note = "local port " + std::to_string(port) + " is in use (another corlan-host?); sending from " +
                   std::to_string(ntohs(got.sin_port)) +
                   ", which takes one more of each controller's 32 peer places (--local-port chooses)";
        }
    }
    // errno here comes from the last Bind attempt, so the message names the preferred port even
    // when the fallback also failed.
    if (s < 0) why = "bind to local port " + std::to_string(port) + ": " + strerror(errno);
    return s;
}

bool SendFrame(const Endpoint& to, const std::string& frame, int localPort, std::string& why,
               std::string& note) {
    // The socket lives for this one sendto only; a send that writes fewer bytes than the frame
    // counts as failure.
    int s = OpenLocal(localPort, kSendPort, why, note);
    if (s < 0) return false;
    bool ok = sendto(s, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&to.addr),
                     sizeof to.addr) == static_cast<ssize_t>(frame.size());
    if (!ok) why = "sending to " + to.name + ": " + strerror(errno);
    close(s);
    return ok;
}

// Controllers keep the given order, and that position is the index used by Send, Trend and
// Snapshot.
Station::Station(std::vector<Endpoint> controllers, StationOptions options) : Options(options) {
    for (Endpoint& ep : controllers) {
        Controller c;
        c.ep = ep;
        Controllers.push_back(c);
    }
}

// Stop also handles a station that never started: there is no thread to join and Sock is -1.
Station::~Station() {
    Stop();
}

bool Station::Start(std::string& why, std::string& note) {
    // The record file opens first, so a bad path fails before any socket or thread exists.
    if (!Options.record.empty() && !Record.Open(Options.record, why)) return false;
    StartedAt = NowMs();
    // Reports come from the controllers' own addresses: listen on every address.
    Sock = OpenLocal(Options.localPort, kViewPort, why, note);
    if (Sock < 0) return false;
    {
        // Each controller gets one NUL frame before the thread starts, stamping registered so that
        // Run waits reregister seconds before asking again.
        std::lock_guard<std::mutex> g(Lock);
        for (Controller& c : Controllers)
            Register(c);
    }
    Receiver = std::thread([this] { Run(); });
    return true;
}

// Stopping is set under Lock and waiters are woken, so WaitChange returns and Run exits at its
// next check, within the 200 ms poll. The socket is closed only after the thread has joined.
void Station::Stop() {
    {
        std::lock_guard<std::mutex> g(Lock);
        Stopping = true;
    }
    Changed.notify_all();
    if (Receiver.joinable()) Receiver.join();
    if (Sock >= 0) close(Sock);
    Sock = -1;
}

void Station::Register(Controller& c) {
    std::string frame = RegisterFrame();
    // The send result is ignored: a lost registration is retried by Run while the controller stays
    // silent.
    sendto(Sock, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&c.ep.addr),
           sizeof c.ep.addr);
    c.registered = Clock::now();
}

bool Station::Send(size_t i, const std::string& frame) {
    // Sends from the same socket and port that registered, rather than opening a new one as
    // SendFrame does.
    if (i >= Controllers.size() || Sock < 0) return false;
    const sockaddr_in& to = Controllers[i].ep.addr;
    return sendto(Sock, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(frame.size());
}

void Station::Run() {
    // 64 KiB holds any UDP datagram, so recvfrom does not cut one short.
    std::string buf(65536, '\0');
    for (;;) {
        {
            std::lock_guard<std::mutex> g(Lock);
            if (Stopping) return;
            // A controller that restarted has forgotten us: ask again while it is silent.
            auto now = Clock::now();
            for (Controller& c : Controllers) {
                // Silence counts from the later of the last datagram and the last registration.
                // With reregister 5, a silent controller gets a NUL frame about every 5 s, checked
                // at least once per 200 ms poll.
                auto last = std::max(c.heard, c.registered);
                if (std::chrono::duration<double>(now - last).count() > Options.reregister) Register(c);
            }
        }
        pollfd p{Sock, POLLIN, 0};
        // A timeout or error loops back, so Stopping and re-registration are checked again.
        if (poll(&p, 1, 200) <= 0) continue;
        sockaddr_in from{};
        socklen_t len = sizeof from;
        ssize_t n = recvfrom(Sock, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr*>(&from), &len);
        if (n < 0) continue;
        // Datagrams whose address and port match no listed controller are dropped, including ones
        // from a listed address sending from another port.
        for (size_t i = 0; i < Controllers.size(); ++i) {
            const sockaddr_in& a = Controllers[i].ep.addr;
            if (a.sin_addr.s_addr == from.sin_addr.s_addr && a.sin_port == from.sin_port) {
                Take(i, std::string(buf.data(), static_cast<size_t>(n)));
                break;
            }
        }
    }
}

// Counts per kind are kept for the station's life. recent holds the newest 8 lines, each text cut
// to 120 characters.
void Station::Problem(Controller& c, const std::string& kind, const std::string& text) {
    ++c.problems[kind];
    c.recent.push_back(Printable(kind + ": " + text.substr(0, 120)));
    if (c.recent.size() > 8) c.recent.erase(c.recent.begin());
}

void Station::Take(size_t i, const std::string& data) {
    if (i >= Controllers.size()) return;
    // The datagram is split before Lock is taken, keeping parsing outside the locked section.
    std::vector<Frame> frames = SplitDatagram(data);
    std::lock_guard<std::mutex> g(Lock);
    Controller& c = Controllers[i];
    auto now = Clock::now();
    double at = NowMs();
    // Any datagram, even garbage, counts as hearing from the controller for online status and
    // re-registration.
    c.heard = now;
    c.heardAt = at;
    c.everHeard = true;
    for (const Frame& f : frames) {
        switch (f.kind) {
        case Frame::Garbage:
            Problem(c, "garbage", f.text);
            continue;
        case Frame::Truncated:
            Problem(c, "truncated", f.text);
            continue;
        case Frame::Malformed:
            Problem(c, "malformed", f.text);
            continue;
        // A bad checksum is counted as a problem, but the frame still goes on to decoding, and its
        // card gets checksumOk false.
        case Frame::BadChecksum:
            Problem(c, "bad checksum", f.text);
            break;
        case Frame::Ok:
            break;
        }
        // Only CMD_HARD frames are reports; any other type is counted and skipped.
        if (f.type != "CMD_HARD") {
            Problem(c, "other frame", f.text);
            continue;
        }
        json view = DecodeReport(f.body);
        // A report of unknown type is still kept when it carries a slot.
        if (!view["known"].get<bool>()) Problem(c, "unknown type", f.body);
        if (!view["slot"].is_number()) {
            Problem(c, "no slot", f.body);
            continue;
        }
        long long slot = view["slot"].get<long long>();
        auto old = c.cards.find(slot);
        Card card;
        card.view = view;
        card.seen = now;
        card.at = at;
        card.checksumOk = f.kind == Frame::Ok;
        std::vector<SeriesValue> series = CardSeries(view);
        // try_emplace builds the slot's trend, sized by Options.keep, only the first time that
        // slot appears.
        auto trend = c.trends.try_emplace(slot, Options.keep).first;
        trend->second.Add(at, series);
        std::string why;
        // A record write failure becomes a problem line and does not stop the view from updating.
        if (!Record.Write(at, c.ep.name, view, card.checksumOk, series, f.body, why)) Problem(c, "record", why);
        // On a slot's second or later report, period is the seconds between its two arrivals, and
        // cycle marks the controller for CycleSeen.
        if (old != c.cards.end()) {
            card.period = std::chrono::duration<double>(now - old->second.seen).count();
            c.cycle = true;
            // A counter that changed between two reports belongs to a moving axis.
            const json& before = old->second.view;
            // Only when both views have motors arrays of equal length. For example, cnt 120 then
            // 135 sets moving true for that motor, and an unchanged cnt sets it false.
            if (card.view.contains("motors") && before.contains("motors") &&
                before["motors"].size() == card.view["motors"].size()) {
                json& motors = card.view["motors"];
                for (size_t k = 0; k < motors.size(); ++k)
                    motors[k]["moving"] = motors[k]["cnt"] != before["motors"][k]["cnt"];
            }
        }
        // Replacing the entry keeps only the latest view for each slot.
        c.cards[slot] = card;
    }
    // Ver rises once per datagram, even when no frame in it was valid.
    ++Ver;
    Changed.notify_all();
}

json Station::Snapshot() {
    std::lock_guard<std::mutex> g(Lock);
    auto now = Clock::now();
    json out = {{"controllers", json::array()}};
    for (size_t i = 0; i < Controllers.size(); ++i) {
        Controller& c = Controllers[i];
        // For a controller never heard from, heard is measured from the zero time point, but
        // online and the heard fields test everHeard first.
        double heard = std::chrono::duration<double>(now - c.heard).count();
        bool online = c.everHeard && heard <= Options.offline;
        json jc = {{"index", i},
                   {"name", c.ep.name},
                   {"online", online},
                   {"heard", c.everHeard ? json(heard) : json(nullptr)},
                   {"heardAt", c.everHeard ? json(c.heardAt) : json(nullptr)},
                   {"silence", online ? json(nullptr) : Silence(c, heard)},
                   {"problems", c.problems},
                   {"recent", c.recent},
                   {"cards", json::array()}};
        // Each card view is copied and given its age-based fields at snapshot time; the stored
        // view stays unchanged.
        for (auto& [slot, card] : c.cards) {
            json v = card.view;
            double age = std::chrono::duration<double>(now - card.seen).count();
            v["age"] = age;
            v["at"] = card.at;
            v["names"] = Options.names.Card(c.ep.name, slot);
            v["period"] = card.period;
            v["overdue"] = age > Options.overdue;
            v["checksumOk"] = card.checksumOk;
            jc["cards"].push_back(v);
        }
        out["controllers"].push_back(jc);
    }
    return out;
}

// Why a controller may be silent, in the words a technician acts on.
json Station::Silence(const Controller& c, double heard) const {
    std::string port = std::to_string(ntohs(c.ep.addr.sin_port));
    const std::string full = "its peer table is full: a controller takes 32 senders (address and port) and "
                             "frees them only when it restarts; its console then says \"Peer table full\"";
    if (!c.everHeard) {
        // waited counts whole seconds since Start, truncated toward zero.
        double waited = (NowMs() - StartedAt) / 1000;
        return {{"text", "never heard since " + LocalTime(StartedAt).substr(11, 8) + " (" +
                             std::to_string(static_cast<long>(waited)) + " s)"},
                {"causes",
                 {"wrong address or port: does " + c.ep.name + " name the controller, listening on UDP " +
                      port + "?",
                  full, "the controller is down or off the network (power, cable, its own address setting)",
                  "UDP is blocked on the way, in either direction (a firewall on this PC or between)"}}};
    }
    // A controller heard before is described by how long it has been silent and by restart or
    // network causes.
    return {
        {"text", "silent since " + LocalTime(c.heardAt).substr(11, 8) + " (" +
                     std::to_string(static_cast<long>(heard)) + " s)"},
        {"causes",
         {"the controller stopped or restarted: a restarted controller has forgotten this PC, and the tool "
          "asks again every " +
              std::to_string(static_cast<long>(Options.reregister)) + " s",
          "the network between this PC and the cabinet is down (cable, switch, a changed address)",
          "after a restart " + full}}};
}

json Station::Trend(size_t ctl, long long slot, double from, double to,
                    const std::vector<std::string>& only) {
    std::lock_guard<std::mutex> g(Lock);
    // A bad controller index or a slot with no reports yields null; the windowing is left to
    // Range.
    if (ctl >= Controllers.size()) return nullptr;
    auto t = Controllers[ctl].trends.find(slot);
    if (t == Controllers[ctl].trends.end()) return nullptr;
    return t->second.Range(from, to, only);
}

std::string Station::TrendCsv(size_t ctl, long long slot, double from, double to,
                              const std::vector<std::string>& only) {
    std::lock_guard<std::mutex> g(Lock);
    if (ctl >= Controllers.size()) return "";
    auto t = Controllers[ctl].trends.find(slot);
    if (t == Controllers[ctl].trends.end()) return "";
    return t->second.Csv(from, to, only);
}

unsigned long Station::Version() {
    std::lock_guard<std::mutex> g(Lock);
    return Ver;
}

// The predicate also wakes on Stopping, but the result is true only when Ver has moved past seen,
// so a stop reports no change.
bool Station::WaitChange(unsigned long seen, int ms) {
    std::unique_lock<std::mutex> g(Lock);
    return Changed.wait_for(g, std::chrono::milliseconds(ms), [&] { return Ver != seen || Stopping; }) &&
           Ver != seen;
}

// Every controller must have had some card report twice. With no controllers, this returns true at
// once.
bool Station::CycleSeen() {
    std::lock_guard<std::mutex> g(Lock);
    for (const Controller& c : Controllers)
        if (!c.cycle) return false;
    return true;
}

} // namespace corlanhost
