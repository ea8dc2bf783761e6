// Corwatch: reboots the board or stops the station programs when a request
// file appears in the run directory.
#include <cstdio>
#include <cstring>

#include "corwatch.h"

static const char Usage[] = "usage: Corwatch\n"
                            "       Corwatch --help | --version\n"
                            "\n"
                            "Looks into the run directory every 3 seconds: reboot.txt there restarts the\n"
                            "board, shutdown.txt stops every Corlan and mq5290 (SIGTERM). It never exits\n"
                            "on its own; other arguments are ignored.\n"
                            "\n"
                            "Environment:\n"
                            "  CORWATCH_RUNDIR  folder watched (/mnt/mmc)\n"
                            "  CORWATCH_DRYRUN  set: print the reboot instead of restarting the machine\n";

int main(int argc, char** argv) {
    // Answered before the watch starts: asking never starts a second monitor.
    if (argc > 1 && (!strcmp(argv[1], "--help") || !strcmp(argv[1], "-h"))) {
        fputs(Usage, stdout);
        return 0;
    }
    if (argc > 1 && !strcmp(argv[1], "--version")) {
        printf("Corwatch %s\n", CORWATCH_VERSION);
        return 0;
    }
    return WatchMain();
}
