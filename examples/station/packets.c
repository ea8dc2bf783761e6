/*
 * Builds standard packets in buffers sized by kind. PacketNew allocates the kind's full buffer and
 * writes an empty header into it. PacketSave writes only as many bytes as the header's length,
 * which PacketLength reads back.
 */
#include "packets.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dorlix.h"

size_t PacketBufferSize(unsigned char kind) {
    if (kind == DORLIX_KIND_PRO) return DORLIX_PRO_BUFFER;
    if (kind == DORLIX_KIND_ITEM || kind == DORLIX_KIND_ITEM_NEW) return DORLIX_ITEM_BUFFER;
    return DORLIX_PACKET_BUFFER;
}

unsigned char* PacketNew(unsigned char kind) {
    Dev_Head head;
    unsigned char* pack = (unsigned char*)calloc(1, PacketBufferSize(kind));
    if (!pack) return NULL;
    memset(&head, 0, sizeof head);
    head.flags[0] = head.flags[1] = head.flags[2] = 1;
    head.kind = kind;
    WriteStdHead(pack, &head);
    return pack;
}

unsigned PacketLength(const unsigned char* pack) {
    Dev_Head head;
    /* memcpy reads the header whatever the buffer's alignment. */
    memcpy(&head, pack, sizeof head);
    return head.length;
}

int PacketSave(const unsigned char* pack, const char* path) {
    FILE* f = fopen(path, "wb");
    unsigned n = PacketLength(pack);
    int ok;
    if (!f) return 0;
    ok = fwrite(pack, 1, n, f) == n;
    /* A failed close counts as a failed save, even when every byte was written. */
    return fclose(f) == 0 && ok;
}
