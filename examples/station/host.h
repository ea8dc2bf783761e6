/* What the station takes from its system besides the library: a UDP socket
 * for the controller's protocol, the clock and folders. POSIX and Windows. */
#ifndef STATION_HOST_H
#define STATION_HOST_H

#include <stddef.h>

/* A UDP socket on any local port; -1 when none can be had. */
long long UdpOpen(void);
void UdpClose(long long s);
/* 1 sent; 0 not (bad address or send failure). */
int UdpSendTo(long long s, const char* address, int port, const void* data, int length);
/* Bytes of the next datagram; 0 none within ms milliseconds; -1 error. */
int UdpReceive(long long s, void* buffer, int size, int ms);

/* Milliseconds of a steady clock. */
long long HostMilliseconds(void);
/* 0 made or already there. */
int HostMakeFolder(const char* path);
/* Local date and time now: day "YYYYMMDD", stamp "YYYY-MM-DD hh:mm:ss". */
void HostNow(char day[9], char stamp[20]);

/* Path separator of the system: the library takes either on POSIX. */
#ifdef _WIN32
#define HOST_SEP "\\"
#else
#define HOST_SEP "/"
#endif

#endif
