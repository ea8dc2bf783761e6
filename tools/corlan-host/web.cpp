/*
 * Serves the live view over HTTP: RunWebServer parses the listen address, binds, and registers
 * handlers for the page, its built-in assets, a JSON snapshot, trend history as JSON or CSV, a
 * server-sent event stream and a command endpoint. Each handler reads the one Station it was
 * given, and only the command handler sends to it, after checking the session token. The token is
 * made once per run and reaches the page and the command handler through captured references. A
 * pre-routing check runs before every handler and, when the server is bound to a loopback name,
 * refuses requests whose Host header names anything else.
 */
#include "web.h"

#include <httplib.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <random>

#include "command.h"
#include "webassets.h"

namespace corlanhost {

using nlohmann::json;

namespace {

// 128 random bits as hex: the page gets it, a page from elsewhere cannot read it.
std::string NewToken() {
    // Zeroed first, so a failed read never leaves indeterminate bytes behind before the fallback
    // fills them.
    unsigned char raw[16] = {};
    std::ifstream dev("/dev/urandom", std::ios::binary);
    // A file that cannot be opened or read in full falls back to std::random_device, one call per
    // byte keeping its low 8 bits.
    if (!dev.read(reinterpret_cast<char*>(raw), sizeof raw)) {
        std::random_device rd;
        for (unsigned char& b : raw)
            b = static_cast<unsigned char>(rd());
    }
    // Each byte becomes two lowercase hex digits, so the token is always 32 characters; two holds
    // the digits and the terminating zero.
    std::string hex;
    char two[3];
    for (unsigned char b : raw) {
        snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

bool IsLoopbackName(const std::string& host) {
    return host == "localhost" || host == "::1" || host == "[::1]" || host.rfind("127.", 0) == 0;
}

// Host header without its port.
std::string HostPart(const std::string& header) {
    // For a bracketed literal keeps everything through ']', so "[::1]:8080" gives "[::1]"; with no
    // ']' the find yields npos, npos + 1 wraps to 0 and the result is empty.
    if (!header.empty() && header[0] == '[') return header.substr(0, header.find(']') + 1);
    // Cuts at the first colon: "localhost:8080" gives "localhost", a header without a port stays
    // whole, and an empty header stays empty.
    return header.substr(0, header.find(':'));
}

std::string Dump(const json& j) {
    // Compact output, and invalid UTF-8 in report text is replaced rather than thrown on, so a bad
    // string cannot abort a handler.
    return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

void Reply(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(Dump(body), "application/json");
}

// The view as it stands, for a script block of the page: "<" escaped so that
// no text of a report can end the block.
std::string StateForPage(Station& station) {
    std::string text = Dump(station.Snapshot());
    std::string out;
    for (char c : text)
        out += c == '<' ? std::string("\\u003c") : std::string(1, c);
    return out;
}

// A trend request: ctl, slot, from and to (ms since the epoch), series
// (comma-separated names, all when absent). False when ctl or slot is missing.
struct TrendQuery {
    size_t ctl = 0;
    long long slot = 0;
    // These defaults take every sample when from or to is absent.
    double from = 0, to = 1e18;
    std::vector<std::string> series;
};

bool ReadTrendQuery(const httplib::Request& req, TrendQuery& q) {
    // Takes only a whole strtod parse of a value from 0 up to 1e18; the negated comparison also
    // rejects NaN, and an absent key gives false.
    auto num = [&](const char* key, double& out) {
        if (!req.has_param(key)) return false;
        std::string v = req.get_param_value(key);
        char* end = nullptr;
        double d = strtod(v.c_str(), &end);
        // For example "12abc" fails the end check, "" fails the empty check, and "-1" or "nan"
        // fail the range.
        if (v.empty() || *end != '\0' || !(d >= 0 && d < 1e18)) return false;
        out = d;
        return true;
    };
    double ctl = 0, slot = 0;
    if (!num("ctl", ctl) || !num("slot", slot)) return false;
    // Fractions are truncated, so ctl=1.7 becomes controller 1.
    q.ctl = static_cast<size_t>(ctl);
    q.slot = static_cast<long long>(slot);
    // from and to are optional, but one that is present and unreadable refuses the whole query.
    if (req.has_param("from") && !num("from", q.from)) return false;
    if (req.has_param("to") && !num("to", q.to)) return false;
    std::string list = req.has_param("series") ? req.get_param_value("series") : "";
    // Splits on commas and skips empty pieces: "in3,,out4," gives in3 and out4; an empty list
    // leaves series empty, which the trend treats as all names.
    for (size_t at = 0; at < list.size();) {
        size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        if (comma > at) q.series.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    return true;
}

} // namespace

bool RunWebServer(Station& station, const std::string& listen) {
    // rfind keeps the colons of an IPv6 address in the host: "[::1]:8080" gives host "[::1]" and
    // port "8080", and the brackets go at the next line.
    size_t colon = listen.rfind(':');
    std::string host = colon == std::string::npos ? listen : listen.substr(0, colon);
    std::string portText = colon == std::string::npos ? "" : listen.substr(colon + 1);
    if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    // At most five digits are checked before stoi, so the conversion cannot overflow; a missing
    // port or one above 65535 is refused.
    if (host.empty() || portText.empty() || portText.size() > 5 ||
        portText.find_first_not_of("0123456789") != std::string::npos || std::stoi(portText) > 65535) {
        fprintf(stderr, "corlan-host: bad --listen '%s' (ADDR:PORT)\n", listen.c_str());
        return false;
    }
    int port = std::stoi(portText);
    const std::string token = NewToken();
    // Decided once from the address as written, after the brackets are removed.
    const bool loopback = IsLoopbackName(host);

    httplib::Server svr;
    // Every open page holds one thread with its event stream: room for a few pages.
    svr.new_task_queue = [] { return new httplib::ThreadPool(24); };
    // With port 0 the chosen port is written back, so the printed URL shows the real one; a result
    // above 0 means success.
    bool bound = port == 0 ? (port = svr.bind_to_any_port(host), port > 0) : svr.bind_to_port(host, port);
    if (!bound) {
        fprintf(stderr, "corlan-host: cannot listen on %s\n", listen.c_str());
        return false;
    }

    // Bound to loopback, the page only answers to loopback names: a foreign
    // name pointing at 127.0.0.1 must not get the page and its token.
    svr.set_pre_routing_handler([&](const httplib::Request& req, httplib::Response& res) {
        // A request without a Host header gives an empty name and is refused; when bound elsewhere
        // every name passes.
        if (loopback && !IsLoopbackName(HostPart(req.get_header_value("Host")))) {
            Reply(res, 403, {{"error", "unknown host name"}});
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });

    svr.Get("/", [&](const httplib::Request&, httplib::Response& res) {
        // The page carries the view as it stands, so that it shows every card
        // before the first event (and without any, printed or saved).
        std::string page = WebIndexHtml;
        // Each marker is replaced at its first occurrence only; the token goes in first, and the
        // hex token cannot contain the state marker.
        for (const auto& [mark, text] :
             {std::pair<std::string, std::string>{"@TOKEN@", token}, {"@STATE@", StateForPage(station)}}) {
            size_t at = page.find(mark);
            if (at != std::string::npos) page.replace(at, mark.size(), text);
        }
        // Not cached because the page carries the token and a snapshot of the moment.
        res.set_header("Cache-Control", "no-store");
        res.set_content(page, "text/html; charset=utf-8");
    });
    svr.Get("/app.js", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(WebAppJs, "text/javascript; charset=utf-8");
    });
    svr.Get("/style.css", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(WebStyleCss, "text/css; charset=utf-8");
    });
    svr.Get("/chart.js", [](const httplib::Request&, httplib::Response& res) {
        res.set_header("Cache-Control", "max-age=86400");
        res.set_content(WebChartJs, "text/javascript; charset=utf-8");
    });
    svr.Get("/api/state",
            [&](const httplib::Request&, httplib::Response& res) { Reply(res, 200, station.Snapshot()); });
    svr.Get("/api/trend", [&](const httplib::Request& req, httplib::Response& res) {
        TrendQuery q;
        // 400 for an unreadable query, 404 when the station returns null for that controller and
        // slot.
        if (!ReadTrendQuery(req, q)) return Reply(res, 400, {{"error", "need ctl and slot, numbers"}});
        json t = station.Trend(q.ctl, q.slot, q.from, q.to, q.series);
        if (t.is_null()) return Reply(res, 404, {{"error", "no history of that card"}});
        Reply(res, 200, t);
    });
    svr.Get("/api/trend.csv", [&](const httplib::Request& req, httplib::Response& res) {
        TrendQuery q;
        if (!ReadTrendQuery(req, q)) return Reply(res, 400, {{"error", "need ctl and slot, numbers"}});
        std::string csv = station.TrendCsv(q.ctl, q.slot, q.from, q.to, q.series);
        // Empty text is taken as no history, since any known card gives at least the header line.
        if (csv.empty()) return Reply(res, 404, {{"error", "no history of that card"}});
        // The filename is built only from the two numbers, so it needs no quoting beyond the
        // surrounding quotes.
        res.set_header("Content-Disposition", "attachment; filename=\"corlan-" + std::to_string(q.ctl) +
                                                  "-slot" + std::to_string(q.slot) + ".csv\"");
        res.set_content(csv, "text/csv; charset=utf-8");
    });

    // Server-sent events: the whole view at once, then again after every change
    // (at most about ten times a second) and at least every second, so that
    // ages and silence show while nothing arrives.
    svr.Get("/events", [&](const httplib::Request&, httplib::Response& res) {
        // Shared per connection so that their values carry from one call of the provider to the
        // next.
        auto last = std::make_shared<unsigned long>(0);
        auto first = std::make_shared<bool>(true);
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider("text/event-stream",
                                         [&station, last, first](size_t, httplib::DataSink& sink) {
                                             // The first call sends at once; later calls wait for
                                             // a change or up to 1000 ms, then pause 100 ms, which
                                             // caps sends near ten a second and merges changes
                                             // made in the pause.
                                             if (!*first) {
                                                 station.WaitChange(*last, 1000);
                                                 std::this_thread::sleep_for(std::chrono::milliseconds(100));
                                             }
                                             *first = false;
                                             *last = station.Version();
                                             std::string chunk = "data: " + Dump(station.Snapshot()) + "\n\n";
                                             // The write result is returned: false, as when the
                                             // client has gone, ends this stream and frees its
                                             // thread.
                                             return sink.write(chunk.data(), chunk.size());
                                         });
    });

    svr.Post("/api/command", [&](const httplib::Request& req, httplib::Response& res) {
        // A missing header reads as an empty string, which never equals the 32-character token.
        if (req.get_header_value("X-Corlan-Token") != token) {
            Reply(res, 403, {{"error", "missing or wrong token"}});
            return;
        }
        // Parses without exceptions; bad JSON comes back as a discarded value.
        json in = json::parse(req.body, nullptr, false);
        if (in.is_discarded() || !in.is_object()) {
            Reply(res, 400, {{"error", "body is not a JSON object"}});
            return;
        }
        Command cmd;
        size_t ctl = 0;
        try {
            // at() throws on a missing key and get() on a wrong type, such as cmd given as a
            // number; both become one 400 reply.
            ctl = in.at("controller").get<size_t>();
            cmd.word = in.at("cmd").get<std::string>();
            cmd.args = in.at("args").get<std::vector<long>>();
        } catch (const json::exception&) {
            Reply(res, 400, {{"error", "need controller, cmd and args"}});
            return;
        }
        std::string why;
        // The controller index is checked before the command, so an unknown controller is reported
        // even for a bad command.
        if (ctl >= station.Count()) {
            Reply(res, 400, {{"error", "no controller " + std::to_string(ctl)}});
            return;
        }
        if (!CheckCommand(cmd, why)) {
            Reply(res, 400, {{"error", why}});
            return;
        }
        std::string frame = CommandFrame(cmd);
        // 502 when sending fails; on success the reply echoes the exact frame sent.
        if (!station.Send(ctl, frame)) {
            Reply(res, 502, {{"error", "send failed"}});
            return;
        }
        Reply(res, 200, {{"sent", frame}});
    });

    // A host containing a colon is an IPv6 address and is bracketed for the URL: "::1" is shown as
    // "[::1]".
    std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    printf("corlan-host: serving http://%s:%d/\n", shown.c_str(), port);
    fflush(stdout);
    // Blocks serving requests on the already bound socket.
    return svr.listen_after_bind();
}

} // namespace corlanhost
