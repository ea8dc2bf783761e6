// The syntax pass: every line of a program through the controller's own
// parser (SYNX::Explain), with what the parser silently skips or ignores.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "finding.h"
#include "source.h"
#include "synx.h"

namespace corlancheck {

// One line that the parser takes as an instruction.
struct Instr {
    int Line = 0;
    SYNXIDX Code = SYN_NUL;
    int Slot = 0;
    int Ch = -1;
    std::string Param;       // as the task passes it on: trimmed
    std::string_view Source; // the line in its file
    int KeyCol = 1;          // columns of the keyword and of arguments 0, 1, 2 (0 when absent)
    int ArgCol[3] = {};
    int ArgLen[3] = {};
    int KeyLen = 1;
};

// The arguments as the parser cuts them: positions in the trimmed text.
struct Layout {
    size_t InstEnd = 0; // end of the instruction part (first ';')
    size_t Semi2 = std::string::npos;
    size_t Colon1 = std::string::npos;
    size_t Colon2 = std::string::npos;
    size_t ArgsEnd = 0;
    size_t Commas = 0;    // commas of the argument list
    size_t Comma[3] = {}; // where the first three stand
    size_t ArgBegin(size_t k) const;
    size_t ArgEnd(size_t k) const;
    size_t Args() const { return Colon1 == std::string::npos ? 0 : Commas + 1; }
};
Layout LayoutOf(const std::string& Text);

// Parses every line of Src; instructions go to Instrs, findings to Out.
void ParseProgram(const SourceText& Src, FindingList& Out, std::vector<Instr>& Instrs);

// The keyword of the table nearest to Word (case ignored), or "" when none is near.
std::string NearestKeyword(const std::string& Word);

// A decimal integer as the controller's atoi reads it: optional blanks, sign and
// digits. Whole is false when other text follows; Fits is false beyond int.
struct Number {
    bool Digits = false; // at least one digit
    bool Whole = false;  // nothing but the number (and blanks)
    bool Fits = false;   // within int
    long long Value = 0; // what atoi gives, clamped to long long
};
Number ReadNumber(std::string_view Text);
// Text without blanks and line ends at either end, as READINI::Trim leaves it.
std::string Trimmed(std::string_view Text);

// Place of column Col (1-based) of line L of a program.
Place PlaceAt(const std::string& File, const Instr& L, int Col, int Span);

} // namespace corlancheck
