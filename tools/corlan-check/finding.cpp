/*
 * Holds the table of finding codes and the list that collects findings while a check runs. A
 * code's severity comes from its first letter, not from the table, so SeverityOf, FindingList::Add
 * and the counts all follow that letter. Add turns a Place into a Finding, clamping its position
 * and copying the source text. Sort orders the list for output, and Shown turns arbitrary bytes
 * into printable message text.
 */
#include "finding.h"

#include <algorithm>
#include <cstdio>

namespace corlancheck {

const std::vector<CodeInfo>& AllCodes() {
    // Built once, on the first call, and kept for the rest of the program. The hundreds digit
    // groups the codes: 1 for the form of a line, 2 for jumps, reachability and the task's files,
    // 3 for cards and parameters, and 4 for CalibTab.ini and userinfo.txt.
    static const std::vector<CodeInfo> codes = {
        {"E101", "UnknownKeyword", "unknown keyword: the controller skips the line"},
        {"E102", "MissingArgument",
         "an argument that the keyword's form needs is missing: the line is skipped"},
        {"E103", "LineTooLong", "line of 1000 characters or more: the line is skipped"},
        {"E104", "NotANumber", "card, channel or number argument that is not a number"},
        {"W105", "TextAfterSecondColon", "text after a second ':' is ignored"},
        {"W106", "TextAfterSecondSemicolon", "text after a second ';' is ignored"},
        {"W107", "ExtraArguments", "arguments beyond those of the keyword's form are ignored"},
        {"W108", "NoEffect", "instruction that has no effect"},
        {"E109", "NulByte", "NUL byte in a line: the controller reads the line only up to it"},
        {"E110", "NotText", "not a text file"},
        {"E111", "CrLineEnds", "CR line ends: the controller reads up to the next LF as one line"},
        {"W112", "FreeText", "free text without ';': the controller skips it as a comment"},
        {"E201", "MissingLabel", "GO to a label that its file does not define"},
        {"W202", "DuplicateLabel", "label defined twice: GO jumps to the first"},
        {"E203", "MissingFunctionFile", "FL or IF names a function file the controller cannot open"},
        {"E204", "MainProgramRunsOff", "main program can run past its last line without END or EXIT"},
        {"E205", "FunctionRunsOff", "function file can run past its last line without END"},
        {"W206", "Unreachable", "lines that no path of the program reaches"},
        {"E207", "MissingReset", "RESET.PLC missing for a task that runs"},
        {"E208", "MissingFlowAutoRun", "FLOW.PLC missing though G_AR starts it"},
        {"W209", "MissingFlow", "FLOW.PLC missing: the Enter key cannot start a flow"},
        {"W210", "ExitInFunction",
         "EXIT in a function file: the main program ends, the function file runs on"},
        {"W211", "EmptyLoop", "GO back to its own label with nothing between: the task spins there"},
        {"W212", "TaskNotRun", "task folder of a task that the controller does not run"},
        {"E213", "AutoRunNeverFires", "G_AR armed but RESET.PLC never reaches EXIT"},
        {"W214", "ResetRestarts", "RESET.PLC reaches END and starts again instead of ending with EXIT"},
        {"E215", "Unreadable", "program file that cannot be read"},
        {"E301", "CardIndexOutOfTable", "card index outside the card table (0-13)"},
        {"E302", "NotSupportedByCard", "instruction that the card model at that index does not carry out"},
        {"E303", "ChannelOutOfRange", "channel outside the card model's range"},
        {"E304", "ParameterOutOfRange", "parameter value outside its field's range, or not a number"},
        {"E305", "MissingParameterField", "parameter lacks a field that the instruction needs"},
        {"E306", "NoCard", "no card at that card index in the rack"},
        {"W307", "OutputToHost", "OUT on an empty slot goes to the host as CMD_LINK"},
        {"W308", "ValueReadDifferently",
         "parameter value that the card reads differently from how it is written"},
        {"E309", "UnregisteredDevice", "link OUT to a virtual device that no G_ADD_VD registers"},
        {"W310", "ServoMoveWithoutTarget",
         "servo DG to a stored position that holds no value: it moves 0 steps"},
        {"W311", "ServoMoveRepeated", "servo DG repeated in a loop: it moves only the first time"},
        {"W312", "NoEffectOnCard", "instruction that does nothing on this card model"},
        {"E313", "BadTableArgument", "G_SETPOT or G_CALIB argument that is not taken: nothing is stored"},
        {"W314", "TableEntriesIgnored", "G_SETPOT or G_CALIB entries that are ignored"},
        {"E315", "BadDeviceAddress", "G_ADD_VD with an address or port that cannot be reached"},
        {"W316", "CalibrationOutOfRange", "calibration voltage outside the analog card's range"},
        {"W317", "CalibrationNotRead", "calibration table that no card reads"},
        {"W318", "ExtraFields", "parameter fields beyond those the card reads are ignored"},
        {"E401", "CalibFileUnparsable", "CalibTab.ini cannot be parsed: no table is read or written"},
        {"W402", "CalibSectionNotRead", "CalibTab.ini section that no card reads"},
        {"E403", "CalibKeyMissing", "CalibTab.ini section without Voltage or True: the table is not loaded"},
        {"W404", "CalibEntriesIgnored", "CalibTab.ini entries that are ignored or read as 0"},
        {"E405", "CalibBadValue", "CalibTab.ini value that is not a number, or voltages not ascending"},
        {"E406", "UserinfoUnparsable",
         "userinfo.txt cannot be parsed: the keypad cannot rewrite the address"},
        {"W407", "UserinfoNoAddress", "userinfo.txt without [LOCAL_MACHINE] IPAddress"},
        {"E408", "UserinfoBadAddress", "userinfo.txt IPAddress that is not an IPv4 address"},
        {"W409", "UserinfoMissing", "no userinfo.txt in the run directory"},
    };
    return codes;
}

// Linear search by exact code text, case included; returns null when the code is not in the table.
const CodeInfo* FindCode(const std::string& Code) {
    for (const CodeInfo& c : AllCodes())
        if (Code == c.Code) return &c;
    return nullptr;
}

// Only a leading 'W' makes a warning. Any other text, the empty string included, counts as an
// error, so a code missing from the table still yields an error finding.
Severity SeverityOf(const std::string& Code) {
    return !Code.empty() && Code[0] == 'W' ? Severity::Warning : Severity::Error;
}

const char* SeverityName(Severity Level) {
    return Level == Severity::Warning ? "warning" : "error";
}

void FindingList::Add(const std::string& Code, const Place& Where, const std::string& Message) {
    Finding f;
    f.Code = Code;
    f.Level = SeverityOf(Code);
    f.File = Where.File;
    f.Line = Where.Line < 1 ? 1 : Where.Line;
    f.Column = Where.Column < 1 ? 1 : Where.Column;
    f.Span = Where.Span;
    f.Message = Message;
    f.Source = std::string(Where.Source);
    Items.push_back(std::move(f));
}

// Counts the findings whose level is Error, walking the whole list on each call.
int FindingList::Errors() const {
    return static_cast<int>(std::count_if(Items.begin(), Items.end(),
                                          [](const Finding& f) { return f.Level == Severity::Error; }));
}

// With only two levels, every finding that is not an error is a warning, so the count needs no
// second walk.
int FindingList::Warnings() const {
    return static_cast<int>(Items.size()) - Errors();
}

// stable_sort keeps findings with the same file, line and column in the order they were added.
// File names compare as plain byte strings, so "B.PLC" sorts before "a.plc".
void FindingList::Sort() {
    std::stable_sort(Items.begin(), Items.end(), [](const Finding& a, const Finding& b) {
        if (a.File != b.File) return a.File < b.File;
        if (a.Line != b.Line) return a.Line < b.Line;
        return a.Column < b.Column;
    });
}

// Counts bytes of Text, not characters of the result. Reaching the byte after Max bytes appends
// "..." and stops, so "abcd" with Max 3 gives "abc..." while "abc" stays whole. A byte outside
// 0x20-0x7E, such as a tab or any UTF-8 byte, becomes four characters, as in "\x09", so the result
// can be longer than Max.
std::string Shown(std::string_view Text, size_t Max) {
    std::string out;
    size_t n = 0;
    for (unsigned char c : Text) {
        if (n++ == Max) {
            out += "...";
            break;
        }
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

} // namespace corlancheck
