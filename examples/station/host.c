/* POSIX calls (poll, clock_gettime, mkdir) beside plain C99. */
#if !defined(_WIN32) && !defined(_POSIX_C_SOURCE)
#define _POSIX_C_SOURCE 200809L
#endif
#include "host.h"

#include <stdio.h>
#include <string.h>
#include <time.h>

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#include <direct.h>
#include <errno.h>
typedef SOCKET Socket;
#define NO_SOCKET INVALID_SOCKET
#define CloseSocket closesocket
#else
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
typedef int Socket;
#define NO_SOCKET (-1)
#define CloseSocket close
#endif

long long UdpOpen(void) {
    Socket s;
    struct sockaddr_in any;
#ifdef _WIN32
    static int started;
    WSADATA data;
    if (!started && WSAStartup(MAKEWORD(2, 2), &data) != 0) return -1;
    started = 1;
#endif
    s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s == NO_SOCKET) return -1;
    memset(&any, 0, sizeof any);
    any.sin_family = AF_INET;
    if (bind(s, (struct sockaddr*)&any, sizeof any) != 0) {
        CloseSocket(s);
        return -1;
    }
    return (long long)s;
}

void UdpClose(long long s) {
    if (s >= 0) CloseSocket((Socket)s);
}

int UdpSendTo(long long s, const char* address, int port, const void* data, int length) {
    struct sockaddr_in to;
    memset(&to, 0, sizeof to);
    to.sin_family = AF_INET;
    to.sin_port = htons((unsigned short)port);
    to.sin_addr.s_addr = inet_addr(address);
    if (to.sin_addr.s_addr == INADDR_NONE) return 0;
    return sendto((Socket)s, (const char*)data, length, 0, (struct sockaddr*)&to, sizeof to) == length;
}

int UdpReceive(long long s, void* buffer, int size, int ms) {
    int n;
#ifdef _WIN32
    fd_set set;
    struct timeval tv;
    FD_ZERO(&set);
    FD_SET((Socket)s, &set);
    tv.tv_sec = ms / 1000;
    tv.tv_usec = (ms % 1000) * 1000;
    n = select(0, &set, NULL, NULL, &tv);
#else
    struct pollfd p;
    p.fd = (Socket)s;
    p.events = POLLIN;
    n = poll(&p, 1, ms);
#endif
    if (n <= 0) return n;
    n = (int)recv((Socket)s, (char*)buffer, size, 0);
#ifdef _WIN32
    /* A longer datagram is cut; an ICMP port-unreachable shows as a reset. */
    if (n < 0 && (WSAGetLastError() == WSAEMSGSIZE || WSAGetLastError() == WSAECONNRESET))
        return WSAGetLastError() == WSAEMSGSIZE ? size : 0;
#else
    if (n < 0 && errno == ECONNREFUSED) return 0;
#endif
    return n;
}

long long HostMilliseconds(void) {
#ifdef _WIN32
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return count.QuadPart / (frequency.QuadPart / 1000);
#else
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
#endif
}

int HostMakeFolder(const char* path) {
#ifdef _WIN32
    int r = _mkdir(path);
#else
    int r = mkdir(path, 0777);
#endif
    return r == 0 || errno == EEXIST ? 0 : -1;
}

void HostNow(char day[9], char stamp[20]) {
    time_t now = time(NULL);
    struct tm* t = localtime(&now);
    strftime(day, 9, "%Y%m%d", t);
    strftime(stamp, 20, "%Y-%m-%d %H:%M:%S", t);
}
