/*
 * Sends one text request over UDP to a simulated rack on the loopback address and prints its
 * reply. RackMain reads arguments from index 2 on and accepts an optional leading --help or
 * --port. It joins the remaining words with single spaces into the request. Ask then does one
 * send, waits up to WaitMs for one datagram and returns it. The exit code is 0 for a reply, 1 for
 * no reply or a reply starting with "error", and 2 for bad arguments through Refuse.
 */
#include "rack.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace corlanhost {

namespace {

constexpr int DefaultPort = 2018; // the examples' rack
constexpr int WaitMs = 2000;

int Refuse(const char* why) {
    fprintf(stderr,
            "corlan-host rack: %s\n"
            "usage: corlan-host rack [--port N] <request>   e.g. set 2 8 1, get 2 5, key 0x5a, trace\n",
            why);
    return 2;
}

// Connected, so that a port where nothing listens is reported as such.
int Ask(int port, const std::string& request, std::string& reply) {
    // On a connected UDP socket an error report from a closed port comes back as a failure of the
    // later recv, which is how the "nothing answers" case is told apart.
    int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) {
        perror("corlan-host rack: socket");
        return 1;
    }
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<unsigned short>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int rc = 1;
    // 65536 bytes hold any UDP payload, so a reply is never cut by the buffer.
    std::string buf(65536, '\0');
    pollfd p{s, POLLIN, 0};
    if (connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0 ||
        send(s, request.data(), request.size(), 0) < 0) {
        fprintf(stderr, "corlan-host rack: cannot send to 127.0.0.1:%d: %s\n", port, strerror(errno));
    } else if (poll(&p, 1, WaitMs) <= 0) {
        // WaitMs of 2000 prints as "2 s".
        fprintf(stderr, "corlan-host rack: no reply from 127.0.0.1:%d within %d s\n", port, WaitMs / 1000);
    } else {
        ssize_t n = recv(s, buf.data(), buf.size(), 0);
        // A failed recv after poll signalled readiness is taken as nothing listening on the port.
        if (n < 0)
            fprintf(stderr,
                    "corlan-host rack: nothing answers on 127.0.0.1:%d (%s): is a controller running on the "
                    "simulated rack with CORLAN_SIM_PORT=%d?\n",
                    port, strerror(errno), port);
        else {
            reply.assign(buf.data(), static_cast<size_t>(n));
            rc = 0;
        }
    }
    close(s);
    return rc;
}

} // namespace

int RackMain(int argc, char** argv) {
    int port = DefaultPort;
    int i = 2;
    if (i < argc && (!strcmp(argv[i], "--help") || !strcmp(argv[i], "-h"))) {
        printf("usage: corlan-host rack [--port N] <request>\n"
               "One request on the simulated rack's control channel, 127.0.0.1:N (%d unless\n"
               "given: the port of CORLAN_SIM_PORT): get <slot> <reg>, last <slot> <reg>,\n"
               "set <slot> <reg> <value>, key <scancode>, trace on|off, trace.\n",
               DefaultPort);
        return 0;
    }
    if (i < argc && !strcmp(argv[i], "--port")) {
        char* end = nullptr;
        // The bounds check comes first and short-circuits, so end is only read after strtol has
        // set it.
        long v = i + 1 < argc ? strtol(argv[i + 1], &end, 10) : 0;
        // Trailing characters such as "80x", an empty string, or a value outside 1..65535 are all
        // refused with exit code 2.
        if (i + 1 >= argc || *end != '\0' || v < 1 || v > 65535)
            return Refuse("--port needs a port 1 to 65535");
        port = static_cast<int>(v);
        i += 2;
    }
    if (i >= argc) return Refuse("name a request");
    std::string request;
    for (; i < argc; ++i)
        request += (request.empty() ? "" : " ") + std::string(argv[i]);
    std::string reply;
    if (Ask(port, request, reply) != 0) return 1;
    fputs(reply.c_str(), stdout);
    // A newline is added when the reply lacks one, so the shell prompt starts on its own line.
    if (reply.empty() || reply.back() != '\n') fputc('\n', stdout);
    // rfind with position 0 is a starts-with test, so only a reply beginning with "error" gives
    // exit code 1.
    return reply.rfind("error", 0) == 0 ? 1 : 0;
}

} // namespace corlanhost
