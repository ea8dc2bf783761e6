/* The controller's text frames: "{" type ":" body ":" checksum "}" "#", the
 * body a list of key=value items each ended by ";". The library does not
 * speak this protocol; these few functions are all a station needs of it. */
#ifndef STATION_FRAME_H
#define STATION_FRAME_H

#include <stddef.h>

/* Checksum of a body: its bytes summed modulo 65536, negated modulo 65536. */
unsigned FrameChecksum(const char* body);
/* out = the frame of a command body. Length of the frame; -1 if it does not fit. */
int FrameBuild(const char* body, char* out, size_t size);
/* body = the body of the first status report ("{CMD_HARD:...}#") in a
 * datagram. 1 found; 0 none (or one that does not fit). */
int FrameReport(const char* data, int length, char* body, size_t size);
/* value = the value of key in a body (keys without regard to case, blanks
 * around keys and values dropped, the first item counts). 1 found; 0 not. */
int FrameValue(const char* body, const char* key, char* value, size_t size);

#endif
