// The three output forms: gcc's (what editors and CI problem matchers read),
// JSON, and SARIF 2.1.0 (what code scanning reads).
#pragma once
#include <ostream>
#include <string>

#include "checker.h"

namespace corlancheck {

enum class Format { Gcc, Json, Sarif };

void WriteGcc(std::ostream& Out, const Result& R);
void WriteJson(std::ostream& Out, const Result& R);
void WriteSarif(std::ostream& Out, const Result& R, int ExitCode);

// "2 errors and 1 warning in 5 files (120 lines)".
std::string SummaryLine(const Result& R);

// A JSON string literal of Text (bytes outside printable ASCII escaped).
std::string JsonString(const std::string& Text);
// A relative or file: URI of a path as shown.
std::string FileUri(const std::string& Path);

} // namespace corlancheck
