// The programs of a run directory as the checker holds them: per task folder
// the reset program, the flow and the function files, each parsed.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "source.h"
#include "syntax.h"

namespace corlancheck {

enum class Role { Reset, Flow, Function };

struct Program {
    std::string Name; // as the controller opens it: "plc<n>/" + Name
    Role Kind = Role::Function;
    SourceText Src;
    bool Usable = false; // read, and text
    std::vector<Instr> Instrs;

    // Filled by the flow pass.
    std::vector<int> Next; // the one successor of each instruction; -1 none, Instrs.size() the file's end
    std::vector<char> Reachable;
    std::vector<char> OnCycle; // runs again and again within the file
    bool Repeated = false;     // a function file entered again and again
    std::map<int, int> Labels; // label number -> index of the first instruction after it, -1 none
    bool Main() const { return Kind != Role::Function; }
};

struct Task {
    int No = 1;
    std::string Dir;     // on disk, ending in '/'
    std::string Display; // as shown, ending in '/'
    bool Exists = false;
    bool Runs = true;
    std::map<std::string, Program> Programs;
    std::vector<std::string> Listing; // names in the folder, for the case hints

    Program* Find(Role Kind);
};

// What FL and IF name, looked up as the controller opens it.
enum class Lookup { Found, CaseDiffers, Missing, NotAFile, TooLong };
Lookup FindFunctionFile(const Task& T, const std::string& Name, std::string& Actual);

} // namespace corlancheck
