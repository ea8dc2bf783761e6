// Two commands timed as whole processes on the same input, in alternation:
// each round runs both, the first of the pair swapping from round to round,
// so that a machine that gets faster or slower during the run moves both
// sides alike. Wall time from spawn to reap; processor time (user and
// system) and peak memory from the kernel's accounting of the finished child
// (wait4). Processor time is the steadier figure on a loaded machine.
// A child's peak counts the peak of this process too (the kernel carries it
// over through fork and exec), so a benchmark keeps its own memory small:
// it writes its input files piece by piece, and the floor is printed. What is printed is the ratio of
// the medians: absolute times on a shared machine say little.
#pragma once
#include "medians.h"
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

extern char** environ;

namespace vz5bench {

struct Command {
    std::string label;
    std::vector<std::string> argv; // argv[0] is looked up in PATH
    std::string stdinPath = "/dev/null";
    std::string stdoutPath = "/dev/null";
};

struct ProcessRun {
    bool ok = false; // started, and ended with status 0
    double ms = 0;
    double cpuMs = 0; // user and system time of the child
    double peakMiB = 0;
};

inline ProcessRun RunTimed(const Command& c) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, c.stdinPath.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, c.stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> args;
    for (const std::string& a : c.argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ProcessRun run;
    pid_t pid = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return run;
    const auto t1 = std::chrono::steady_clock::now();
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
    run.cpuMs = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0; // KiB on Linux
    return run;
}

// Rounds from the command line ("--rounds N") or VZ5_BENCH_ROUNDS, at least 7.
inline int Rounds(int argc, char** argv, int fallback = 9) {
    int n = fallback;
    if (const char* env = getenv("VZ5_BENCH_ROUNDS")) n = atoi(env);
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--rounds") n = atoi(argv[i + 1]);
    return n < 7 ? 7 : n;
}

struct PairResult {
    bool ok = false;
    double timeRatio = 0; // median of a over median of b
    double cpuRatio = 0;
    double peakRatio = 0;
};

// One warm-up run of each side (file cache), then rounds alternating pairs.
inline PairResult ComparePair(const std::string& title, const Command& a, const Command& b, int rounds) {
    printf("== %s: whole processes, %d rounds, sides alternating ==\n", title.c_str(), rounds);
    rusage self{};
    getrusage(RUSAGE_SELF, &self);
    printf("   (no peak can read below this program's own, %.1f MiB)\n",
           static_cast<double>(self.ru_maxrss) / 1024.0);
    PairResult result;
    if (!RunTimed(a).ok || !RunTimed(b).ok) {
        printf("   a side failed to run: %s / %s\n\n", a.label.c_str(), b.label.c_str());
        return result;
    }
    std::vector<double> ms[2], cpu[2], peak[2];
    const Command* sides[2] = {&a, &b};
    for (int r = 0; r < rounds; ++r) {
        for (int k = 0; k < 2; ++k) {
            const int s = (r % 2 == 0) ? k : 1 - k;
            const ProcessRun run = RunTimed(*sides[s]);
            if (!run.ok) {
                printf("   %s failed in round %d\n\n", sides[s]->label.c_str(), r + 1);
                return result;
            }
            ms[s].push_back(run.ms);
            cpu[s].push_back(run.cpuMs);
            peak[s].push_back(run.peakMiB);
        }
    }
    printf("   %-28s %4s %9s %9s %12s %12s %15s\n", "side", "runs", "min ms", "median ms", "min cpu ms",
           "median cpu ms", "median peak MiB");
    for (int s = 0; s < 2; ++s)
        printf("   %-28s %4zu %9.1f %9.1f %12.1f %12.1f %15.1f\n", sides[s]->label.c_str(), ms[s].size(),
               Min(ms[s]), Median(ms[s]), Min(cpu[s]), Median(cpu[s]), Median(peak[s]));
    result.ok = true;
    result.timeRatio = Median(ms[0]) / Median(ms[1]);
    result.cpuRatio = Median(cpu[0]) / Median(cpu[1]);
    result.peakRatio = Median(peak[0]) / Median(peak[1]);
    printf("   ratio of medians, %s / %s: wall time %.2f, cpu time %.2f, peak memory %.2f\n\n",
           a.label.c_str(), b.label.c_str(), result.timeRatio, result.cpuRatio, result.peakRatio);
    fflush(stdout);
    return result;
}

} // namespace vz5bench
