/*
 * Reads main's command line and tells main whether to run, exit with status 0, or exit with status
 * 2. With no argument, the run goes ahead with *PlcNum left at 0. "--help" or "-h" prints the
 * usage to standard output, and "--version" prints the version. More than one argument, or text
 * that is not a whole decimal number, is reported on standard error. Any number that does parse is
 * passed through unchecked, and main clamps it.
 */
#include "cmdline.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "public.h"

static void Usage(FILE* to) {
    fprintf(to,
            "usage: Corlan [tasks]\n"
            "       Corlan --help | --version\n"
            "\n"
            "Runs the controller of the station's control cabinet. tasks is the number of\n"
            "PLC programs to run, 1 to %d; without it the CPU board's task-count register\n"
            "decides, and a number outside 1..%d runs one. A newer instance ends an older\n"
            "one that holds the pid file.\n"
            "\n"
            "Environment (each overrides one of the board's own paths or names):\n"
            "  CORLAN_RUNDIR    run directory (/mnt/mmc)\n"
            "  CORLAN_PIDFILE   single-instance lock file (/daemon_corlan.pid)\n"
            "  CORLAN_PORT      local UDP port (2017)\n"
            "  CORLAN_IFACE     interface read for MAC and IP (eth0)\n"
            "  CORLAN_HOMEDIR   target folder of the start-script copy (/home/root)\n"
            "  CORLAN_BUS       sim:<rack file> or dev:<path> (the board's bus devices)\n"
            "  CORLAN_SIM_PORT  control port of the simulated rack on 127.0.0.1 (none)\n"
            "  CORLAN_ALLOW     hosts and networks taken, e.g. 192.168.1.10,192.168.2.0/24;\n"
            "                   others are dropped (every sender; also key Allow of userinfo.txt)\n",
            MAXTASKNUM, MAXTASKNUM);
}

// A decimal number, optionally signed; out-of-range values clamp later.
static bool TaskCount(const char* text, int* out) {
    char* end = nullptr;
    errno = 0;
    // strtol skips leading blanks and takes a sign. end == text means no digits at all, and a
    // trailing character such as the 'x' of "3x" leaves *end non-NUL, so both are refused.
    long v = strtol(text, &end, 10);
    if (end == text || *end != '\0') return false;
    // An overflowing value such as "99999999999" becomes 0, which main's clamp then turns into one
    // task instead of a huge count.
    if (errno == ERANGE || v > INT_MAX || v < INT_MIN) v = 0;
    *out = static_cast<int>(v);
    return true;
}

CMDLINEACT ReadCommandLine(int argc, char** argv, int* PlcNum) {
    *PlcNum = 0;
    // With no argument, *PlcNum stays 0; main then takes the scanned count, since it checks argc >
    // 1 itself.
    if (argc < 2) return CMDLINE_RUN;
    const char* a = argv[1];
    if (!strcmp(a, "--help") || !strcmp(a, "-h")) {
        Usage(stdout);
        return CMDLINE_EXIT;
    }
    if (!strcmp(a, "--version")) {
        printf("Corlan %d.%d.%d.%d\n", SOFTVERSION3, SOFTVERSION2, SOFTVERSION1, SOFTVERSION0);
        return CMDLINE_EXIT;
    }
    // Checked only after help and version, so "--help extra" still prints the usage.
    if (argc > 2) {
        fprintf(stderr, "Corlan: one argument at most, the task count (try Corlan --help)\n");
        return CMDLINE_BAD;
    }
    // "-3" parses as a number and runs (clamped to one task later), so only a dash followed by
    // non-numeric text counts as an unknown option.
    if (!TaskCount(a, PlcNum)) {
        if (a[0] == '-')
            fprintf(stderr, "Corlan: unknown option '%s' (try Corlan --help)\n", a);
        else
            fprintf(stderr, "Corlan: the task count must be a number 1 to %d, not '%s' (try Corlan --help)\n",
                    MAXTASKNUM, a);
        return CMDLINE_BAD;
    }
    return CMDLINE_RUN;
}
