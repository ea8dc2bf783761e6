/* The station's side of the controller's UDP protocol: commands out, status
 * reports in. Commands get no reply; their effect shows in later reports,
 * which the controller sends every few seconds, one frame per card, to every
 * host that has sent it a datagram. */
#ifndef STATION_CONTROLLER_H
#define STATION_CONTROLLER_H

#include <stddef.h>

typedef struct Controller {
    long long socket;
    char address[64];
    int port;
} Controller;

/* 1 a socket to talk to the controller at address:port; 0 none. */
int ControllerOpen(Controller* c, const char* address, int port);
void ControllerClose(Controller* c);
/* 1 the command body (e.g. "CMD=CTL_OUT;SlotID=1;ChIdx=2;CTL_OUT=1;") sent. */
int ControllerCommand(Controller* c, const char* body);
/* 1 output channel of the card in slot set to level (0 or 1). */
int ControllerOut(Controller* c, int slot, int channel, int level);
/* 1 link byte channel of the controller's network card set to value: a PLC
 * program waits on it with "LD:13,<channel>,<value>". */
int ControllerLink(Controller* c, int channel, int value);
/* body = the body of the next status report; 1; 0 none within ms. */
int ControllerReport(Controller* c, char* body, size_t size, int ms);

#endif
