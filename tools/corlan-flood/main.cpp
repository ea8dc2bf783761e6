// corlan-flood: load and probe for a controller on 127.0.0.1.
//   corlan-flood flood <port> <datagrams per second> <seconds> [seed]
//       sends the hostile mix of flood.h at that pace; prints what it sent
//   corlan-flood probe <port> <rack control port> <slot>
//       sends one CTL_OUT for output 3 of the I/O card in <slot> and prints
//       the milliseconds until the rack saw the output register written
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "flood.h"

namespace {

using Clock = std::chrono::steady_clock;

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

int Flood(int port, double rate, double seconds, uint64_t seed) {
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    int big = 1 << 22;
    setsockopt(s, SOL_SOCKET, SO_SNDBUF, &big, sizeof big);
    sockaddr_in to = Loopback(port);
    flood::Mix mix(seed);
    unsigned long long sent = 0, bytes = 0, failed = 0;
    const auto start = Clock::now();
    timespec tick;
    clock_gettime(CLOCK_MONOTONIC, &tick);
    for (;;) {
        double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (elapsed >= seconds) break;
        // Catch up to the pace once a millisecond.
        while (static_cast<double>(sent) < rate * elapsed) {
            for (const std::string& d : mix.Next()) {
                if (sendto(s, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0)
                    ++failed;
                ++sent;
                bytes += d.size();
            }
        }
        tick.tv_nsec += 1000000;
        if (tick.tv_nsec >= 1000000000) {
            tick.tv_nsec -= 1000000000;
            ++tick.tv_sec;
        }
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &tick, nullptr);
    }
    double took = std::chrono::duration<double>(Clock::now() - start).count();
    printf("sent=%llu bytes=%llu failed=%llu seconds=%.1f rate=%.0f\n", sent, bytes, failed, took,
           static_cast<double>(sent) / took);
    close(s);
    return 0;
}

// One request on the rack's control port; "" when it does not answer.
std::string Ask(int sock, int port, const std::string& req) {
    sockaddr_in to = Loopback(port);
    sendto(sock, req.data(), req.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    char buf[256];
    ssize_t n = recv(sock, buf, sizeof buf - 1, 0);
    if (n <= 0) return "";
    return std::string(buf, static_cast<size_t>(n));
}

int Probe(int port, int simPort, int slot) {
    int ctl = socket(AF_INET, SOCK_DGRAM, 0);
    timeval tv{1, 0};
    setsockopt(ctl, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const std::string reg = "last " + std::to_string(slot) + " 5";
    int before = atoi(Ask(ctl, simPort, reg).c_str());
    if (before & 8) {
        fprintf(stderr, "output 3 of slot %d is already on\n", slot);
        return 2;
    }
    int host = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to = Loopback(port);
    std::string frame =
        flood::Mix::Frame("CMD=CTL_OUT;SlotID=" + std::to_string(slot) + ";ChIdx=3;CTL_OUT=1;");
    const auto sentAt = Clock::now();
    sendto(host, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    while (Clock::now() - sentAt < std::chrono::seconds(5)) {
        if (atoi(Ask(ctl, simPort, reg).c_str()) & 8) {
            double ms = std::chrono::duration<double, std::milli>(Clock::now() - sentAt).count();
            printf("latency_ms=%.2f\n", ms);
            return 0;
        }
    }
    printf("latency_ms=none\n");
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && strcmp(argv[1], "flood") == 0)
        return Flood(atoi(argv[2]), atof(argv[3]), atof(argv[4]),
                     argc > 5 ? strtoull(argv[5], nullptr, 10) : 16);
    if (argc == 5 && strcmp(argv[1], "probe") == 0) return Probe(atoi(argv[2]), atoi(argv[3]), atoi(argv[4]));
    fprintf(stderr,
            "usage: %s flood <port> <datagrams/s> <seconds> [seed]\n"
            "       %s probe <port> <rack control port> <slot>\n",
            argv[0], argv[0]);
    return 2;
}
