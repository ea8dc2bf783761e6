// Frame protocol of the host link: key lookup, checksum, the receive-side
// feed of the command queue and the network command step of the PLC tasks.
#pragma once

#include "frame.h"

// Receive side: appends one datagram to m_RecvBuffer and queues every frame
// completed by it. Returns the number of frames taken out of the stream.
int NetFeed(const char* data, int len);

// One network command of the queue, executed through the instruction handlers.
// szTaskBuf (NETTASKSTR bytes, may be null) receives the body. Returns the code
// taken (0 when the queue was empty).
int NetCmdStep(char* szTaskBuf);

// CTL_LINK: passes a link message to the network card at card index 13.
// -1 null message, 0 empty message or no network card, 1 passed on.
int AddMsg2VD(char* NetMessage);
