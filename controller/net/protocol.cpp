/*
 * Turns received datagrams into queued commands, and queued commands into card actions. NetFeed
 * appends each datagram to m_RecvBuffer, pulls frames out and queues them through NetTask, then
 * wakes the PLC tasks. NetCmdStep, called once per PLC pass, takes one command off the queue. It
 * reads the command's SlotID, ChIdx and value keys and calls the matching Task_ handler. CTL_LINK
 * bodies go whole to the card at index 13 instead.
 */
#include "protocol.h"

#include "bytebuffer.h"
#include "console.h"
#include "handlers.h"
#include "nettask.h"
#include "public.h"
#include "readini.h"
#include "stricmp.h"
#include "vekt_man.h"
#include "wakeup.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

int NetFeed(const char* data, int len) {
    // One receive thread feeds the stream; the lock only guards against a second.
    static pthread_mutex_t feedLock = PTHREAD_MUTEX_INITIALIZER;
    if (!data || len <= 0) return 0;
    static char frame[BUFFER_SIZE];
    int taken = 0;
    pthread_mutex_lock(&feedLock);
    m_RecvBuffer.append(data, static_cast<size_t>(len));
    // Only the text part of data is echoed to the trace: a datagram holding a zero byte is shown
    // up to that byte.
    int shown = static_cast<int>(strnlen(data, static_cast<size_t>(len)));
    for (;;) {
        m_RecvBuffer >> frame;
        Pprintf(DUG_NET_LV1, "TaskUdp: ---Server received[%d]:message=%.*s [pszData=%s] \n", len, shown, data,
                frame);
        // An empty frame ends the loop. Every other frame counts as taken, even when AddTask then
        // refuses it.
        if (frame[0] == '\0') break;
        ++taken;
        NetTask.AddTask(frame);
    }
    // Everything taken: start again at the front instead of growing on.
    if (m_RecvBuffer.mReadPos == m_RecvBuffer.mWritePos) {
        m_RecvBuffer.mReadPos = 0;
        m_RecvBuffer.mWritePos = 0;
    }
    pthread_mutex_unlock(&feedLock);
    if (taken > 0) PlcWake(); // an idle PLC task takes the command at once
    return taken;
}

// Decimal value of a key (atoi rules), held within int so that a huge number
// never wraps into a valid card index.
static int KeyInt(const char* Body, const char* Key, long* Value) {
    char text[NETKEYMAX + 1];
    if (FindKey(Body, Key, text, sizeof text) < 0) return 0;
    long v = strtol(text, nullptr, 10);
    // Where long is wider than int, "99999999999" becomes INT_MAX. Text without digits gives 0 and
    // still counts as found.
    if (v > INT_MAX) v = INT_MAX;
    if (v < -INT_MAX) v = -INT_MAX;
    *Value = v;
    return 1;
}

int AddMsg2VD(char* NetMessage) {
    if (!NetMessage) return -1;
    if (NetMessage[0] == '\0') return 0;
    Cprintf("AddMsg2VD: %s\n", NetMessage);
    // Index 13 exists only when more than 13 cards are loaded; otherwise nothing is parsed and 0
    // comes back.
    CVekt_MANAGER* net = GetCard(13);
    if (!net) return 0;
    net->Parse(NetMessage);
    return 1;
}

int NetCmdStep(char* szTaskBuf) {
    char local[NETTASKSTR];
    char* body = szTaskBuf ? szTaskBuf : local;
    // On an empty queue the code is 0, which falls to the default case, and body is left
    // untouched.
    int code = NetTask.GetTask(body);
    long slot = 0, ch = 0, value = 0;
    char param[128];
    switch (code) {
    case CTL_STEP: {
        if (!KeyInt(body, "SlotID", &slot) || !KeyInt(body, "ChIdx", &ch) ||
            !KeyInt(body, "CTL_STEP", &value))
            break;
        // The sign picks the direction and the size gives the step count: CTL_STEP=-500 gives step
        // 500 with Dir 1, and 0 gives step 0 with Dir 1.
        int dir = value > 0 ? 0 : 1;
        long step = value < 0 ? -value : value;
        Cprintf("NetCmdIdx=CTL_STEP, Step=%ld Dir=%d\n", step, dir);
        snprintf(param, sizeof param, "%ld&200&%d&0&0&0&0&0&0&0&0", step, dir);
        Task_MOT(static_cast<int>(slot), static_cast<int>(ch), param);
        break;
    }
    case CTL_CLRCNT:
        if (!KeyInt(body, "SlotID", &slot) || !KeyInt(body, "ChIdx", &ch)) break;
        Cprintf("NetCmdIdx=CTL_CLRCNT, SlodIdx=%ld ChIdx=%d\n", slot, static_cast<int>(ch));
        Task_ROCLR(static_cast<int>(slot), static_cast<int>(ch), nullptr);
        break;
    case CTL_OUT: {
        Cprintf("-=---------%s-----\n", body);
        if (!KeyInt(body, "SlotID", &slot) || !KeyInt(body, "ChIdx", &ch) || !KeyInt(body, "CTL_OUT", &value))
            break;
        // Any positive value sets the output to 1; zero or a negative value sets it to 0.
        int level = value > 0 ? 1 : 0;
        Cprintf("NetCmdIdx=CTL_OUT, Level=%d\n", level);
        snprintf(param, sizeof param, "%d", level);
        Task_OUT(static_cast<int>(slot), static_cast<int>(ch), param);
        break;
    }
    case CTL_DG: {
        if (!KeyInt(body, "SlotID", &slot) || !KeyInt(body, "ChIdx", &ch) || !KeyInt(body, "CTL_DG", &value))
            break;
        // The position is the magnitude of the value, so CTL_DG=-3 and CTL_DG=3 both give 3.
        int pos = static_cast<int>(value < 0 ? -value : value);
        Cprintf("NetCmdIdx=CTL_DG, lodIdx=%ld, ChIdx=%d, POS=%d\n", slot, static_cast<int>(ch), pos);
        snprintf(param, sizeof param, "%d", pos);
        Task_DG(static_cast<int>(slot), static_cast<int>(ch), param);
        break;
    }
    case CTL_LINK:
        AddMsg2VD(body);
        break;
    default:
        break;
    }
    return code;
}
