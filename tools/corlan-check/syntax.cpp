/*
 * Runs each line of a program through the controller's own parser, SynxClass.Explain, and reports
 * what that parser would skip or quietly ignore. ParseProgram walks Src.Lines with one reused
 * LineView, reports NUL bytes and overlong lines, then asks Explain for a code. A refused line
 * (SYN_NUL) goes to CheckRefused for a diagnosis; an accepted one goes to CheckInstruction and
 * then becomes an Instr holding its keyword and argument columns. LayoutOf finds the ';', ':' and
 * ',' positions in the trimmed text, and LineContext::At adds View.Start to map them back to
 * columns of the raw line.
 */
#include "syntax.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "readini.h"
#include "stricmp.h"

namespace corlancheck {

namespace {

// Size of the param and comment buffers handed to Explain; both must be at least this large.
constexpr size_t PARAMBUF = 1000; // the task's parameter and comment buffers

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The range [from, to) is clipped to the string, so an empty or out-of-range span gives false.
bool HasText(std::string_view s, size_t from, size_t to) {
    for (size_t i = from; i < to && i < s.size(); ++i)
        if (!Blank(s[i])) return true;
    return false;
}

// Instructions that the interpreter carries out as nothing.
bool WithoutEffect(SYNXIDX Code) {
    switch (Code) {
    case SYN_PARAM:
    case SYN_MFL0:
    case SYN_MFL1:
    case SYN_MFL2:
    case SYN_MFL0END:
    case SYN_MFL1END:
    case SYN_MFL2END:
    case SYN_RSTMOT:
    case SYN_SMOT:
    case SYN_MOZ:
    case SYN_RSTMOZ:
    case SYN_LMOZ:
    case SYN_LED:
    case SYN_DGO:
    case SYN_LDGI:
    case SYN_OUTE:
    case SYN_G_C_NET:
    case SYN_LINK:
        return true;
    default:
        return false;
    }
}

// K3, and any form not listed, falls through to the three-argument wording.
const char* FormText(SYNXIDX Code) {
    switch (SynxForm(Code)) {
    case SYNFORM_N1:
        return Code == SYN_FL ? "a file name" : "a number";
    case SYNFORM_N0:
        return "a label number";
    case SYNFORM_E0:
        return "no arguments";
    case SYNFORM_K2:
        return "card and channel";
    case SYNFORM_K3:
        break;
    }
    return "card, channel and parameter";
}

// What the line lacks, for a known keyword that the parser refused.
std::string Missing(SYNXIDX Code, const Layout& L) {
    // With no ':' the whole argument list is absent. For card forms, fewer than two arguments
    // means the channel is missing: "OUT:2" has Args() == 1, which gives "the channel".
    if (L.Colon1 == std::string::npos) return "the ':' and its arguments";
    size_t args = L.Args();
    SYNXFORM form = SynxForm(Code);
    if (form == SYNFORM_K2 || form == SYNFORM_K3) {
        if (args < 2) return "the channel";
        return "the parameter";
    }
    return "its argument";
}

// Fills an (n+1) by (m+1) edit table. For example, "OTU" against "OUT" scores 1 through the swap
// rule rather than 2 substitutions.
int Distance(const std::string& a, const std::string& b) {
    // Damerau-Levenshtein (optimal string alignment): a swap of two letters is one edit.
    const size_t n = a.size(), m = b.size();
    std::vector<std::vector<int>> d(n + 1, std::vector<int>(m + 1));
    for (size_t i = 0; i <= n; ++i)
        d[i][0] = static_cast<int>(i);
    for (size_t j = 0; j <= m; ++j)
        d[0][j] = static_cast<int>(j);
    for (size_t i = 1; i <= n; ++i) {
        for (size_t j = 1; j <= m; ++j) {
            int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    }
    return d[n][m];
}

std::string Upper(const std::string& s) {
    std::string u = s;
    for (char& c : u)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return u;
}

// Whether the parser knows Keyword: it is asked with arguments of every form.
bool KnownKeyword(const std::string& Keyword) {
    // The appended ":0,0,0" supplies a ':' and three numeric arguments, so a refusal reflects the
    // keyword rather than missing arguments. Any code other than SYN_NUL counts as known.
    std::string probe = Keyword + ":0,0,0";
    int slot = 0, ch = 0;
    char param[PARAMBUF], comment[PARAMBUF];
    return SynxClass.Explain(probe.c_str(), &slot, &ch, param, comment) != SYN_NUL;
}

struct LineContext {
    const SourceText& Src;
    const LineView& View;
    FindingList& Out;

    // Pos is an offset in View.Text. Adding Start makes it an offset in Raw, and +1 makes it
    // 1-based: with Raw "  OUT:1", Start 2 and Pos 4, the column is 7. A Span of 0 becomes 1, so a
    // caret always shows.
    Place At(size_t Pos, size_t Span) const {
        Place p;
        p.File = Src.Display;
        p.Line = View.Number;
        p.Column = View.Start + static_cast<int>(Pos) + 1;
        p.Span = static_cast<int>(Span == 0 ? 1 : Span);
        p.Source = View.Raw;
        return p;
    }
};

// Column range of argument k without its blanks.
void ArgSpan(const std::string& Text, const Layout& L, size_t k, size_t& Pos, size_t& Len) {
    // For an absent argument, ArgBegin and ArgEnd both return ArgsEnd, so Len comes out 0.
    size_t b = L.ArgBegin(k), e = L.ArgEnd(k);
    while (b < e && Blank(Text[b]))
        ++b;
    while (e > b && Blank(Text[e - 1]))
        --e;
    Pos = b;
    Len = e - b;
}

void CheckNumber(const LineContext& C, const Layout& L, size_t k, const char* What) {
    const std::string& t = C.View.Text;
    size_t pos, len;
    ArgSpan(t, L, k, pos, len);
    Number n = ReadNumber(std::string_view(t).substr(pos, len));
    // Only a whole, in-range integer passes silently; the final else covers digits followed by
    // other text, such as "12x", which reads 12.
    if (n.Whole && n.Fits) return;
    std::string arg = t.substr(pos, len);
    std::string msg;
    if (arg.empty())
        msg = std::string("empty ") + What + ": the controller reads 0";
    else if (!n.Digits)
        msg = std::string(What) + " '" + Shown(arg) + "' is not a number: the controller reads 0";
    else if (!n.Fits)
        msg = std::string(What) + " '" + Shown(arg) + "' is out of range";
    else
        msg = std::string(What) + " '" + Shown(arg) + "' is not a number: the controller reads " +
              std::to_string(n.Value);
    // An empty or all-blank argument has no text of its own, so the caret goes to where the
    // argument begins.
    C.Out.Add("E104", C.At(arg.empty() ? L.ArgBegin(k) : pos, len), msg);
}

void CheckInstruction(const LineContext& C, const Layout& L, SYNXIDX Code) {
    const std::string& t = C.View.Text;
    const std::string_view kw = SYNXCMD[Code];
    // Colon2 is only ever set inside the instruction part, so this span never reaches into the
    // comment.
    if (L.Colon2 != std::string::npos && HasText(t, L.Colon2 + 1, L.InstEnd))
        C.Out.Add("W105", C.At(L.Colon2, 1), "text after the second ':' is ignored");
    if (L.Semi2 != std::string::npos && HasText(t, L.Semi2 + 1, t.size()))
        C.Out.Add("W106", C.At(L.Semi2, 1),
                  "text after the second ';' is ignored: only the first is a comment");
    if (WithoutEffect(Code)) {
        C.Out.Add("W108", C.At(0, L.Colon1 == std::string::npos ? L.InstEnd : L.Colon1),
                  std::string(kw) + " has no effect: the controller carries it out as nothing");
    }

    SYNXFORM form = SynxForm(Code);
    // Arguments the form reads; the rest of the list is ignored.
    size_t used = form == SYNFORM_E0 ? 0 : (form == SYNFORM_N0 || form == SYNFORM_N1) ? 1 : 3;
    if (used > 0 && L.Commas >= used && HasText(t, L.Comma[used - 1] + 1, L.ArgsEnd)) {
        size_t at = L.Comma[used - 1];
        C.Out.Add("W107", C.At(at, 1),
                  "text after argument " + std::to_string(used) + " is ignored: " + std::string(kw) +
                      " takes " + FormText(Code));
    }
    // The interpreter hands these no parameter.
    if ((Code == SYN_LMOT || Code == SYN_LDG || Code == SYN_RSTZ) && L.Args() >= 3 &&
        HasText(t, L.ArgBegin(2), L.ArgEnd(2))) {
        size_t pos, len;
        ArgSpan(t, L, 2, pos, len);
        C.Out.Add("W107", C.At(pos, len),
                  std::string(kw) + " takes no parameter: '" + Shown(t.substr(pos, len)) + "' is ignored");
    }
    // FL is skipped because its N1 argument is a file name, not a number.
    if (form == SYNFORM_N0 || (form == SYNFORM_N1 && Code != SYN_FL)) {
        CheckNumber(C, L, 0, form == SYNFORM_N0 ? "label number" : "argument");
    } else if (form == SYNFORM_K2 || form == SYNFORM_K3) {
        CheckNumber(C, L, 0, "card index");
        CheckNumber(C, L, 1, "channel");
    }
}

void CheckRefused(const LineContext& C, const Layout& L) {
    const std::string& t = C.View.Text;
    // Lines this long were already reported as E103 by ParseProgram.
    if (t.size() >= SYNLINEMAX) return; // reported as too long
    std::string inst = t.substr(0, L.InstEnd);
    if (Trimmed(inst).empty()) return; // blank or comment line
    size_t kwEnd = L.Colon1 == std::string::npos ? L.InstEnd : L.Colon1;
    size_t kwPos = 0;
    std::string keyword = Trimmed(t.substr(0, kwEnd));
    while (kwPos < kwEnd && Blank(t[kwPos]))
        ++kwPos;

    // The checks run in a fixed order: the NUL keyword, then a known keyword with bad arguments,
    // then a known first word followed by a blank, then free text, then an empty keyword, then an
    // unknown word with a suggestion.
    if (stricmp(keyword.c_str(), SYNXCMD[SYN_NUL]) == 0) {
        C.Out.Add("W108", C.At(kwPos, keyword.size()), "NUL never executes: the controller skips the line");
        return;
    }
    if (KnownKeyword(keyword)) {
        int code = 0;
        // Looks up the table index by exact, case-blind match. When several entries match, the
        // last one wins; if none matches, the code stays 0.
        for (int i = 1; i < SYNMAX; ++i)
            if (stricmp(keyword.c_str(), SYNXCMD[i]) == 0) code = i;
        SYNXIDX idx = static_cast<SYNXIDX>(code);
        std::string inst2 = Trimmed(t.substr(0, L.InstEnd));
        std::string why =
            L.Colon2 != std::string::npos ? " (the text after the second ':' does not count)" : "";
        // The caret goes just past the instruction text, where the missing part would stand.
        C.Out.Add("E102", C.At(kwPos + inst2.size(), 1),
                  "'" + Shown(inst2) + "' lacks " + Missing(idx, L) + why + ": " + SYNXCMD[idx] + " takes " +
                      FormText(idx) + "; the controller skips the line");
        return;
    }
    // A keyword, then a blank and the rest: the ':' was forgotten.
    size_t space = keyword.find_first_of(" \t");
    if (space != std::string::npos) {
        std::string first = keyword.substr(0, space);
        if (KnownKeyword(first)) {
            C.Out.Add("E102", C.At(kwPos + space, 1),
                      "'" + Shown(first) +
                          "' without ':' before its arguments: the controller skips the line");
            return;
        }
        // The first word is no keyword, so the line is treated as prose.
        C.Out.Add("W112", C.At(kwPos, 1),
                  "free text: the controller skips the line; begin comments with ';'");
        return;
    }
    if (keyword.empty()) {
        C.Out.Add("E101", C.At(kwPos, 1), "no keyword before ':': the controller skips the line");
        return;
    }
    std::string hint = NearestKeyword(keyword);
    std::string msg = "unknown keyword '" + Shown(keyword) + "'";
    if (!hint.empty()) msg += " (did you mean '" + hint + "'?)";
    msg += ": the controller skips the line";
    C.Out.Add("E101", C.At(kwPos, keyword.size()), msg);
}

} // namespace

// Argument 0 starts after the first ':'. Argument k starts after comma k-1 when that comma is
// among the three stored; otherwise it starts at ArgsEnd, which gives an empty span.
size_t Layout::ArgBegin(size_t k) const {
    if (Colon1 == std::string::npos) return ArgsEnd;
    return k == 0 ? Colon1 + 1 : (k - 1 < Commas && k - 1 < 3 ? Comma[k - 1] + 1 : ArgsEnd);
}

size_t Layout::ArgEnd(size_t k) const {
    return k < Commas && k < 3 ? Comma[k] : ArgsEnd;
}

Layout LayoutOf(const std::string& Text) {
    Layout L;
    // A ':' after the first ';' belongs to the comment and is never taken as Colon1. When no ':'
    // exists, find returns npos, the comparison fails, and Colon1 stays npos.
    size_t semi = Text.find(';');
    L.InstEnd = semi == std::string::npos ? Text.size() : semi;
    if (semi != std::string::npos) L.Semi2 = Text.find(';', semi + 1);
    size_t colon = Text.find(':');
    if (colon < L.InstEnd) {
        L.Colon1 = colon;
        size_t c2 = Text.find(':', colon + 1);
        if (c2 < L.InstEnd) L.Colon2 = c2;
    }
    // Arguments stop at the second ':' when there is one, so text after it never joins the last
    // argument.
    L.ArgsEnd = L.Colon2 != std::string::npos ? L.Colon2 : L.InstEnd;
    if (L.Colon1 != std::string::npos) {
        for (size_t i = L.Colon1 + 1; i < L.ArgsEnd; ++i)
            if (Text[i] == ',' && L.Commas++ < 3) L.Comma[L.Commas - 1] = i;
    }
    return L;
}

std::string Trimmed(std::string_view Text) {
    // READINI::Trim's characters, from both ends; the text stops at a NUL as a C string does.
    size_t end = Text.find('\0');
    if (end == std::string_view::npos) end = Text.size();
    size_t b = 0;
    while (b < end && Blank(Text[b]))
        ++b;
    while (end > b && Blank(Text[end - 1]))
        --end;
    return std::string(Text.substr(b, end - b));
}

Number ReadNumber(std::string_view Text) {
    Number n;
    size_t i = 0;
    // Leading whitespace is skipped as isspace defines it; after the digits, only Blank characters
    // may follow for the number to be Whole.
    while (i < Text.size() && isspace(static_cast<unsigned char>(Text[i])))
        ++i;
    bool neg = false;
    if (i < Text.size() && (Text[i] == '+' || Text[i] == '-')) neg = Text[i++] == '-';
    long long v = 0;
    bool big = false;
    size_t d = i;
    while (i < Text.size() && isdigit(static_cast<unsigned char>(Text[i]))) {
        // Once v passes (LLONG_MAX - 9) / 10, further digits set big and v stops growing, so huge
        // inputs never overflow.
        if (v > (LLONG_MAX - 9) / 10)
            big = true;
        else
            v = v * 10 + (Text[i] - '0');
        ++i;
    }
    n.Digits = i > d;
    size_t rest = i;
    while (rest < Text.size() && Blank(Text[rest]))
        ++rest;
    n.Whole = n.Digits && rest == Text.size();
    n.Value = neg ? -v : v;
    // Fits requires digits, no overflow and the int range: "2147483648" has Digits true but Fits
    // false.
    n.Fits = n.Digits && !big && n.Value >= INT_MIN && n.Value <= INT_MAX;
    return n;
}

std::string NearestKeyword(const std::string& Word) {
    std::string w = Upper(Word);
    std::string best;
    int bestDist = INT_MAX;
    for (int i = 1; i < SYNMAX; ++i) {
        std::string k = SYNXCMD[i];
        int d = Distance(w, k);
        // The strict comparison means a tie keeps the earlier table entry.
        if (d < bestDist) {
            bestDist = d;
            best = k;
        }
    }
    // Words of up to three letters may be one edit away; longer words may be two. "OTU" and "OUT"
    // are one edit apart, so it gets a suggestion.
    int allowed = w.size() <= 3 ? 1 : 2;
    return bestDist <= allowed ? best : "";
}

Place PlaceAt(const std::string& File, const Instr& L, int Col, int Span) {
    Place p;
    p.File = File;
    p.Line = L.Line;
    // A Col or Span of 0 or less falls back to the keyword column and a width of 1.
    p.Column = Col > 0 ? Col : L.KeyCol;
    p.Span = Span > 0 ? Span : 1;
    p.Source = L.Source;
    return p;
}

void ParseProgram(const SourceText& Src, FindingList& Out, std::vector<Instr>& Instrs) {
    Instrs.reserve(Src.Lines.size());
    LineView v;
    for (size_t i = 0; i < Src.Lines.size(); ++i) {
        ViewInto(v, Src.Lines[i], static_cast<int>(i + 1));
        LineContext c{Src, v, Out};
        // NulAt is 0-based, so the column is NulAt + 1, while the message gives the count of
        // characters read.
        if (v.NulAt >= 0) {
            Place p = c.At(0, 1);
            p.Column = v.NulAt + 1;
            Out.Add("E109", p,
                    "NUL byte: the controller reads this line only up to column " + std::to_string(v.NulAt));
        }
        bool comment = v.Text.empty() || v.Text[0] == ';';
        // Comment lines are exempt from the 1000-character rule, but not from being split into
        // pieces.
        if ((v.Text.size() >= SYNLINEMAX && !comment) || v.Pieces) {
            std::string msg = "line of " + std::to_string(v.Raw.size()) + " characters: ";
            msg += v.Text.size() >= SYNLINEMAX ? "lines of 1000 characters or more are skipped"
                                               : "the controller reads it in pieces of 1023 characters";
            if (v.Pieces) msg += "; characters from 1024 on are read as lines of their own";
            Out.Add("E103", c.At(0, 1), msg);
        }
        if (comment) continue; // blank or comment: no keyword to look up
        int slot = 0, ch = -1;
        char param[PARAMBUF], note[PARAMBUF];
        // Clearing only the first byte makes each buffer an empty C string before Explain writes
        // to it.
        param[0] = note[0] = '\0'; // as the task clears its buffer: the first byte only
        SYNXIDX code = SynxClass.Explain(v.Text.c_str(), &slot, &ch, param, note);
        Layout L = LayoutOf(v.Text);
        // SYN_NUL means the parser refused the line, so it yields no Instr.
        if (code == SYN_NUL) {
            CheckRefused(c, L);
            continue;
        }
        CheckInstruction(c, L, code);
        Instr in;
        in.Line = v.Number;
        in.Code = code;
        in.Slot = slot;
        in.Ch = ch;
        in.Param = Trimmed(param);
        in.Source = v.Raw;
        size_t kw = 0;
        while (kw < v.Text.size() && Blank(v.Text[kw]))
            ++kw;
        // This is the 1-based column of the first non-blank character in the raw line.
        in.KeyCol = v.Start + static_cast<int>(kw) + 1;
        // The length comes from the table spelling, which has the same length as the case-blind
        // match in the text.
        in.KeyLen = static_cast<int>(strlen(SYNXCMD[code]));
        // Arguments that are absent keep an ArgCol of 0; an empty argument that is present gets a
        // width of 1.
        for (size_t k = 0; k < 3 && k < L.Args(); ++k) {
            size_t pos, len;
            ArgSpan(v.Text, L, k, pos, len);
            in.ArgCol[k] = v.Start + static_cast<int>(pos) + 1;
            in.ArgLen[k] = static_cast<int>(len == 0 ? 1 : len);
        }
        Instrs.push_back(std::move(in));
    }
}

} // namespace corlancheck
