// Value rules of the environment items. Free texts and paths are only kept
// to printable characters; ports, numbers, number lists, database sources
// and the special-function settings must parse as the station programs read
// them, so that a typing error is refused here rather than met at a test lane.
#include "envvalues.h"

#include <cctype>
#include <vector>

#include "args.h"

namespace dorlixtool {
namespace {

// Decides whether a typed environment value suits its item, returning either an empty fault or a
// reason, together with a description of what the item takes. CheckEnvValue refuses control
// characters first, passes the item's default unchanged, and otherwise hands the value to RuleFor.
// RuleFor picks a rule by item index for two rows and by type code for the rest. The rules are
// built from small parsers that split on a separator, trim spaces and test whole and decimal
// ranges; a type code without a case accepts any printable text.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(sep, start);
        // An empty text gives one empty part, and a trailing separator gives a trailing empty
        // part: "1,2," splits into "1", "2" and "".
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Trimmed(const std::string& s) {
    // Only spaces are trimmed, not tabs.
    const size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

bool Whole(const std::string& s, long long lo, long long hi) {
    long long v = 0;
    return ParseWhole(s, v) && v >= lo && v <= hi;
}

bool Decimal(const std::string& s) {
    double v = 0;
    // The test v == v refuses NaN, and the bounds refuse infinities.
    return ParseDecimal(s, v) && v == v && v < 1e300 && v > -1e300;
}

// These are the bounds of a 32-bit signed integer.
constexpr long long INT32_LO = -2147483647LL - 1, INT32_HI = 2147483647LL;

// "COMn,baud,parity,data bits,stop bits", or "COM-1" for no port.
bool Port(const std::string& v) {
    // The value is upper-cased first, so "com2,9600,none,8,1" passes as COM2,9600,NONE,8,1.
    const std::vector<std::string> f = Split(Upper(v), ',');
    if (f.size() == 1) return f[0] == "COM-1";
    // The port number must follow "COM" directly and lie from 1 to 255, so COM0 and COM256 are
    // refused.
    if (f.size() != 5 || f[0].rfind("COM", 0) != 0 || !Whole(f[0].substr(3), 1, 255)) return false;
    bool baud = false;
    // Baud rates are matched as exact texts, so "09600" or " 9600" is refused.
    for (const char* b :
         {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200", "128000", "230400", "256000"})
        baud = baud || f[1] == b;
    const bool parity = f[2] == "NONE" || f[2] == "EVEN" || f[2] == "ODD";
    const bool stop = f[4] == "1" || f[4] == "1.5" || f[4] == "2";
    return baud && parity && Whole(f[3], 5, 8) && stop;
}

bool AllWhole(const std::vector<std::string>& fields) {
    for (const std::string& f : fields)
        if (!Whole(Trimmed(f), INT32_LO, INT32_HI)) return false;
    return true;
}

// 27 comma fields at most: 12 flags, the date-part order as up to nine
// numbers separated by ":", then 14 settings; missing trailing fields read as 0.
bool SpecialFunctions(const std::string& v) {
    const std::vector<std::string> f = Split(v, ',');
    if (f.size() > 27) return false;
    for (size_t i = 0; i < f.size(); ++i) {
        // Field 12, the 13th, is the colon list checked below. Every other field is trimmed and
        // must be a 32-bit whole number.
        if (i != 12 && !Whole(Trimmed(f[i]), INT32_LO, INT32_HI)) return false;
        if (i == 12) {
            const std::vector<std::string> order = Split(f[i], ':');
            // Each of up to nine order parts is trimmed and tested by AllWhole.
            if (order.size() > 9 || !AllWhole(order)) return false;
        }
    }
    return true;
}

// Name, driver, server, a flag, database, user and password.
bool DatabaseSource(const std::string& v) {
    const std::vector<std::string> f = Split(v, ',');
    // Only the name's presence and the flag are tested; driver, server, database, user and
    // password may be any text, even empty.
    return f.size() == 7 && !Trimmed(f[0]).empty() && Whole(Trimmed(f[3]), INT32_LO, INT32_HI);
}

bool Ipv4(const std::string& v) {
    const std::vector<std::string> parts = Split(v, '.');
    if (parts.size() != 4) return false;
    for (const std::string& p : parts)
        if (p.empty() || p.size() > 3 || p.find_first_not_of("0123456789") != std::string::npos ||
            !Whole(p, 0, 255))
            return false;
    return true;
}

bool Printable(const std::string& v) {
    // The test goes by unsigned byte, so GB2312 bytes of 0x80 and above pass.
    for (unsigned char c : v)
        if (c < 0x20 || c == 0x7F) return false;
    return true;
}

bool PathCharacters(const std::string& v) {
    return v.find_first_of("*?\"<>|") == std::string::npos;
}

EnvValueRule RuleFor(int index, int type, const std::string& v) {
    // The two index rows are tested before the type switch, so their type codes do not matter.
    if (index == 189) // the log switches
        return {Split(v, ',').size() <= 2 && AllWhole(Split(v, ',')) ? "" : "is not two whole numbers",
                "two whole numbers such as 0,0 (the first 1 turns the log on)"};
    if (index == 200) { // the camera system
        const std::vector<std::string> f = Split(v, ',');
        // Fields are not trimmed, so a leading space fails the address's digit test.
        const bool ok = f.size() == 4 && Ipv4(f[0]) && Whole(f[1], 1, 65535) && Whole(f[2], 0, INT32_HI) &&
                        Whole(f[3], 0, INT32_HI);
        return {ok ? "" : "is not an address, a port and two channels",
                "IPv4 address,port 1-65535,front channel,rear channel such as 192.168.0.200,10006,0,1"};
    }
    switch (type) {
    case 3:
        return {Decimal(v) ? "" : "is not a decimal number", "a decimal number such as 1.2"};
    case 5:
        return {
            Port(v) ? "" : "is not a port setting",
            "COM-1 (no port), or COMn,baud,parity,data bits,stop bits such as COM2,9600,NONE,8,1: n 1-255; "
            "baud 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 128000, 230400 or 256000; parity "
            "NONE, "
            "EVEN or ODD; data bits 5-8; stop bits 1, 1.5 or 2"};
    case 7:
        return {Whole(v, 0, INT32_HI) ? "" : "is not a whole number", "a whole number from 0 to 2147483647"};
    case 12:
        return {
            DatabaseSource(v) ? "" : "is not a database source",
            "7 comma fields: data source,driver,server,flag (a whole number),database,user,password such as "
            "VZ5,SQL Server,(local),1,VZ5,sa, "};
    case 14: {
        const std::vector<std::string> f = Split(v, ',');
        bool ok = f.size() == 8;
        for (const std::string& x : f)
            ok = ok && Decimal(Trimmed(x));
        return {ok ? "" : "is not 8 numbers", "8 comma-separated numbers such as 1,3000,0,2000,0,500,0,1000"};
    }
    case 15: {
        const std::vector<std::string> f = Split(v, ',');
        // Only the second field, the work mode, is tested; the model may be any text.
        return {f.size() == 2 && Whole(Trimmed(f[1]), INT32_LO, INT32_HI) ? ""
                                                                          : "is not a model and a work mode",
                "a product model and the work mode such as VZ5-ECM,1"};
    }
    case 19:
        return {SpecialFunctions(v) ? "" : "is not a special-function setting",
                "up to 27 comma-separated whole numbers, the 13th a list such as 0:1:2, as in "
                "1,1,0,0,0,1,0,0,0,0,0,0,0:1:2,0,0,0"};
    case 0:
    case 1:
    case 8:
    case 9:
    case 10:
    case 11:
    case 16:
    case 17:
        return {PathCharacters(v) ? "" : "has a character that no path holds",
                "a path without the characters * ? \" < > |"};
    default:
        return {"", "a text"};
    }
}

} // namespace

EnvValueRule CheckEnvValue(int index, int type, const std::string& value, const std::string& defaultValue) {
    // Control characters are refused before the default comparison, so even a value equal to the
    // default must be printable.
    if (!Printable(value)) return {"has a control character", "printable characters"};
    // A value equal to the default passes with no fault and no description.
    if (value == defaultValue) return {"", ""};
    return RuleFor(index, type, value);
}

} // namespace dorlixtool
