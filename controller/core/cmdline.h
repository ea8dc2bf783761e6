// The controller's command line: one optional task count, or a request for
// the usage or the version. Read before anything else, so that asking for
// help never starts a second controller (which would end the running one).
#pragma once

// What main does with the command line.
enum CMDLINEACT {
    CMDLINE_RUN = 0,  // start the controller; *PlcNum holds the task count, or 0 when none was given
    CMDLINE_EXIT = 1, // usage or version printed; exit with status 0
    CMDLINE_BAD = 2,  // bad argument, told on standard error; exit with status 2
};

// Values outside 1..MAXTASKNUM are taken as given and clamped later, as a
// start script may rely on; only text that is no number is refused.
CMDLINEACT ReadCommandLine(int argc, char** argv, int* PlcNum);
