// corlan-check: every PLC program of a run directory (or single program
// files) checked the way the controller will read and run it.
#pragma once
#include <string>
#include <vector>

#include "finding.h"

namespace corlancheck {

struct Options {
    std::vector<std::string> Paths; // run directories or program files
    std::string RackFile;           // --rack
    std::string Slots;              // --slots
    int Tasks = 0;                  // --tasks, 0 when not given
};

struct Result {
    FindingList Findings;
    int Files = 0;
    long Lines = 0;
    bool RackChecks = false;          // the card checks that need the rack were made
    std::vector<std::string> Skipped; // checks not made, and why
    std::vector<std::string> Notes;   // about the inputs (rack entries ignored, ...)
};

// False (with Error) when the checker cannot run: a path or the rack that
// cannot be read, options that do not fit together.
bool Check(const Options& O, Result& R, std::string& Error);

} // namespace corlancheck
