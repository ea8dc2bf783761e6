// Command frames of the host: the one builder that `send` and the web page use.
#pragma once
#include <string>
#include <vector>

namespace corlanhost {

// A command as the technician names it: word ("out", "step", "clrcnt", "dg",
// "link") and its numbers in the order of the command line.
struct Command {
    std::string word;
    std::vector<long> args;
};

// Parses "out 2 5 1" style arguments; false with a reason when the word is
// unknown, a number is missing, not a number, or out of its range.
bool ParseCommand(const std::vector<std::string>& words, Command& cmd, std::string& why);

// Checks the numbers of an already split command the same way.
bool CheckCommand(const Command& cmd, std::string& why);

// The frame of a checked command, e.g. "{CMD_CTL:CMD=CTL_OUT;SlotID=2;ChIdx=5;CTL_OUT=1;:<sum>}#".
std::string CommandFrame(const Command& cmd);

// The datagram a host sends to become a peer: a NUL command, which the
// controller queues and then does nothing with.
std::string RegisterFrame();

} // namespace corlanhost
