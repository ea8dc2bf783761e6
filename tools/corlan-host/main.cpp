// corlan-host: a host of the controllers' UDP protocol for technicians.
//   corlan-host send [--dry-run] [--local-port N] <controller[:port]> <command> <numbers...>
//   corlan-host watch [--once] [--wait S] [view options] <controller[:port]>...
//   corlan-host serve [--listen ADDR:PORT] [view options] <controller[:port]>...
//   corlan-host rack [--port N] <request>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "command.h"
#include "liveview.h"
#include "rack.h"
#include "table.h"
#include "web.h"

using namespace corlanhost;

namespace {

// Printed to stdout for --help, to stderr when no mode is given, and appended to some failure
// messages.
const char* Usage =
    "usage:\n"
    "  corlan-host send [--dry-run] [--local-port N] <controller[:port]> <command>\n"
    "      commands: out <slot> <ch> <0|1>   step <slot> <ch> <steps>   clrcnt <slot> <ch>\n"
    "                dg <slot> <ch> <pos>    link <ch> <value>\n"
    "  corlan-host watch [--once] [--wait S] [view options] <controller[:port]>...\n"
    "  corlan-host serve [--listen ADDR:PORT] [view options] <controller[:port]>...\n"
    "  corlan-host rack [--port N] <request>     (the simulated rack's control channel)\n"
    "view options: [--overdue S] [--offline S] [--local-port N] [--names FILE] [--record FILE]\n"
    "The controller port is 2017 unless given. The tool sends from local port 2019 (send)\n"
    "or 2020 (watch, serve) unless --local-port names another (0: any free port).\n";

// Exit status 2 marks a usage or setup failure; watch --once uses 1 for an offline controller.
int Fail(const std::string& why) {
    fprintf(stderr, "corlan-host: %s\n", why.c_str());
    return 2;
}

// Options shared by every mode. listen defaults to loopback port 8017, and wait defaults to 20
// seconds for --once.
struct Args {
    bool dryRun = false;
    bool once = false;
    double wait = 20;
    std::string listen = "127.0.0.1:8017";
    StationOptions station;
    std::vector<std::string> rest;
};

// The negated range test also rejects NaN. For example, "0.05" for --wait fails the 0.1 lower
// bound.
bool Number(const std::string& text, double lo, double hi, double& out) {
    char* end = nullptr;
    double v = strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !(v >= lo && v <= hi)) return false;
    out = v;
    return true;
}

// Options come before the operands; "--" ends them.
bool ParseArgs(int argc, char** argv, Args& a, std::string& why) {
    bool offlineGiven = false;
    // argv[1] is the mode, so options start at index 2.
    int i = 2;
    for (; i < argc; ++i) {
        std::string o = argv[i];
        if (o == "--") {
            ++i;
            break;
        }
        // The first word not starting with "--" ends the options; every word after it is an
        // operand, even one starting with "--".
        if (o.rfind("--", 0) != 0) break;
        // Takes the next argv entry as the option's value and fails when the option is the last
        // word.
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) return false;
            v = argv[++i];
            return true;
        };
        std::string v;
        double d = 0;
        if (o == "--dry-run")
            a.dryRun = true;
        else if (o == "--once")
            a.once = true;
        else if (o == "--wait" && value(v) && Number(v, 0.1, 3600, d))
            a.wait = d;
        else if (o == "--overdue" && value(v) && Number(v, 0.1, 3600, d)) {
            a.station.overdue = d;
            // "--overdue 4" sets offline to 8 unless --offline came earlier. An --offline given
            // later overrides it either way.
            if (!offlineGiven) a.station.offline = 2 * d;
        } else if (o == "--offline" && value(v) && Number(v, 0.1, 3600, d)) {
            a.station.offline = d;
            offlineGiven = true;
        } else if (o == "--local-port" && value(v) && Number(v, 0, 65535, d) && d == static_cast<int>(d))
            a.station.localPort = static_cast<int>(d);
        else if (o == "--listen" && value(v))
            a.listen = v;
        else if (o == "--record" && value(v) && !v.empty())
            a.station.record = v;
        else if (o == "--names" && value(v)) {
            if (!a.station.names.Load(v, why)) return false;
        } else {
            // Reached by an unknown option, a missing value or a value out of range; v shows the
            // value when one was read.
            why = "bad option " + o + (v.empty() ? "" : " " + v);
            return false;
        }
    }
    for (; i < argc; ++i)
        a.rest.push_back(argv[i]);
    return true;
}

// Stops at the first name that cannot be resolved, leaving eps partly filled.
bool Endpoints(const std::vector<std::string>& names, std::vector<Endpoint>& eps, std::string& why) {
    if (names.empty()) {
        why = "name at least one controller";
        return false;
    }
    for (const std::string& n : names) {
        Endpoint ep;
        if (!ParseEndpoint(n, ep, why)) return false;
        eps.push_back(ep);
    }
    return true;
}

int Send(const Args& a) {
    if (a.rest.size() < 2) return Fail(std::string("send needs a controller and a command\n") + Usage);
    Command cmd;
    std::string why;
    if (!ParseCommand(std::vector<std::string>(a.rest.begin() + 1, a.rest.end()), cmd, why)) return Fail(why);
    std::string frame = CommandFrame(cmd);
    // A dry run prints the frame before the controller name is resolved, so no reachable
    // controller is needed.
    if (a.dryRun) {
        printf("%s\n", frame.c_str());
        return 0;
    }
    std::vector<Endpoint> eps;
    if (!Endpoints({a.rest[0]}, eps, why)) return Fail(why);
    std::string note;
    bool sent = SendFrame(eps[0], frame, a.station.localPort, why, note);
    // The note, such as a port fallback, is shown even when the send then fails.
    if (!note.empty()) fprintf(stderr, "corlan-host: %s\n", note.c_str());
    if (!sent) return Fail(why);
    printf("sent %s to %s\n", frame.c_str(), a.rest[0].c_str());
    return 0;
}

bool Start(Station& st, std::string& why) {
    std::string note;
    bool ok = st.Start(why, note);
    if (!note.empty()) fprintf(stderr, "corlan-host: %s\n", note.c_str());
    return ok;
}

int Watch(const Args& a) {
    std::vector<Endpoint> eps;
    std::string why;
    if (!Endpoints(a.rest, eps, why)) return Fail(why);
    Station st(eps, a.station);
    if (!Start(st, why)) return Fail(why);
    if (a.once) {
        // With --once, waits until each controller has sent some card twice or wait seconds pass,
        // rechecking at least every 100 ms.
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(a.wait);
        while (!st.CycleSeen() && std::chrono::steady_clock::now() < end)
            st.WaitChange(st.Version(), 100);
        nlohmann::json snap = st.Snapshot();
        fputs(RenderTable(snap).c_str(), stdout);
        // Exit 1 when any controller is offline in the final snapshot.
        for (const auto& c : snap["controllers"])
            if (!c["online"].get<bool>()) return 1;
        return 0;
    }
    // A terminal gets a redrawn screen every second; a pipe a snapshot every few seconds.
    bool tty = isatty(1);
    for (;;) {
        std::string text = RenderTable(st.Snapshot());
        if (tty)
            printf("\x1b[H\x1b[2J%s", text.c_str());
        else
            printf("%s\n", text.c_str());
        fflush(stdout);
        std::this_thread::sleep_for(std::chrono::seconds(tty ? 1 : 5));
    }
}

int Serve(const Args& a) {
    std::vector<Endpoint> eps;
    std::string why;
    if (!Endpoints(a.rest, eps, why)) return Fail(why);
    Station st(eps, a.station);
    if (!Start(st, why)) return Fail(why);
    // RunWebServer serves from st until it returns; a false result gives exit status 1.
    return RunWebServer(st, a.listen) ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fputs(Usage, stderr);
        return 2;
    }
    std::string mode = argv[1];
    Args a;
    std::string why;
    if (mode == "--help" || mode == "-h") {
        fputs(Usage, stdout);
        return 0;
    }
    // rack receives the raw arguments before ParseArgs, so its options are not checked here.
    if (mode == "rack") return RackMain(argc, argv);
    // Options are parsed before the mode is checked, so an unknown mode given with a bad option
    // reports the option.
    if (!ParseArgs(argc, argv, a, why)) return Fail(why);
    if (mode == "send") return Send(a);
    if (mode == "watch") return Watch(a);
    if (mode == "serve") return Serve(a);
    return Fail("unknown mode '" + mode + "'\n" + Usage);
}
