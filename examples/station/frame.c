#include "frame.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

unsigned FrameChecksum(const char* body) {
    unsigned sum = 0;
    for (; *body; ++body)
        sum += (unsigned char)*body;
    return (65536u - (sum & 0xFFFFu)) & 0xFFFFu;
}

int FrameBuild(const char* body, char* out, size_t size) {
    int n = snprintf(out, size, "{HOST:%s:%u}#", body, FrameChecksum(body));
    return n < 0 || (size_t)n >= size ? -1 : n;
}

int FrameReport(const char* data, int length, char* body, size_t size) {
    static const char start[] = "{CMD_HARD:";
    const char* end = data + length;
    const char* p;
    for (p = data; p + sizeof start - 1 <= end; ++p) {
        const char* q;
        const char* close;
        if (memcmp(p, start, sizeof start - 1) != 0) continue;
        q = p + sizeof start - 1;
        close = memchr(q, '}', (size_t)(end - q));
        if (!close) return 0;
        /* The checksum is the last field: the body ends at the last ':'. */
        while (close > q && close[-1] != ':')
            --close;
        if (close == q || (size_t)(close - 1 - q) >= size) return 0;
        memcpy(body, q, (size_t)(close - 1 - q));
        body[close - 1 - q] = '\0';
        return 1;
    }
    return 0;
}

/* Bounds of s[0..n) without the blanks around it. */
static void Trim(const char** s, size_t* n) {
    while (*n && isspace((unsigned char)**s)) {
        ++*s;
        --*n;
    }
    while (*n && isspace((unsigned char)(*s)[*n - 1]))
        --*n;
}

static int SameKey(const char* a, size_t n, const char* key) {
    size_t i;
    if (strlen(key) != n) return 0;
    for (i = 0; i < n; ++i)
        if (tolower((unsigned char)a[i]) != tolower((unsigned char)key[i])) return 0;
    return 1;
}

int FrameValue(const char* body, const char* key, char* value, size_t size) {
    const char* item = body;
    while (*item) {
        const char* stop = strchr(item, ';');
        const char* eq = memchr(item, '=', stop ? (size_t)(stop - item) : strlen(item));
        const char* next = stop ? stop + 1 : item + strlen(item);
        const char* k = item;
        size_t kn = eq ? (size_t)(eq - item) : (size_t)(next - item - (stop != NULL));
        Trim(&k, &kn);
        if (SameKey(k, kn, key)) {
            const char* v = eq ? eq + 1 : next;
            size_t vn = eq ? (size_t)((stop ? stop : next) - v) : 0;
            Trim(&v, &vn);
            if (vn >= size) vn = size - 1;
            memcpy(value, v, vn);
            value[vn] = '\0';
            return 1;
        }
        item = next;
    }
    return 0;
}
