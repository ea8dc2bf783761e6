// A shell command line run to its end: its exit code and what it wrote on
// standard output (a command that wants its errors too says "2>&1").
#pragma once
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace vz5test {

struct ShellRun {
    int code = -1; // the exit code, -1 when the command did not exit normally
    std::string out;
};

inline ShellRun RunShell(const std::string& command) {
    ShellRun r;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    const int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

} // namespace vz5test
