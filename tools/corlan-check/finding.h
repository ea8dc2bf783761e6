// Findings: a stable code, its severity, a place in a file and a message.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace corlancheck {

enum class Severity { Error, Warning };

struct Finding {
    std::string Code; // "E101"; the letter gives the severity
    Severity Level = Severity::Error;
    std::string File; // path as shown to the user
    int Line = 1;     // 1-based
    int Column = 1;   // 1-based, in bytes of the line
    int Span = 0;     // characters the caret marks; 0 for a finding about a whole file
    std::string Message;
    std::string Source; // the source line for the caret display, empty for a whole file
};

struct CodeInfo {
    const char* Code;
    const char* Name;  // CamelCase name (SARIF rule name)
    const char* Title; // one line: what the code reports
};

// Every code the checker emits, in code order.
const std::vector<CodeInfo>& AllCodes();
const CodeInfo* FindCode(const std::string& Code);
Severity SeverityOf(const std::string& Code);
const char* SeverityName(Severity Level);

// A place in a file: line, column and width of what the caret marks.
struct Place {
    std::string File;
    int Line = 1;
    int Column = 1;
    int Span = 0;
    std::string_view Source; // must live until the finding is added
};

class FindingList {
  public:
    void Add(const std::string& Code, const Place& Where, const std::string& Message);
    const std::vector<Finding>& All() const { return Items; }
    int Errors() const;
    int Warnings() const;
    // By file, line and column; findings of one place keep their order.
    void Sort();

  private:
    std::vector<Finding> Items;
};

// Text for a message: printable ASCII as it is, every other byte as \xNN, cut
// after Max bytes with "...".
std::string Shown(std::string_view Text, size_t Max = 60);

} // namespace corlancheck
