/*
 * Writes a check result in three forms: gcc-style lines with a source excerpt and caret, a JSON
 * object, or a SARIF 2.1.0 log. Each form walks Findings.All() in its order and then adds the
 * skipped items and notes. JsonString escapes every string in the JSON and SARIF forms, and
 * FileUri builds the SARIF artifact locations.
 */
#include "report.h"

#include <cctype>
#include <cstdio>

namespace corlancheck {

namespace {

#ifndef VZ5_VERSION
#define VZ5_VERSION "0"
#endif

constexpr size_t SHOWN = 160; // characters of a long source line shown around the caret

// Length of the UTF-8 sequence at Text[i], 0 when the bytes there are not one.
size_t Utf8Length(const std::string& Text, size_t i) {
    unsigned char c = static_cast<unsigned char>(Text[i]);
    // Lead bytes C2-DF start 2-byte sequences, E0-EF 3-byte and F0-F4 4-byte; C0, C1, continuation
    // bytes and F5 or above give 0. For example, C3 A9 gives 2.
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    // A sequence cut off by the end of the text counts as none.
    if (n == 0 || i + n > Text.size()) return 0;
    for (size_t k = 1; k < n; ++k)
        if ((static_cast<unsigned char>(Text[i + k]) & 0xC0) != 0x80) return 0;
    return n;
}

// One source line for the terminal: tabs as spaces, other controls as '?', and
// the caret column moved along with them.
std::string Displayed(const std::string& Line, int Column, int& Caret) {
    // The CR of a PC's line end is no part of what is shown.
    std::string_view Raw = Line;
    if (!Raw.empty() && Raw.back() == '\r') Raw.remove_suffix(1);
    std::string out;
    Caret = 0;
    for (size_t i = 0; i < Raw.size(); ++i) {
        // Every input byte becomes exactly one output character, so a multi-byte UTF-8 character
        // shows as several '?'. A Column of 0 or below leaves the caret at 0.
        if (static_cast<int>(i) == Column - 1) Caret = static_cast<int>(out.size());
        unsigned char c = static_cast<unsigned char>(Raw[i]);
        if (c == '\t')
            out += ' ';
        else if (c < 0x20 || c == 0x7F || c >= 0x80)
            out += '?';
        else
            out += static_cast<char>(c);
    }
    if (Column - 1 >= static_cast<int>(Raw.size())) Caret = static_cast<int>(out.size());
    return out;
}

void SourceLines(std::ostream& Out, const Finding& F) {
    int caret = 0;
    std::string line = Displayed(F.Source, F.Column, caret);
    if (line.size() > SHOWN) {
        // The window starts 60 characters before the caret. With a 300-character line and the
        // caret at 200, it starts at 140 and holds characters 140-299; "..." shifts the caret to
        // 63, and nothing is cut at the end.
        size_t from = caret > 60 ? static_cast<size_t>(caret - 60) : 0;
        std::string cut = line.substr(from, SHOWN);
        if (from > 0) {
            cut = "..." + cut;
            caret = caret - static_cast<int>(from) + 3;
        }
        if (from + SHOWN < line.size()) cut += "...";
        line = cut;
    }
    char gutter[32];
    // "%5d | " and the mark line's "      | " are both 8 characters wide, so the caret lines up
    // under the source.
    snprintf(gutter, sizeof gutter, "%5d | ", F.Line);
    Out << gutter << line << "\n";
    std::string mark(static_cast<size_t>(caret), ' ');
    mark += '^';
    int span = F.Span > 1 ? F.Span : 1;
    // The span is clipped so the marks end at most one column past the line. With a 10-character
    // line, the caret at 8 and a span of 5, the span becomes 3: '^' then two '~'.
    if (caret + span > static_cast<int>(line.size()) + 1) span = static_cast<int>(line.size()) + 1 - caret;
    for (int k = 1; k < span; ++k)
        mark += '~';
    Out << "      | " << mark << "\n";
}

std::string Plural(int N, const char* Word) {
    return std::to_string(N) + " " + Word + (N == 1 ? "" : "s");
}

} // namespace

std::string JsonString(const std::string& Text) {
    std::string out = "\"";
    for (size_t i = 0; i < Text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(Text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            char u[8];
            snprintf(u, sizeof u, "\\u%04x", c);
            out += u;
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (size_t n = Utf8Length(Text, i)) {
            out.append(Text, i, n);
            i += n - 1;
        } else {
            char u[8];
            snprintf(u, sizeof u, "\\u%04x", c); // a byte of another code page, kept as Latin-1
            out += u;
        }
    }
    return out + "\"";
}

std::string FileUri(const std::string& Path) {
    std::string out = Path.empty() || Path[0] != '/' ? "" : "file://";
    for (unsigned char c : Path) {
        if (isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string SummaryLine(const Result& R) {
    std::string s;
    // "no findings" appears only when the list is empty; otherwise both counts are shown, for
    // example "0 errors and 2 warnings in 3 files (120 lines)".
    if (R.Findings.All().empty())
        s = "no findings";
    else
        s = Plural(R.Findings.Errors(), "error") + " and " + Plural(R.Findings.Warnings(), "warning");
    return s + " in " + Plural(R.Files, "file") + " (" + std::to_string(R.Lines) + " lines)";
}

void WriteGcc(std::ostream& Out, const Result& R) {
    for (const Finding& f : R.Findings.All()) {
        Out << f.File << ":" << f.Line << ":" << f.Column << ": " << SeverityName(f.Level) << ": "
            << f.Message << " [" << f.Code << "]\n";
        // An excerpt is shown only when the finding has a span and its source line text.
        if (f.Span > 0 && !f.Source.empty()) SourceLines(Out, f);
    }
    for (const std::string& n : R.Notes)
        Out << "corlan-check: note: " << n << "\n";
    for (const std::string& s : R.Skipped)
        Out << "corlan-check: note: " << s << "\n";
    Out << "corlan-check: " << SummaryLine(R) << "\n";
}

void WriteJson(std::ostream& Out, const Result& R) {
    Out << "{\n  \"tool\": \"corlan-check\",\n  \"version\": " << JsonString(VZ5_VERSION)
        << ",\n  \"findings\": [";
    bool first = true;
    for (const Finding& f : R.Findings.All()) {
        Out << (first ? "\n" : ",\n") << "    {\"code\": " << JsonString(f.Code)
            << ", \"severity\": " << JsonString(SeverityName(f.Level)) << ", \"file\": " << JsonString(f.File)
            << ", \"line\": " << f.Line << ", \"column\": " << f.Column
            << ", \"message\": " << JsonString(f.Message) << "}";
        first = false;
    }
    // An empty list closes on the same line as "[],".
    Out << (first ? "],\n" : "\n  ],\n");
    Out << "  \"summary\": {\"errors\": " << R.Findings.Errors()
        << ", \"warnings\": " << R.Findings.Warnings() << ", \"files\": " << R.Files
        << ", \"lines\": " << R.Lines << ", \"rackChecks\": " << (R.RackChecks ? "true" : "false")
        << ", \"skipped\": [";
    for (size_t i = 0; i < R.Skipped.size(); ++i)
        Out << (i ? ", " : "") << JsonString(R.Skipped[i]);
    Out << "], \"notes\": [";
    for (size_t i = 0; i < R.Notes.size(); ++i)
        Out << (i ? ", " : "") << JsonString(R.Notes[i]);
    Out << "]}\n}\n";
}

void WriteSarif(std::ostream& Out, const Result& R, int ExitCode) {
    // The rules array lists every code from AllCodes with its default level, and each result
    // points into it with ruleIndex.
    const auto& codes = AllCodes();
    Out << "{\n  \"$schema\": \"https://json.schemastore.org/sarif-2.1.0.json\",\n  \"version\": \"2.1.0\",\n"
        << "  \"runs\": [\n    {\n      \"tool\": {\n        \"driver\": {\n"
        << "          \"name\": \"corlan-check\",\n          \"version\": " << JsonString(VZ5_VERSION)
        << ",\n"
        << "          \"rules\": [";
    for (size_t i = 0; i < codes.size(); ++i) {
        const CodeInfo& c = codes[i];
        Out << (i ? ",\n" : "\n") << "            {\"id\": " << JsonString(c.Code)
            << ", \"name\": " << JsonString(c.Name)
            << ", \"shortDescription\": {\"text\": " << JsonString(c.Title) << "}"
            << ", \"help\": {\"text\": " << JsonString(std::string("See docs/plc-check.md, ") + c.Code + ".")
            << "}"
            << ", \"defaultConfiguration\": {\"level\": " << JsonString(SeverityName(SeverityOf(c.Code)))
            << "}}";
    }
    Out << "\n          ]\n        }\n      },\n";
    // main calls this only after Check succeeded, and the status it passes is the process exit
    // code.
    Out << "      \"invocations\": [\n        {\"executionSuccessful\": true, \"exitCode\": " << ExitCode
        << ", \"toolExecutionNotifications\": [";
    size_t n = 0;
    // Skipped items come before notes here, the reverse of the gcc form.
    for (const auto* list : {&R.Skipped, &R.Notes})
        for (const std::string& s : *list)
            Out << (n++ ? ", " : "") << "{\"level\": \"note\", \"message\": {\"text\": " << JsonString(s)
                << "}}";
    Out << "]}\n      ],\n      \"results\": [";
    bool first = true;
    for (const Finding& f : R.Findings.All()) {
        size_t index = 0;
        // A linear search gives the code's position in the rules array written above.
        while (index < codes.size() && f.Code != codes[index].Code)
            ++index;
        Out << (first ? "\n" : ",\n") << "        {\"ruleId\": " << JsonString(f.Code)
            << ", \"ruleIndex\": " << index << ", \"level\": " << JsonString(SeverityName(f.Level))
            << ", \"message\": {\"text\": " << JsonString(f.Message)
            << "}, \"locations\": [{\"physicalLocation\": {\"artifactLocation\": {\"uri\": "
            << JsonString(FileUri(f.File)) << "}, \"region\": {\"startLine\": " << f.Line;
        // endColumn is one past the last marked column: column 5 with span 3 gives 8.
        if (f.Span > 0) Out << ", \"startColumn\": " << f.Column << ", \"endColumn\": " << f.Column + f.Span;
        Out << "}}}]}";
        first = false;
    }
    Out << (first ? "]\n" : "\n      ]\n") << "    }\n  ]\n}\n";
}

} // namespace corlancheck
