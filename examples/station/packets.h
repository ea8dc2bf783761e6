/* Standard packets in the station's own buffers: each kind needs a buffer of
 * its full size, however short the packet. */
#ifndef STATION_PACKETS_H
#define STATION_PACKETS_H

#include <stddef.h>

/* The buffer size the library assumes for a kind. */
size_t PacketBufferSize(unsigned char kind);
/* A zeroed buffer of the kind's size holding an empty packet of that kind;
 * NULL without memory. Free it with free(). */
unsigned char* PacketNew(unsigned char kind);
/* Bytes in use (the header's length). */
unsigned PacketLength(const unsigned char* pack);
/* 1 the packet's bytes written to path; 0 not. */
int PacketSave(const unsigned char* pack, const char* path);

#endif
