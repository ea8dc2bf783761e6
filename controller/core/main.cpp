// Corlan: controller of a station's control cabinet.
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "allowlist.h"
#include "cmdline.h"
#include "console.h"
#include "drvlib.h"
#include "public.h"
#include "runenv.h"
#include "tasks.h"
#include "vekt_man.h"

// Expands into one thread entry per PLC task n. Each runs TaskPLC(n) with its prints tagged
// "PLC<n>: ".
#define PLC_THREAD(n)                                                                                        \
    static void* thread_Task##n(void*) {                                                                     \
        Wprintf(n, "Load TaskPLC" #n ".\n");                                                                 \
        TaskPLC(n);                                                                                          \
        Wprintf(n, "Leave TaskPLC" #n ".\n");                                                                \
        return nullptr;                                                                                      \
    }
PLC_THREAD(1)
PLC_THREAD(2)
PLC_THREAD(3)
PLC_THREAD(4)
PLC_THREAD(5)
PLC_THREAD(6)
PLC_THREAD(7)
PLC_THREAD(8)

static void* thread_Task0(void*) {
    Pprintf(1, "Load TaskKey.\n");
    TaskKey(0);
    return nullptr;
}

static void* thread_TaskNet(void*) {
    Pprintf(1, "Load TaskNet.\n");
    TaskUdp(9);
    Pprintf(1, "Leave TaskNet.\n");
    return nullptr;
}

static void* thread_TaskNetSnd(void*) {
    Pprintf(1, "Load TaskNetSnd.\n");
    TaskUdpSnd(10);
    Pprintf(1, "Leave TaskNetSnd.\n");
    return nullptr;
}

int main(int argc, char** argv) {
    // Line-buffered even into a pipe, so that a supervising program sees each line.
    setvbuf(stdout, nullptr, _IOLBF, 0);

    // Before the banner and the single-instance rule: help never ends a running controller.
    int ArgTasks = 0;
    CMDLINEACT Act = ReadCommandLine(argc, argv, &ArgTasks);
    if (Act == CMDLINE_EXIT) return 0;
    if (Act == CMDLINE_BAD) return 2;

    printf("Corlan System Software Ver:%d.%d.%d.%d \n", SOFTVERSION3, SOFTVERSION2, SOFTVERSION1,
           SOFTVERSION0);
    puts("Support Max8 PLCs.");
    puts("Copyright (c) Vekt station control. All rights reserved.");
    printf("PID: %d\n", static_cast<int>(getpid()));

    // TaskKey and TaskUdpSnd skip null card slots, so every slot must be null before any thread
    // starts.
    for (auto& card : Vekt_CardMan)
        card = nullptr;

    // Before the single-instance rule: a mistyped list must neither start a
    // controller open to every sender nor end the one that runs.
    if (LoadAllowList(RunDir()) < 0) return 2;

    // A result below 1 is taken as another instance holding the pid file. Both the fixed name and
    // this program's own path are passed to KillProcess.
    if (Check_Running() < 1) {
        puts("Check: Runnning");
        KillProcess("Corlan", 1);
        KillProcess(argv[0], 0);
    } else {
        puts("Check: Not Runnning");
    }

    char MacStr[32] = "";
    GetMAC(nullptr, MacStr);
    printf("MAC: %s\n", MacStr);
    GetLocalIP(nullptr, GlobeLocalIP);
    printf("IP: %s\n", GlobeLocalIP);

    char cwd[4096];
    printf("RunEnv: %s\n", getcwd(cwd, sizeof cwd) ? cwd : "");
    // A failed chdir is ignored, and the second RunEnv line shows the directory actually in use.
    if (chdir(RunDir()) != 0) {
        // not reported: the controller runs on in the directory it was started in
    }
    printf("RunEnv: %s\n\n", getcwd(cwd, sizeof cwd) ? cwd : "");

    ChangFileMod();
    CreateLocks();

    int ScanTasks = Hardware.ScanCard(&GlobeCardInfo);
    // Any argument wins over the scan, even one that clamps. For example, "Corlan 0" runs one PLC
    // task rather than the scanned count.
    int PlcNum = argc > 1 ? ArgTasks : ScanTasks;
    if (PlcNum > MAXTASKNUM || PlcNum < 1) PlcNum = 1;
    printf("Allow PLC[%d]: %d\n", argc, PlcNum);

    // The order is fixed: the keypad, receive and send tasks fill the first three slots and always
    // start, then PLC tasks from 1 on. For PlcNum 2, indices 0 to 4 start key, net, net-send,
    // Task1 and Task2.
    void* (*const Entries[MAXTASKNUM + 3])(void*) = {
        thread_Task0, thread_TaskNet, thread_TaskNetSnd, thread_Task1, thread_Task2, thread_Task3,
        thread_Task4, thread_Task5,   thread_Task6,      thread_Task7, thread_Task8};
    pthread_t Threads[MAXTASKNUM + 3] = {};
    for (int i = 0; i < PlcNum + 3; ++i) {
        int rc = pthread_create(&Threads[i], nullptr, Entries[i], nullptr);
        // A failed start is only printed, and the other tasks still run. pthread_self here is the
        // main thread's id.
        if (rc != 0)
            printf("Load Task%d: Fail %s: %s TID:%lu\n", i, "main", strerror(rc),
                   static_cast<unsigned long>(pthread_self()));
    }
    puts("\n");
    // main must never return, since leaving it would end the process and every task thread with
    // it.
    for (;;)
        sleep(3);
}
