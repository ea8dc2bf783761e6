// Whole-text number parsing and the refusal message of the tool.
#include "args.h"

#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dorlixtool {

int Refuse(const std::string& command, const std::string& name, const std::string& text,
           const std::string& why, const std::string& allowed) {
    std::fprintf(stderr, "dorlix %s: %s '%s' %s; allowed: %s\n", command.c_str(), name.c_str(), text.c_str(),
                 why.c_str(), allowed.c_str());
    return REFUSED;
}

bool ParseWhole(const std::string& text, long long& value) {
    const char* s = text.c_str();
    const bool negative = *s == '-';
    if (negative) ++s;
    int base = 10;
    if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s += 2;
    }
    // strtoll alone would take blanks, a plus sign or a second sign.
    if (*s == '\0' || std::strspn(s, base == 16 ? "0123456789abcdefABCDEF" : "0123456789") != std::strlen(s))
        return false;
    errno = 0;
    const unsigned long long magnitude = std::strtoull(s, nullptr, base);
    if (errno == ERANGE || magnitude > 9223372036854775807ULL) return false;
    value = negative ? -static_cast<long long>(magnitude) : static_cast<long long>(magnitude);
    return true;
}

bool ParseDecimal(const std::string& text, double& value) {
    // Digits, one sign, a point and an exponent only: no blanks, no "inf",
    // "nan" or hexadecimal forms that strtod would take as well.
    if (text.empty() || std::strspn(text.c_str(), "0123456789+-.eE") != text.size()) return false;
    if (text.find_first_of("0123456789") == std::string::npos) return false;
    char* end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    if (*end != '\0') return false;
    // Beyond a double either way: an infinity, or a zero that was not written as one.
    if (errno == ERANGE) value = std::fabs(value) < 1 ? (value < 0 ? -DBL_MIN : DBL_MIN) / 2 : HUGE_VAL;
    return true;
}

std::string RangeText(long long lo, long long hi, const std::string& note) {
    std::string range = std::to_string(lo) + " to " + std::to_string(hi);
    return note.empty() ? range : range + " (" + note + ")";
}

bool WholeArg(const std::string& command, const std::string& name, const std::string& text, long long lo,
              long long hi, long long& value, const std::string& note) {
    const std::string allowed = "a whole number from " + RangeText(lo, hi, note);
    if (!ParseWhole(text, value)) {
        Refuse(command, name, text, "is not a whole number", allowed);
        return false;
    }
    if (value < lo || value > hi) {
        Refuse(command, name, text, "is out of range", allowed);
        return false;
    }
    return true;
}

bool FloatArg(const std::string& command, const std::string& name, const std::string& text, float& value) {
    const std::string allowed =
        "a decimal number from -3.4028e38 to 3.4028e38 (float32; below 1.4e-45 only 0)";
    double v = 0;
    if (!ParseDecimal(text, v)) {
        Refuse(command, name, text, "is not a decimal number", allowed);
        return false;
    }
    const double magnitude = std::fabs(v);
    if (!std::isfinite(v) || magnitude > FLT_MAX || (magnitude != 0 && magnitude < FLT_TRUE_MIN)) {
        Refuse(command, name, text, "is out of range", allowed);
        return false;
    }
    value = static_cast<float>(v);
    return true;
}

} // namespace dorlixtool
