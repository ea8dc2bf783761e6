#include "controller.h"

#include <stdio.h>
#include <string.h>

#include "frame.h"
#include "host.h"

int ControllerOpen(Controller* c, const char* address, int port) {
    memset(c, 0, sizeof *c);
    snprintf(c->address, sizeof c->address, "%s", address);
    c->port = port;
    c->socket = UdpOpen();
    return c->socket >= 0;
}

void ControllerClose(Controller* c) {
    UdpClose(c->socket);
    c->socket = -1;
}

int ControllerCommand(Controller* c, const char* body) {
    char frame[1100];
    int n = FrameBuild(body, frame, sizeof frame);
    return n > 0 && UdpSendTo(c->socket, c->address, c->port, frame, n);
}

int ControllerOut(Controller* c, int slot, int channel, int level) {
    char body[128];
    snprintf(body, sizeof body, "CMD=CTL_OUT;SlotID=%d;ChIdx=%d;CTL_OUT=%d;", slot, channel, level);
    return ControllerCommand(c, body);
}

int ControllerLink(Controller* c, int channel, int value) {
    char body[128];
    snprintf(body, sizeof body, "CMD=CTL_LINK;ChIdx=%d;CTL_OUT=%d;", channel, value);
    return ControllerCommand(c, body);
}

int ControllerReport(Controller* c, char* body, size_t size, int ms) {
    /* A report of the network card carries 256 link bytes: about 2.5 KB. */
    char datagram[8192];
    long long end = HostMilliseconds() + ms;
    for (;;) {
        long long left = end - HostMilliseconds();
        int n;
        if (left <= 0) return 0;
        n = UdpReceive(c->socket, datagram, (int)sizeof datagram - 1, (int)left);
        if (n < 0) return 0;
        if (n > 0 && FrameReport(datagram, n, body, size)) return 1;
    }
}
