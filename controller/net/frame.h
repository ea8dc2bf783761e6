// The frame rules every party of the host link shares: the checksum, the key
// lookup of a body and the frame envelope. Kept apart from the receive side and
// the command step so that a host program can link this piece alone.
#pragma once
#include <cstddef>
#include <string>

#define NETKEYMAX 2047 // longest item or value of a frame body

// Value of the first ";"-item of Src whose key equals Key without regard to
// case, copied into Result; returns the item's 1-based position, -1 when none.
int FindKey(const char* Src, const char* Key, char* Result);
// Same, with the size of Result; a longer value is cut to fit.
int FindKey(const char* Src, const char* Key, char* Result, size_t ResultSize);

// Negated 16-bit byte sum of the first PackSize bytes of Data; 0 for PackSize <= 0.
unsigned short SndCheckSum(const char* Data, short PackSize);

// "{" Type ":" Body ":" checksum "}#", the checksum taken over Body.
std::string MakeFrame(const char* Type, const char* Body);
