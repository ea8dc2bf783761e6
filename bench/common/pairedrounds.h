// Two sides of a comparison timed in turn (ours, peer, ours, peer, ...), so
// that a machine whose speed drifts during the run slows both alike. Each
// side's samples give min and median; the ratio of the medians is the
// figure to quote, never an absolute time from another run. Both the wall
// time and the processor time (user and system, of the process and of the
// children it waited for) are taken: on a machine that other work keeps
// busy the wall time counts the waits for a processor, the processor time
// does not.
#pragma once
#include "medians.h"
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vz5bench {

struct Samples {
    std::vector<double> wall, cpu; // seconds per call, one sample a round
};

struct PairedSamples {
    Samples ours, peer;
};

inline double CpuSeconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total += u.ru_utime.tv_sec + u.ru_stime.tv_sec + 1e-6 * (u.ru_utime.tv_usec + u.ru_stime.tv_usec);
    }
    return total;
}

// One warm-up call of each side, then `rounds` rounds; a sample is the mean
// of `batch` calls in a row, so that short calls are not lost in the clock.
inline PairedSamples RunPaired(int rounds, int batch, const std::function<void()>& ours,
                               const std::function<void()>& peer) {
    auto timed = [batch](const std::function<void()>& f, Samples& into) {
        const double cpu = CpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < batch; ++i) f();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        into.wall.push_back(took.count() / batch);
        into.cpu.push_back((CpuSeconds() - cpu) / batch);
    };
    ours();
    peer();
    PairedSamples s;
    for (int r = 0; r < rounds; ++r) {
        timed(ours, s.ours);
        timed(peer, s.peer);
    }
    return s;
}

// Two lines, wall and processor time: what was compared, both sides' min
// and median in milliseconds, the sample count and the ratio of medians
// (ours / peer).
inline void PrintPaired(const std::string& what, const std::string& peerName, const PairedSamples& s) {
    auto line = [&](const char* clock, const std::vector<double>& ours, const std::vector<double>& peer) {
        std::printf("%-30s %-4s ours min %8.3f median %8.3f ms | %s min %8.3f median %8.3f ms | %zu rounds | ratio %.3f\n",
                    what.c_str(), clock, 1e3 * Min(ours), 1e3 * Median(ours), peerName.c_str(), 1e3 * Min(peer),
                    1e3 * Median(peer), ours.size(), Median(ours) / Median(peer));
    };
    line("wall", s.ours.wall, s.peer.wall);
    line("cpu", s.ours.cpu, s.peer.cpu);
    std::fflush(stdout);
}

} // namespace vz5bench
