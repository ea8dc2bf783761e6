#include "stricmp.h"

#include <cstring>

// Upper case as toupper gives it in the "C" locale the controller runs in.
static int Upper(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? u - ('a' - 'A') : u;
}

// Every keyword of every program line goes through here: the two texts are
// walked together, without measuring them first.
int stricmp(const char* a, const char* b) {
    if (!a) return b ? -1 : 0;
    if (!b) return 1; // a null second text would crash the original walk; order it first
    size_t i = 0;
    for (; a[i] && b[i]; ++i) {
        int d = Upper(a[i]) - Upper(b[i]);
        if (d != 0) return d;
    }
    // Equal over the shorter text: the difference of the lengths.
    return static_cast<int>(i + strlen(a + i)) - static_cast<int>(i + strlen(b + i));
}
