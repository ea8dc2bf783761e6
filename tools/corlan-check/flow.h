// The flow pass: labels as GO finds them, function files as FL and IF open
// them, what each program reaches, how it ends, and what runs again and again.
#pragma once
#include "finding.h"
#include "program.h"

namespace corlancheck {

// Per program: labels, successors, reachability and its findings.
void AnalyseProgram(Task& T, Program& P, FindingList& Out);
// Per task: the files that FL and IF name, and which function files repeat.
void AnalyseCalls(Task& T, FindingList& Out);

// The function files an instruction may enter: the FL name, or the IF names other than NUL.
std::vector<std::string> CalledFiles(const Instr& I);

} // namespace corlancheck
