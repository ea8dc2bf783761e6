// Command-line arguments taken whole and checked against the field they go
// into. A refusal names the command, the argument and what is allowed:
//
//   dorlix packet put: id '150' is out of range; allowed: 200 to 499 (test items)
#pragma once
#include <string>

namespace dorlixtool {

// Exit code of a refused command line.
constexpr int REFUSED = 2;

// Prints "dorlix <command>: <name> '<text>' <why>; allowed: <allowed>" on
// standard error and returns REFUSED.
int Refuse(const std::string& command, const std::string& name, const std::string& text,
           const std::string& why, const std::string& allowed);

// A whole number: an optional minus sign and decimal digits (leading zeros
// stay decimal), or 0x and hexadecimal digits. Nothing before or after it.
bool ParseWhole(const std::string& text, long long& value);
// A decimal number ("12", "-0.5", "1.5e3"), whole text. One beyond a double
// comes out as an infinity or as a tiny non-zero value, never as 0.
bool ParseDecimal(const std::string& text, double& value);

// A whole number from lo to hi; refused (and false) otherwise. note follows
// the range in the refusal, e.g. "test items".
bool WholeArg(const std::string& command, const std::string& name, const std::string& text, long long lo,
              long long hi, long long& value, const std::string& note = {});
// A decimal number that a float32 field holds without turning it into an
// infinity or into zero.
bool FloatArg(const std::string& command, const std::string& name, const std::string& text, float& value);

// "lo to hi" with note in parentheses when given.
std::string RangeText(long long lo, long long hi, const std::string& note = {});

} // namespace dorlixtool
