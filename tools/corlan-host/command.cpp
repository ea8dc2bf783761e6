/*
 * Turns a technician's command words into a protocol frame. ParseCommand converts every word after
 * the first into a long, then CheckCommand looks up the first word in a fixed table of syntaxes
 * and tests how many numbers there are and their ranges. CommandFrame lays the checked numbers out
 * as a body of key=value pairs and hands it to MakeFrame. The table is the only source of each
 * command's argument names, order and limits, so usage text and range messages both come from it.
 */
#include "command.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "frame.h"

namespace corlanhost {

namespace {

// One argument's name as shown in usage, with inclusive bounds: a value equal to lo or hi passes.
struct Range {
    const char* name;
    long lo, hi;
};

struct Syntax {
    const char* word;
    std::vector<Range> args;
};

// Card indexes run 0..13; a position is one of the cylinder's 16; a link byte
// is one of 256 and holds a byte.
const std::vector<Syntax>& Syntaxes() {
    // The table is built once, on the first call, and never changed, so the pointers that Find
    // returns into it stay valid.
    static const std::vector<Syntax> syntaxes = {
        {"out", {{"slot", 0, 13}, {"ch", 0, 255}, {"level", 0, 1}}},
        {"step", {{"slot", 0, 13}, {"ch", 0, 255}, {"steps", -INT_MAX, INT_MAX}}},
        {"clrcnt", {{"slot", 0, 13}, {"ch", 0, 255}}},
        {"dg", {{"slot", 0, 13}, {"ch", 0, 255}, {"pos", 0, 15}}},
        {"link", {{"ch", 0, 255}, {"value", 0, 255}}},
    };
    return syntaxes;
}

// Compares the first word against each entry, exactly and case-sensitively. Returns null when no
// entry matches.
const Syntax* Find(const std::string& word) {
    for (const Syntax& s : Syntaxes())
        if (word == s.word) return &s;
    return nullptr;
}

} // namespace

bool CheckCommand(const Command& cmd, std::string& why) {
    const Syntax* syntax = Find(cmd.word);
    if (!syntax) {
        why = "unknown command '" + cmd.word + "' (out, step, clrcnt, dg, link)";
        return false;
    }
    // The usage text is built from the table, e.g. "dg <slot> <ch> <pos>".
    std::string usage = cmd.word;
    for (const Range& r : syntax->args)
        usage += std::string(" <") + r.name + ">";
    // The count is checked before the ranges, so a command with a missing number reports usage
    // rather than a range error.
    if (cmd.args.size() != syntax->args.size()) {
        why = "usage: " + usage;
        return false;
    }
    for (size_t i = 0; i < cmd.args.size(); ++i) {
        const Range& r = syntax->args[i];
        // The first argument out of range decides the message: "out 14 5 1" gives "slot must be
        // 0..13".
        if (cmd.args[i] < r.lo || cmd.args[i] > r.hi) {
            why = std::string(r.name) + " must be " + std::to_string(r.lo) + ".." + std::to_string(r.hi);
            return false;
        }
    }
    return true;
}

bool ParseCommand(const std::vector<std::string>& words, Command& cmd, std::string& why) {
    if (words.empty()) {
        why = "no command";
        return false;
    }
    cmd.word = words[0];
    cmd.args.clear();
    for (size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        char* end = nullptr;
        errno = 0;
        long v = strtol(w.c_str(), &end, 10);
        // end must reach the terminator, so "12x" fails. A sign is accepted, which step needs for
        // negative counts. ERANGE rejects values beyond a long.
        if (w.empty() || *end != '\0' || errno == ERANGE) {
            why = "not a number: '" + w + "'";
            return false;
        }
        cmd.args.push_back(v);
    }
    return CheckCommand(cmd, why);
}

std::string CommandFrame(const Command& cmd) {
    // at() throws when a branch reads more numbers than the command has, so only checked commands
    // belong here.
    auto n = [&](size_t i) { return std::to_string(cmd.args.at(i)); };
    std::string body;
    // An unknown word leaves body empty and still yields a CMD_CTL frame with that empty body.
    if (cmd.word == "out")
        body = "CMD=CTL_OUT;SlotID=" + n(0) + ";ChIdx=" + n(1) + ";CTL_OUT=" + n(2) + ";";
    else if (cmd.word == "step")
        body = "CMD=CTL_STEP;SlotID=" + n(0) + ";ChIdx=" + n(1) + ";CTL_STEP=" + n(2) + ";";
    else if (cmd.word == "clrcnt")
        body = "CMD=CTL_CLRCNT;SlotID=" + n(0) + ";ChIdx=" + n(1) + ";";
    else if (cmd.word == "dg")
        body = "CMD=CTL_DG;SlotID=" + n(0) + ";ChIdx=" + n(1) + ";CTL_DG=" + n(2) + ";";
    else if (cmd.word == "link")
        // The same message a controller sends for OUT on its network card.
        return MakeFrame("CMD_NET", ("Cmd=CTL_LINK;CTL_OUT=" + n(1) + ";ChIdx=" + n(0) + ";").c_str());
    return MakeFrame("CMD_CTL", body.c_str());
}

// Uses the same MakeFrame path as commands and differs from them only in its fixed body.
std::string RegisterFrame() {
    return MakeFrame("CMD_CTL", "CMD=NUL;");
}

} // namespace corlanhost
