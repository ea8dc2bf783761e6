/*
 * Parses lines of the PLC language and gates step mode. Explain splits a line at ';' into
 * instruction and comment. It matches the keyword before ':' against SYNXCMD, then reads the
 * ','-separated arguments in the form SynxForm gives that keyword. GoFileLine rescans a program
 * file for a label line. FilterStep decides under SynxLock whether a stepped task may run its next
 * line.
 */
#include "synx.h"

#include "readini.h"
#include "stricmp.h"

#include <cstdlib>
#include <cstring>
#include <unistd.h>

const char SYNXCMD[SYNMAX][20] = {
    "NUL",     "LD",       "OUT",     "FL",   "PARAM", "DG",     "#LE",      "END",     "MOT",
    "LDG",     "DLY",      "GO",      "RSTZ", "MFL0",  "MFL1",   "MFL2",     "MFL0END", "MFL1END",
    "MFL2END", "EXIT",     "RSTMOT",  "LMOT", "SMOT",  "MOZ",    "IF",       "RSTMOZ",  "LMOZ",
    "LED",     "G_ST",     "DGO",     "LDGI", "ROW",   "ROCLR",  "OUTE",     "G_AR",    "G_AL",
    "G_DEBUG", "G_ADD_VD", "G_C_NET", "LDI",  "OUTI",  "G_LINK", "G_SETPOT", "G_CALIB"};

SYNX SynxClass;
// Start-up may initialise it again before any task runs; a static
// initialiser keeps the gate usable in programs that do not.
pthread_mutex_t SynxLock = PTHREAD_MUTEX_INITIALIZER;

// A keyword not listed in a case takes card, channel and parameter, so any new keyword is K3
// unless a case is added for it.
SYNXFORM SynxForm(SYNXIDX Code) {
    switch (Code) {
    case SYN_FL:
    case SYN_DLY:
    case SYN_G_ST:
    case SYN_G_AR:
    case SYN_G_DEBUG:
        return SYNFORM_N1;
    case SYN_LINE:
    case SYN_GO:
        return SYNFORM_N0;
    case SYN_END:
    case SYN_EXIT:
        return SYNFORM_E0;
    case SYN_LDG:
    case SYN_RSTZ:
    case SYN_LMOT:
        return SYNFORM_K2;
    default:
        return SYNFORM_K3;
    }
}

namespace {

// Every field of a line shorter than SYNLINEMAX fits.
struct LineBuf {
    char s[SYNLINEMAX + 24];
};

void CopyOut(char* Dst, const char* Src) {
    if (!Dst) return;
    // Output buffers hold 1000 bytes, so at most SYNLINEMAX - 1 characters are copied before the
    // terminator.
    size_t n = strnlen(Src, SYNLINEMAX - 1);
    memcpy(Dst, Src, n);
    Dst[n] = '\0';
}

} // namespace

SYNXIDX SYNX::Explain(const char* CmdName, int* SlotIdx, int* ChIdx, char* Param, char* CommentStr) {
    int dummySlot = 0, dummyCh = 0;
    if (!SlotIdx) SlotIdx = &dummySlot;
    if (!ChIdx) ChIdx = &dummyCh;
    *ChIdx = -1;
    if (!CmdName || strlen(CmdName) >= SYNLINEMAX) return SYN_NUL;

    LineBuf inst, comment, keyword, args, arg;
    ReadIni.GetField2(CmdName, inst.s, sizeof inst.s, 0, ';');
    // A line without ';' has no comment, and CommentStr is then emptied.
    if (!ReadIni.GetField2(CmdName, comment.s, sizeof comment.s, 1, ';')) comment.s[0] = '\0';
    ReadIni.Trim(comment.s);
    CopyOut(CommentStr, comment.s);

    ReadIni.GetField2(inst.s, keyword.s, sizeof keyword.s, 0, ':');
    ReadIni.Trim(keyword.s);
    int code = -1;
    for (int i = 0; i < SYNMAX; ++i) {
        if (stricmp(keyword.s, SYNXCMD[i]) == 0) {
            code = i;
            break;
        }
    }
    if (code < 0) return SYN_NUL;
    SYNXIDX idx = static_cast<SYNXIDX>(code);
    SYNXFORM form = SynxForm(idx);
    // END and EXIT need nothing after the keyword, so "END" alone is complete.
    if (form == SYNFORM_E0) return idx;

    // Every other form needs a ':' and at least one argument; without them the line is no
    // instruction.
    if (!ReadIni.GetField2(inst.s, args.s, sizeof args.s, 1, ':')) return SYN_NUL;
    if (!ReadIni.GetField2(args.s, arg.s, sizeof arg.s, 0, ',')) return SYN_NUL;
    if (form == SYNFORM_N1 || form == SYNFORM_N0) {
        if (form == SYNFORM_N1) {
            ReadIni.Trim(arg.s);
            CopyOut(Param, arg.s);
        }
        *SlotIdx = atoi(arg.s);
        return idx;
    }

    *SlotIdx = atoi(arg.s);
    if (!ReadIni.GetField2(args.s, arg.s, sizeof arg.s, 1, ',')) return SYN_NUL;
    *ChIdx = atoi(arg.s);
    if (form == SYNFORM_K2) {
        // For K2 the third argument is optional: "LDG:2,3" gives slot 2, channel 3 and an empty
        // Param.
        if (!ReadIni.GetField2(args.s, arg.s, sizeof arg.s, 2, ',')) arg.s[0] = '\0';
        ReadIni.Trim(arg.s);
        CopyOut(Param, arg.s);
        return idx;
    }
    // With a null Param a K3 line ends after the channel. With a Param given, a missing third
    // argument makes the line invalid.
    if (Param) {
        if (!ReadIni.GetField2(args.s, arg.s, sizeof arg.s, 2, ',')) return SYN_NUL;
        ReadIni.Trim(arg.s);
        CopyOut(Param, arg.s);
    }
    return idx;
}

int GoFileLine(FILE* Fptr, int LineIdx) {
    if (!Fptr) return 0;
    // Each search starts from the top, so the first matching label wins. The file is left just
    // after that label, or at its end when none matches.
    rewind(Fptr);
    char line[1024];
    char field[1024];
    int counter = 0;
    while (fgets(line, sizeof line, Fptr)) {
        ++counter;
        ReadIni.GetField2(line, field, sizeof field, 0, ':');
        ReadIni.Trim(field);
        // Only lines whose keyword is "#LE" count; the text after ':' is compared through atoi, so
        // "#LE: 12" matches 12.
        if (stricmp(field, SYNXCMD[SYN_LINE]) != 0) continue;
        if (!ReadIni.GetField2(line, field, sizeof field, 1, ':')) continue;
        ReadIni.Trim(field);
        if (atoi(field) == LineIdx) return counter;
    }
    return 0;
}

static bool IsActionCode(int Code) {
    switch (Code) {
    case SYN_LD:
    case SYN_OUT:
    case SYN_DG:
    case SYN_MOT:
    case SYN_LDG:
    case SYN_RSTZ:
    case SYN_MOZ:
    case SYN_RSTMOZ:
    case SYN_LMOZ:
    case SYN_LED:
    case SYN_OUTE:
        return true;
    default:
        return false;
    }
}

int FilterStep(HKEY InKey, int IsStep, SYNXIDX* CmdIdx) {
    int result = 0;
    pthread_mutex_lock(&SynxLock);
    // The gate acts only in step mode and only for an instruction that drives a card; every other
    // case returns 0 and the task goes on.
    if (CmdIdx && IsActionCode(*CmdIdx) && IsStep != 0) {
        // Run, step and zero keys let one line through. Digit keys hold the task. Any other key
        // also holds it, after a short sleep.
        if (InKey == HKEY_RUN || InKey == HKEY_STEP || InKey == HKEY_ZERO) {
            result = 0;
        } else if (InKey == HKEY_0 || (InKey >= HKEY_1 && InKey <= HKEY_9)) {
            result = 1;
        } else {
            usleep(1);
            result = 1;
        }
    }
    pthread_mutex_unlock(&SynxLock);
    return result;
}
