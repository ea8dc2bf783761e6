/*
 * Checks the two INI files of a run directory that the controller reads besides its programs, and
 * reports each finding at the line of the section or key it concerns. LoadIni wraps iniparser_load
 * and catches iniparser's error text through a callback into a shared buffer, then pulls the line
 * number and the offending text out of it. IniLines reads the file a second time, because the
 * parsed dictionary keeps no positions, and maps lowercased names to line numbers. CheckCalibFile
 * checks each section's Voltage and True lists the way the card reads them, against the rack's
 * card models. CheckUserinfo checks the board's IPAddress.
 */
#include "files.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <vector>

#include "readini.h"
#include "syntax.h"

namespace corlancheck {

namespace {

constexpr int TABLE = 20; // entries of a calibration table

// Holds everything iniparser reports during one LoadIni call. Every call shares it, so LoadIni
// clears it first, and two loads must not run at the same time.
std::string Captured;

// Error callback for iniparser: formats the message as printf would and appends it to Captured.
// vsnprintf cuts a single message after 1023 bytes, but the count it returns is the untruncated
// length.
int Capture(const char* Format, ...) {
    char buf[1024];
    va_list args;
    va_start(args, Format);
    int n = vsnprintf(buf, sizeof buf, Format, args);
    va_end(args);
    Captured += buf;
    return n;
}

// Lowercases byte by byte, which lets names match the lowercase keys given to Of, such as
// "local_machine:ipaddress". The cast to unsigned char keeps bytes above 0x7F out of tolower's
// negative range.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Where sections and keys of an INI file stand, for the findings' lines.
class IniLines {
  public:
    // Reads the file line by line, numbering from 1. A line starting with '[' sets the current
    // section: its text up to ']', or the rest of the line when there is no ']'. Other lines with
    // '=' that do not start with ';' or '#' record "section:key" and keep their raw text for the
    // caret display. emplace keeps the first line when a name repeats. Keys before any section get
    // an empty section name, as in ":voltage".
    explicit IniLines(const std::string& Path) {
        std::ifstream in(Path, std::ios::binary);
        std::string line, section;
        int number = 0;
        while (std::getline(in, line)) {
            ++number;
            std::string t = Trimmed(line);
            if (t.size() >= 2 && t[0] == '[') {
                size_t close = t.find(']');
                section =
                    Lower(Trimmed(t.substr(1, close == std::string::npos ? std::string::npos : close - 1)));
                Sections.emplace(section, number);
                continue;
            }
            size_t eq = t.find('=');
            // t[0] is read only when '=' was found, so t is never empty at that point.
            if (eq == std::string::npos || t[0] == ';' || t[0] == '#') continue;
            Keys.emplace(section + ":" + Lower(Trimmed(t.substr(0, eq))), number);
            Text.emplace(number, line);
        }
    }
    // Returns the line of a "section:key" name, else the line of its section, else 1. A name
    // without ':' is looked up as a section, since substr up to npos keeps it whole; for example,
    // Of("local_machine").
    int Of(const std::string& Key) const {
        auto k = Keys.find(Key);
        if (k != Keys.end()) return k->second;
        auto s = Sections.find(Key.substr(0, Key.find(':')));
        return s == Sections.end() ? 1 : s->second;
    }
    // Only key lines are stored, so a section's line yields an empty view. The view points into
    // Text and lives only as long as this object.
    std::string_view Line(int Number) const {
        auto t = Text.find(Number);
        return t == Text.end() ? std::string_view() : std::string_view(t->second);
    }

  private:
    std::map<std::string, int> Sections, Keys;
    std::map<int, std::string> Text;
};

// Splits Text at ',' with ReadIni.GetField2, from field 0 upward, until the reader reports no more
// fields. The buffer holds Text.size() + 1 bytes, so any field fits with its terminator.
std::vector<std::string> CommaFields(const std::string& Text) {
    std::vector<std::string> out;
    std::string field(Text.size() + 1, '\0');
    for (int k = 0; ReadIni.GetField2(Text.c_str(), field.data(), field.size(), k, ','); ++k)
        out.push_back(field.c_str());
    return out;
}

// Builds a Place for a finding about a key or a section: its line from Lines, column 1, and a
// one-character caret only when the line's text is known. Only key lines have known text, so a
// section line gets Span 0 and no source.
Place KeyPlace(const std::string& Display, const IniLines& Lines, const std::string& Key) {
    Place p;
    p.File = Display;
    p.Line = Lines.Of(Key);
    p.Source = Lines.Line(p.Line);
    p.Column = 1;
    p.Span = p.Source.empty() ? 0 : 1;
    return p;
}

// One list of a table as the card reads it: up to 20 fields at ',', each by atof.
// The comma after the last value (G_CALIB writes one) is the file's own form.
std::vector<double> CheckList(const std::string& Display, const IniLines& Lines, const std::string& Key,
                              const std::string& Value, FindingList& Out) {
    std::vector<std::string> f = CommaFields(Value);
    // A trailing empty field is dropped only when other fields precede it, so "0.5,1.0," yields
    // two values.
    if (f.size() > 1 && Trimmed(f.back()).empty()) f.pop_back();
    Place at = KeyPlace(Display, Lines, Key);
    std::vector<double> read;
    for (size_t k = 0; k < f.size(); ++k) {
        std::string t = Trimmed(f[k]);
        char* end = nullptr;
        // strtod must consume the whole trimmed text and give a finite value. Otherwise the value
        // is taken from atof, as the card reads it: "1.2V" stops at 'V' and is reported with the
        // card reading 1.200000. "inf" parses but is not finite, so it is reported too.
        double d = strtod(t.c_str(), &end);
        if (t.empty()) {
            Out.Add("W404", at,
                    "entry " + std::to_string(k + 1) + " of " + Key.substr(Key.find(':') + 1) +
                        " is empty: it reads as 0");
            d = 0;
        } else if (!end || *end || !std::isfinite(d)) {
            Out.Add("E405", at,
                    "'" + Shown(t) + "' is not a number: the card reads " + std::to_string(atof(t.c_str())));
            d = atof(t.c_str());
        }
        // Every entry is checked, but only the first TABLE enter the result, so the caller's count
        // and order tests cover just what the card holds.
        if (k < static_cast<size_t>(TABLE)) read.push_back(d);
    }
    if (f.size() > static_cast<size_t>(TABLE))
        Out.Add("W404", at, std::to_string(f.size()) + " entries: a table holds 20, the rest is not read");
    return read;
}

} // namespace

dictionary* LoadIni(const std::string& Path, std::string& Error, int& Line) {
    Captured.clear();
    iniparser_set_error_callback(Capture);
    dictionary* d = iniparser_load(Path.c_str());
    iniparser_set_error_callback(nullptr);
    Line = 0;
    Error.clear();
    if (!d) {
        // iniparser: "iniparser: syntax error in <file> (<line>):\n-> <text>\n"
        size_t open = Captured.rfind(" (", Captured.find('\n'));
        if (open != std::string::npos) Line = atoi(Captured.c_str() + open + 2);
        size_t arrow = Captured.find("-> ");
        // Both the line and the arrow are needed for the detailed form. Without them the first
        // captured line stands as the error, and an empty capture becomes "cannot be parsed".
        if (Line > 0 && arrow != std::string::npos)
            Error = "syntax error on line " + std::to_string(Line) + ": '" +
                    Captured.substr(arrow + 3, Captured.find('\n', arrow) - arrow - 3) + "'";
        else
            Error = Captured.substr(0, Captured.find('\n'));
        if (Error.empty()) Error = "cannot be parsed";
    }
    return d;
}

void CheckCalibFile(const std::string& Path, const std::string& Display, const Rack& R, FindingList& Out) {
    struct stat st {};
    if (stat(Path.c_str(), &st) != 0) return; // no tables: the cards keep their defaults
    std::string error;
    int line = 0;
    dictionary* ini = LoadIni(Path, error, line);
    if (!ini) {
        Place p{Display, line > 0 ? line : 1, 1, 0, ""};
        Out.Add("E401", p,
                "CalibTab.ini cannot be parsed (" + Shown(error, 120) +
                    "): no card reads a table from it and G_CALIB cannot write to it");
        return;
    }
    IniLines lines(Path);
    for (int s = 0; s < iniparser_getnsec(ini); ++s) {
        std::string sec = iniparser_getsecname(ini, s);
        Place at = KeyPlace(Display, lines, sec);
        int card = -1, ch = -1;
        char tail = 0;
        // Accepts exactly two numbers and nothing after them. sscanf returns 3 when any character
        // follows, as in "2_3x", and 1 for "2_". The digit test rejects what %d alone would accept
        // before a digit, such as a sign in "-1_3".
        bool named = sscanf(sec.c_str(), "%d_%d%c", &card, &ch, &tail) == 2 &&
                     isdigit(static_cast<unsigned char>(sec[0]));
        if (!named) {
            Out.Add("W402", at,
                    "section [" + Shown(sec) + "] is not <card index>_<channel>: no card reads it");
            continue;
        }
        Model m = R.At(card);
        // A section is unread when its channel is outside 0-7, when the rack names a model other
        // than Dphio at that index, or, with no model known, when the index lies outside 1 to
        // NETCARD - 1. Its lists are still checked after W402.
        bool unread = ch < 0 || ch > 7 || (m != Model::Unknown && m != Model::Dphio) ||
                      (m == Model::Unknown && (card < 1 || card >= NETCARD));
        if (unread) {
            Out.Add("W402", at,
                    "section [" + sec +
                        "]: only the analog card reads tables, for its channels 0-7; card index " +
                        std::to_string(card) + " (" + ModelName(m) + ") channel " + std::to_string(ch) +
                        " never reads it");
        }
        std::string vKey = sec + ":voltage", tKey = sec + ":true";
        const char* volts = iniparser_getstring(ini, vKey.c_str(), nullptr);
        const char* truth = iniparser_getstring(ini, tKey.c_str(), nullptr);
        // A missing key and an empty value are treated alike. The message names Voltage when that
        // key is the one lacking, and True otherwise.
        if (!volts || !*volts || !truth || !*truth) {
            Out.Add("E403", at,
                    "section [" + sec + "] lacks " + (!volts || !*volts ? "Voltage" : "True") +
                        ": the card keeps its default table");
            continue;
        }
        std::vector<double> v = CheckList(Display, lines, vKey, volts, Out);
        std::vector<double> t = CheckList(Display, lines, tKey, truth, Out);
        // A count mismatch, for example 5 voltages and 4 true values, is reported at the True key.
        if (v.size() != t.size())
            Out.Add("W404", KeyPlace(Display, lines, tKey),
                    std::to_string(v.size()) + " voltages and " + std::to_string(t.size()) +
                        " true values: the table takes as many points as there are true values");
        // Equal neighbours pass; only a drop is reported, once per section, at its first
        // occurrence. For 0, 2, 1 the loop stops at k = 2.
        for (size_t k = 1; k < v.size(); ++k) {
            if (v[k] < v[k - 1]) {
                Out.Add("E405", KeyPlace(Display, lines, vKey),
                        "voltages must ascend: the conversion picks the wrong segment for this table");
                break;
            }
        }
    }
    iniparser_freedict(ini);
}

void CheckUserinfo(const std::string& Path, const std::string& Display, FindingList& Out) {
    struct stat st {};
    Place whole{Display, 1, 1, 0, ""};
    if (stat(Path.c_str(), &st) != 0) {
        Out.Add("W409", whole,
                "no userinfo.txt: the board's network setting is missing and the keypad's address reset (key "
                "0) changes nothing");
        return;
    }
    std::string error;
    int line = 0;
    dictionary* ini = LoadIni(Path, error, line);
    if (!ini) {
        whole.Line = line > 0 ? line : 1;
        Out.Add("E406", whole,
                "userinfo.txt cannot be parsed (" + Shown(error, 120) +
                    "): the keypad's address reset (key 0) cannot rewrite it");
        return;
    }
    IniLines lines(Path);
    const char* ip = iniparser_getstring(ini, "local_machine:ipaddress", nullptr);
    if (!ip) {
        Out.Add("W407", KeyPlace(Display, lines, "local_machine"),
                "no IPAddress in section [LOCAL_MACHINE]: the board has no address to come up with");
    } else {
        in_addr a{};
        // inet_pton with AF_INET takes only four dotted decimal parts, so "10.0.0" or an empty
        // value is reported.
        if (inet_pton(AF_INET, ip, &a) != 1)
            Out.Add("E408", KeyPlace(Display, lines, "local_machine:ipaddress"),
                    "IPAddress '" + Shown(ip) + "' is not an IPv4 address");
    }
    iniparser_freedict(ini);
}

} // namespace corlancheck
