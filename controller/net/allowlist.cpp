/*
 * Parses and enforces the sender allow list. LoadAllowList runs at start and takes the text from
 * CORLAN_ALLOW or userinfo.txt. ParseAllowList turns that text into network and mask pairs, and
 * Set puts them in force in GlobeAllowList. Admit then checks each datagram's source against them
 * and counts refusals atomically. Report names refused senders on the console through the token
 * bucket of TakeLine: each new address once, up to MAXTOLD of them, then periodic summaries.
 */
#include "allowlist.h"

#include <arpa/inet.h>
#include <iniparser.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <fstream>

#include "console.h"
#include "runenv.h"

ALLOWLIST GlobeAllowList;

namespace {

constexpr size_t MAXTOLD = 64;       // refused addresses named one by one
constexpr double LINEBURST = 5;      // console lines at once ...
constexpr double LINESPERSECOND = 1; // ... and after that
constexpr auto SUMMARYPERIOD = std::chrono::seconds(60);

std::string Trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Addr is in host order, so htonl restores the network order that inet_ntop expects.
std::string Dotted(uint32_t Addr) {
    in_addr a{htonl(Addr)};
    char text[INET_ADDRSTRLEN] = "";
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

bool ParseEntry(const std::string& Entry, ALLOWNET& Out, std::string& Why) {
    const std::string form = " is not an IPv4 address or network (a.b.c.d or a.b.c.d/bits)";
    size_t slash = Entry.find('/');
    std::string host = Entry.substr(0, slash);
    int bits = 32;
    if (slash != std::string::npos) {
        std::string b = Entry.substr(slash + 1);
        // The prefix is limited to one or two digits before stoi runs, so stoi can neither throw
        // nor overflow.
        if (b.empty() || b.size() > 2 || !std::all_of(b.begin(), b.end(), ::isdigit) || std::stoi(b) > 32) {
            Why = "'" + Entry + "': the prefix length after '/' must be 0 to 32";
            return false;
        }
        bits = std::stoi(b);
    }
    in_addr a{};
    if (inet_pton(AF_INET, host.c_str(), &a) != 1) {
        Why = "'" + Entry + "'" + form;
        return false;
    }
    // A shift by 32 is undefined, so /0 gets its zero mask directly; /24 gives 0xFFFFFF00.
    Out.Mask = bits == 0 ? 0 : ~uint32_t{0} << (32 - bits);
    Out.Net = ntohl(a.s_addr);
    // A typo in the address or the length would silently let in another network.
    if ((Out.Net & ~Out.Mask) != 0) {
        Why = "'" + Entry + "' has bits set past the first " + std::to_string(bits) + ": the network is " +
              Dotted(Out.Net & Out.Mask) + "/" + std::to_string(bits);
        return false;
    }
    return true;
}

} // namespace

// Out is assigned only after every entry parses, so a failure leaves the caller's vector as it
// was.
bool ParseAllowList(const std::string& Text, std::vector<ALLOWNET>& Out, std::string& Why) {
    std::vector<ALLOWNET> nets;
    if (Trimmed(Text).empty()) {
        Why = "the list is empty (leave it unset to hear every sender)";
        return false;
    }
    size_t start = 0;
    for (;;) {
        size_t comma = Text.find(',', start);
        // With no comma left, a length of npos takes the rest of the text.
        std::string entry = Trimmed(Text.substr(start, comma == std::string::npos ? comma : comma - start));
        if (entry.empty()) {
            Why = "an empty entry between commas";
            return false;
        }
        ALLOWNET net{};
        if (!ParseEntry(entry, net, Why)) return false;
        nets.push_back(net);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    Out = nets;
    return true;
}

void ALLOWLIST::Set(const std::vector<ALLOWNET>& Nets) {
    List = Nets;
    On = true;
    RefusedNum = 0;
    Told.clear();
    // The bucket starts full, and the zero SummaryTime means the first summary is not held back by
    // the period.
    Lines = LINEBURST;
    LineTime = std::chrono::steady_clock::now();
    SummaryTime = {};
    RefusedAtSummary = 0;
}

void ALLOWLIST::Clear() {
    // Set also resets the counters and bucket; On false then makes Admit pass every sender.
    Set({});
    On = false;
}

std::string ALLOWLIST::Text() const {
    std::string t;
    for (const ALLOWNET& n : List) {
        if (!t.empty()) t += ", ";
        t += Dotted(n.Net);
        // Masks from ParseEntry are contiguous, so the bit count is the prefix length. A /32 is
        // shown bare.
        if (n.Mask != ~uint32_t{0}) t += "/" + std::to_string(__builtin_popcount(n.Mask));
    }
    return t;
}

bool ALLOWLIST::Contains(uint32_t Addr) const {
    for (const ALLOWNET& n : List)
        if ((Addr & n.Mask) == n.Net) return true;
    return false;
}

bool ALLOWLIST::Admit(const sockaddr_in& From) {
    if (!On) return true;
    uint32_t addr = ntohl(From.sin_addr.s_addr);
    if (Contains(addr)) return true;
    ++RefusedNum;
    Report(addr, ntohs(From.sin_port));
    return false;
}

// A token bucket that refills at LINESPERSECOND up to LINEBURST. From empty, 2.5 s later Lines is
// 2.5; one line is taken, leaving 1.5.
bool ALLOWLIST::TakeLine(std::chrono::steady_clock::time_point Now) {
    std::chrono::duration<double> since = Now - LineTime;
    Lines = std::min(LINEBURST, Lines + since.count() * LINESPERSECOND);
    LineTime = Now;
    if (Lines < 1) return false;
    Lines -= 1;
    return true;
}

void ALLOWLIST::Report(uint32_t Addr, int Port) {
    auto now = std::chrono::steady_clock::now();
    // Loaded once, so the printed count and RefusedAtSummary agree.
    unsigned long refused = RefusedNum.load();
    bool named = std::find(Told.begin(), Told.end(), Addr) != Told.end();
    if (!named && Told.size() < MAXTOLD) {
        // An address passed over for want of a line is named when it sends again.
        if (!TakeLine(now)) return;
        Told.push_back(Addr);
        Cprintf("Refused [%s %d]: not in the allow list ! Refused=%lu !\n", Dotted(Addr).c_str(), Port,
                refused);
    } else {
        // Covers addresses already named and every address once Told is full. A summary needs 60 s
        // since the last line, a changed count, and a free token.
        if (now - SummaryTime < SUMMARYPERIOD || refused == RefusedAtSummary || !TakeLine(now)) return;
        Cprintf("Refused=%lu datagrams from senders not in the allow list !\n", refused);
    }
    // A naming line also restarts the summary period.
    SummaryTime = now;
    RefusedAtSummary = refused;
}

namespace {

// Swallows iniparser's complaints during the load; ToStderr is installed right after as the
// printer for later errors.
int Silent(const char*, ...) {
    return 0;
}
int ToStderr(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int n = vfprintf(stderr, format, ap);
    va_end(ap);
    return n;
}

// Does a line of the text set a key "Allow", whatever else is wrong with the file?
bool NamesAllow(const std::string& Path) {
    std::ifstream in(Path);
    std::string line;
    while (std::getline(in, line)) {
        std::string t = Trimmed(line);
        if (t.size() < 5) continue;
        std::string key = t.substr(0, 5);
        std::transform(key.begin(), key.end(), key.begin(), ::tolower);
        if (key == "allow" && Trimmed(t.substr(5)).rfind('=', 0) == 0) return true;
    }
    return false;
}

// The key Allow of section LOCAL_MACHINE: 1 found (in Text), 0 none, -1 a
// file that cannot be parsed but names the key.
int UserinfoAllow(const std::string& Path, std::string& Text) {
    // A missing or unreadable file means no list, not an error.
    if (!std::ifstream(Path)) return 0;
    // The file's other keys are the board's concern: no parse complaints at start.
    iniparser_set_error_callback(Silent);
    dictionary* ini = iniparser_load(Path.c_str());
    iniparser_set_error_callback(ToStderr);
    if (!ini) return NamesAllow(Path) ? -1 : 0;
    // iniparser looks keys up in lower case, so any spelling of LOCAL_MACHINE and Allow matches.
    int found = iniparser_find_entry(ini, "local_machine:allow");
    // A key that is present but empty yields "", which ParseAllowList refuses, so the controller
    // does not start.
    if (found) Text = iniparser_getstring(ini, "local_machine:allow", "");
    iniparser_freedict(ini);
    return found ? 1 : 0;
}

} // namespace

int LoadAllowList(const char* RunDir) {
    // Cleared first, so every early return leaves the list out of force.
    GlobeAllowList.Clear();
    std::string text, source;
    // A set but empty CORLAN_ALLOW still wins over the file and is then refused as an empty list.
    if (const char* env = AllowSpec()) {
        text = env;
        source = "CORLAN_ALLOW";
    } else {
        // A null RunDir falls back to the current directory.
        std::string path = std::string(RunDir ? RunDir : ".") + "/userinfo.txt";
        source = path + ", key Allow of [LOCAL_MACHINE]";
        int found = UserinfoAllow(path, text);
        if (found < 0) {
            fprintf(stderr,
                    "Corlan: %s: the file cannot be parsed, so its allow list cannot be read; "
                    "Corlan does not start\n",
                    source.c_str());
            return -1;
        }
        if (found == 0) return 0;
    }
    std::vector<ALLOWNET> nets;
    std::string why;
    if (!ParseAllowList(text, nets, why)) {
        fprintf(stderr, "Corlan: %s: %s; Corlan does not start\n", source.c_str(), why.c_str());
        return -1;
    }
    GlobeAllowList.Set(nets);
    printf("Allow: %s (%s); datagrams of other senders are dropped\n", GlobeAllowList.Text().c_str(),
           source.c_str());
    return 1;
}
