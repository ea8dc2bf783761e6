/*
 * Builds and reads the text frames of the host link, with no shared state. FindKey walks the
 * ';'-separated items of a body and compares each item's key before '='. SndCheckSum folds bytes
 * into a 16-bit sum. MakeFrame wraps a body with its type and that sum.
 */
#include "frame.h"

#include <cstdio>
#include <cstring>

#include "readini.h"
#include "stricmp.h"

int FindKey(const char* Src, const char* Key, char* Result, size_t ResultSize) {
    if (!Src || !Key || !Result || ResultSize == 0) return -1;
    char item[NETKEYMAX + 1];
    char key[NETKEYMAX + 1];
    char value[NETKEYMAX + 1];
    const char* p = Src;
    for (int pos = 1;; ++pos) {
        const char* semi = strchr(p, ';');
        size_t len = semi ? static_cast<size_t>(semi - p) : strlen(p);
        // An item longer than NETKEYMAX is cut to its first NETKEYMAX bytes before its key is
        // read, so the item, key and value buffers never overflow.
        size_t keep = len > NETKEYMAX ? NETKEYMAX : len;
        memcpy(item, p, keep);
        item[keep] = '\0';
        ReadIni.GetField2(item, key, sizeof key, 0, '=');
        ReadIni.Trim(key);
        if (stricmp(key, Key) == 0) {
            if (!ReadIni.GetField2(item, value, sizeof value, 1, '=')) value[0] = '\0';
            ReadIni.Trim(value);
            snprintf(Result, ResultSize, "%s", value);
            // Position counts items, not bytes: in "A=1;B=2", key B gives 2.
            return pos;
        }
        if (!semi) return -1;
        p = semi + 1;
    }
}

int FindKey(const char* Src, const char* Key, char* Result) {
    return FindKey(Src, Key, Result, NETKEYMAX + 1);
}

unsigned short SndCheckSum(const char* Data, short PackSize) {
    if (!Data || PackSize <= 0) return 0;
    unsigned int sum = 0;
    for (short i = 0; i < PackSize; ++i)
        sum += static_cast<unsigned char>(Data[i]);
    // Bytes summing to 0x0130 give 0x10000 - 0x0130 = 0xFED0, so sum plus checksum is 0 modulo
    // 0x10000; a zero sum gives 0.
    return static_cast<unsigned short>((0x10000u - (sum & 0xFFFFu)) & 0xFFFFu);
}

std::string MakeFrame(const char* Type, const char* Body) {
    if (!Type) Type = "";
    if (!Body) Body = "";
    size_t len = strlen(Body);
    // The checksum counts at most a short's worth of bytes, as the controller always did.
    unsigned short sum = SndCheckSum(Body, static_cast<short>(len > 32767 ? 32767 : len));
    return std::string("{") + Type + ":" + Body + ":" + std::to_string(sum) + "}#";
}
