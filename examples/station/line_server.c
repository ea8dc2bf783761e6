/* The line server of the reference station: takes the stations' packets as
 * framed blocks on the library's UDP data channel, checks each one through
 * the library's readers, stores it and answers "ACK <kind> <count> <length>"
 * (or "NAK <reason>") to the sender's channel, whose address and port are in
 * the block's header.
 *
 *   line-server [--count N] <port> <folder>
 *
 * Results are judged again against the limits of the last standard-limit
 * packet. With --count it ends after N stored packets; otherwise it runs
 * until it is stopped. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dorlix.h"
#include "packets.h"

#define MAX_LIMITS 64
#define DATAGRAM (DORLIX_PRO_BUFFER + DORLIX_NET_OVERHEAD)

static Dev_Std g_limits[MAX_LIMITS];
static int g_limitCount;

/* Record size of a kind; 0 for a kind that is none of the standard ones. */
static unsigned RecordSize(unsigned kind) {
    switch (kind) {
    case DORLIX_KIND_RESULT:
        return sizeof(Dev_Result);
    case DORLIX_KIND_RESULT_STR:
        return sizeof(Dev_ResultStr);
    case DORLIX_KIND_RESULT_ALL:
        return sizeof(Dev_Result_All);
    case DORLIX_KIND_PRO:
        return sizeof(Dev_Pro);
    case DORLIX_KIND_INFO:
        return sizeof(Dev_Info);
    case DORLIX_KIND_STD:
        return sizeof(Dev_Std);
    case DORLIX_KIND_ITEM:
        return sizeof(Dev_Item);
    case DORLIX_KIND_ITEM_NEW:
        return sizeof(Dev_Item_New);
    default:
        return 0;
    }
}

/* "x,y": two numbers and nothing else. */
static int IsPoint(const char* text) {
    char* end;
    strtod(text, &end);
    if (end == text || *end != ',') return 0;
    text = end + 1;
    strtod(text, &end);
    return end != text && *end == '\0';
}

static int CheckCurves(const unsigned char* pack, int count, char* why, size_t size) {
    static Dev_Pro pro;
    int i, p;
    for (i = 0; i < count; ++i) {
        if (ParseStdHead_ProDat_Idx(pack, i, &pro) != 1)
            return snprintf(why, size, "curve %d unreadable", i), 0;
        if (pro.points < 1 || pro.points > DORLIX_PRO_MAX_POINTS)
            return snprintf(why, size, "curve %d has %d points", i, pro.points), 0;
        for (p = 0; p < pro.points; ++p)
            if (!IsPoint(pro.point[p]))
                return snprintf(why, size, "curve %d point %d is \"%.20s\"", i, p, pro.point[p]), 0;
    }
    return 1;
}

static const Dev_Std* LimitOf(int id) {
    int i;
    for (i = 0; i < g_limitCount; ++i)
        if (g_limits[i].id == id) return &g_limits[i];
    return NULL;
}

static int CheckResults(const unsigned char* pack, int count, char* why, size_t size) {
    int i, id, judge;
    char text[100];
    for (i = 0; i < count; ++i) {
        const Dev_Std* limit;
        double value;
        int verdict;
        if (ParseStdHead_ResultAll_Idx(pack, i, &id, text, &judge) <= 0)
            return snprintf(why, size, "result %d unreadable", i), 0;
        if (!(limit = LimitOf(id))) continue;
        value = atof(text);
        verdict = value >= limit->first && value <= limit->second ? 1 : 2;
        if ((judge & 0x0F) != verdict)
            return snprintf(why, size, "result %d \"%s\" judged %d, the limits say %d", id, text,
                            judge & 0x0F, verdict),
                   0;
    }
    return 1;
}

static int CheckRecords(const unsigned char* pack, const Dev_Head* head, char* why, size_t size) {
    int i;
    Dev_Info info;
    Dev_Item_New item;
    switch (head->kind) {
    case DORLIX_KIND_INFO:
        for (i = 0; i < head->count; ++i)
            if (ParseStdHead_Info_Idx(pack, i, &info) != 1)
                return snprintf(why, size, "information %d unreadable", i), 0;
        return 1;
    case DORLIX_KIND_ITEM:
    case DORLIX_KIND_ITEM_NEW:
        for (i = 0; i < head->count; ++i)
            if (ParseStdHead_Item_New_Idx(pack, i, &item) != 1 || item.id < DORLIX_ITEM_ID_MIN ||
                item.id > DORLIX_ITEM_ID_MAX)
                return snprintf(why, size, "item %d unreadable or outside 200..499", i), 0;
        return 1;
    case DORLIX_KIND_STD:
        g_limitCount = 0;
        for (i = 0; i < head->count && i < MAX_LIMITS; ++i)
            if (ParseStdHead_Std_Idx(pack, i, &g_limits[g_limitCount++]) != 1)
                return snprintf(why, size, "limit %d unreadable", i), 0;
        return 1;
    case DORLIX_KIND_PRO:
        return CheckCurves(pack, head->count, why, size);
    default:
        return CheckResults(pack, head->count, why, size);
    }
}

/* 1 a sound packet; else why says what is wrong. */
static int CheckPacket(const unsigned char* pack, unsigned length, Dev_Head* head, char* why, size_t size) {
    unsigned record;
    int rc = ParseStdHead(pack, head);
    if (rc != 1) return snprintf(why, size, "no valid packet header (%d)", rc), 0;
    record = RecordSize(head->kind);
    if (!record) return snprintf(why, size, "unknown kind %u", head->kind), 0;
    if (head->length != length || head->length != sizeof(Dev_Head) + head->count * record)
        return snprintf(why, size, "length %u for %u records of kind %u in %u bytes", head->length,
                        head->count, head->kind, length),
               0;
    return CheckRecords(pack, head, why, size);
}

/* The framed block of a datagram: its header and payload. 1 a whole block. */
static int TakeBlock(const unsigned char* datagram, int n, NetBlockHead* block) {
    if (n < DORLIX_NET_OVERHEAD) return 0;
    memcpy(block, datagram, sizeof *block);
    return memcmp(block->mark, DORLIX_NET_HEAD_MARK, 4) == 0 && block->length == n - DORLIX_NET_OVERHEAD &&
           memcmp(datagram + sizeof *block + block->length, DORLIX_NET_TAIL_MARK, 4) == 0;
}

static void Answer(const NetBlockHead* block, const char* text) {
    char address[sizeof block->address + 1];
    memcpy(address, block->address, sizeof block->address);
    address[sizeof block->address] = '\0';
    /* A PC whose name does not resolve sends no address: it can only be this one. */
    SendNetData(0, address[0] ? address : "127.0.0.1", block->port, text, (int)strlen(text) + 1);
}

/* Checks, stores and answers one datagram; 1 a packet stored. */
static int Serve(const unsigned char* datagram, int n, const char* folder, int sequence) {
    static unsigned char pack[DORLIX_PRO_BUFFER];
    NetBlockHead block;
    Dev_Head head;
    char why[160], text[200], path[400];
    if (!TakeBlock(datagram, n, &block)) {
        printf("line-server: a datagram of %d bytes is no framed block\n", n);
        return 0;
    }
    memset(pack, 0, sizeof pack);
    memcpy(pack, datagram + sizeof block,
           block.length < (int)sizeof pack ? (size_t)block.length : sizeof pack);
    if (!CheckPacket(pack, (unsigned)block.length, &head, why, sizeof why)) {
        printf("line-server: %.16s:%d refused: %s\n", block.address, block.port, why);
        snprintf(text, sizeof text, "NAK %s", why);
        Answer(&block, text);
        return 0;
    }
    snprintf(path, sizeof path, "%s/%04d-%u.pk", folder, sequence, head.kind);
    if (!PacketSave(pack, path)) {
        printf("line-server: cannot write %s\n", path);
        Answer(&block, "NAK the line server cannot store the packet");
        return 0;
    }
    printf("line-server: %.16s:%d kind %u, %u records, %u bytes: %s\n", block.address, block.port, head.kind,
           head.count, head.length, path);
    fflush(stdout);
    snprintf(text, sizeof text, "ACK %u %u %u", head.kind, head.count, head.length);
    Answer(&block, text);
    return 1;
}

int main(int argc, char** argv) {
    static unsigned char datagram[DATAGRAM];
    int count = -1, stored = 0, port;
    const char* folder;
    if (argc == 5 && strcmp(argv[1], "--count") == 0) {
        count = atoi(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc != 3 || (port = atoi(argv[1])) <= 0) {
        fprintf(stderr, "usage: line-server [--count N] <port> <folder>\n");
        return 2;
    }
    folder = argv[2];
    if (OpenNet(0, NULL, port, 0) != 1) {
        fprintf(stderr, "line-server: cannot open the data channel on port %d\n", port);
        return 1;
    }
    printf("line-server: port %d, packets to %s\n", port, folder);
    fflush(stdout);
    while (count < 0 || stored < count) {
        int n = ReadNetDataDir(0, datagram, (int)sizeof datagram);
        if (n == -1) break;
        if (n > 0) stored += Serve(datagram, n, folder, stored + 1);
    }
    CloseNet(0);
    return 0;
}
