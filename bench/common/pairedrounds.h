// Two sides of a comparison timed in turn (ours, peer, ours, peer, ...), so
// that a machine whose speed drifts during the run slows both alike. Each
// side's samples give min and median; the ratio of the medians is the
// figure to quote, never an absolute time from another run.
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vz5bench {

struct PairedSamples {
    std::vector<double> ours, peer; // seconds per call, one sample a round
};

inline double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

inline double Min(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::min_element(v.begin(), v.end());
}

// One warm-up call of each side, then `rounds` rounds; a sample is the mean
// of `batch` calls in a row, so that short calls are not lost in the clock.
inline PairedSamples RunPaired(int rounds, int batch, const std::function<void()>& ours,
                               const std::function<void()>& peer) {
    auto timed = [batch](const std::function<void()>& f) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < batch; ++i) f();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        return took.count() / batch;
    };
    ours();
    peer();
    PairedSamples s;
    for (int r = 0; r < rounds; ++r) {
        s.ours.push_back(timed(ours));
        s.peer.push_back(timed(peer));
    }
    return s;
}

// One line: what was compared, both sides' min and median in milliseconds,
// the sample count and the ratio of medians (ours / peer).
inline void PrintPaired(const std::string& what, const std::string& peerName, const PairedSamples& s) {
    const double ratio = Median(s.ours) / Median(s.peer);
    std::printf("%-34s ours min %8.3f median %8.3f ms | %s min %8.3f median %8.3f ms | %zu rounds | ratio %.3f\n",
                what.c_str(), 1e3 * Min(s.ours), 1e3 * Median(s.ours), peerName.c_str(), 1e3 * Min(s.peer),
                1e3 * Median(s.peer), s.ours.size(), ratio);
    std::fflush(stdout);
}

} // namespace vz5bench
