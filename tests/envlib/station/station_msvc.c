/* A station program as Visual Studio's x86 toolchain builds one: compiled for
 * the MSVC target and linked by a Microsoft-style linker with /SAFESEH
 * against Dorlix.lib. No C runtime and no Windows headers: the entry point is
 * its own and the few kernel32 calls it makes are declared here.
 *
 *   station_msvc write <name>   sets the station name (item 1) and saves the
 *                               environment; writes and reads back a packet
 *   station_msvc read           prints the station name
 * Prints "ok" (or the name) and exits with 0 on success. */
#include "dorlix.h"

#define WINAPI __stdcall
__declspec(dllimport) void* WINAPI GetStdHandle(unsigned long which);
__declspec(dllimport) int WINAPI
    WriteFile(void* file, const void* bytes, unsigned long size, unsigned long* written, void* overlapped);
__declspec(dllimport) char* WINAPI GetCommandLineA(void);
__declspec(dllimport) __declspec(noreturn) void WINAPI ExitProcess(unsigned code);

enum { RECORD_SIZE = 188910, ITEMS = 4110, ITEM_SIZE = 616, VALUE_SIZE = 256 };
enum { STATION_NAME = 1 };
enum { PACKET_SIZE = 150000, HEAD_SIZE = 21, KIND_AT = 14, INFO_KIND = 40, INFO_SIZE = 52 };
enum { STD_OUTPUT = -11, STD_ERROR = -12 };

/* Zeroed at load: no runtime needed to clear them. */
static char g_record[RECORD_SIZE];
static unsigned char g_packet[PACKET_SIZE];

static unsigned Length(const char* s) {
    unsigned n = 0;
    while (s[n])
        ++n;
    return n;
}

static int Same(const char* a, const char* b) {
    while (*a && *a == *b)
        ++a, ++b;
    return *a == *b;
}

static void Put(int stream, const char* text) {
    unsigned long written;
    WriteFile(GetStdHandle((unsigned long)stream), text, Length(text), &written, 0);
}

static int Fail(const char* why) {
    Put(STD_ERROR, "station_msvc: ");
    Put(STD_ERROR, why);
    Put(STD_ERROR, "\n");
    return 1;
}

/* The next argument of the command line, quotes removed, into out (at most
 * size - 1 bytes); the position after it. */
static const char* NextArgument(const char* at, char* out, unsigned size) {
    unsigned n = 0;
    int quoted = 0;
    while (*at == ' ' || *at == '\t')
        ++at;
    for (; *at && (quoted || (*at != ' ' && *at != '\t')); ++at) {
        if (*at == '"') {
            quoted = !quoted;
        } else if (n + 1 < size) {
            out[n++] = *at;
        }
    }
    out[n] = 0;
    return at;
}

static char* StationName(void) {
    return g_record + ITEMS + ITEM_SIZE * STATION_NAME;
}

static int ReadRecord(void) {
    if (GetSysEnvStrSize() != RECORD_SIZE) return Fail("unexpected record size");
    GetSysEnv(g_record);
    return 0;
}

static int PacketRoundTrip(void) {
    unsigned char head[HEAD_SIZE] = {0};
    unsigned char info[INFO_SIZE];
    head[KIND_AT] = INFO_KIND;
    if (WriteStdHead(g_packet, head) != 1 || WriteStdHead_Info(g_packet, 1001, "Station A") != 2 ||
        WriteStdHead_Info(g_packet, 1002, "Lane 2") != 2 ||
        WriteStdHead_Info(g_packet, 1001, "Station B") != 1)
        return Fail("the packet was not written");
    if (ParseStdHead_Info(g_packet, 1001, info) != 1 || !Same((const char*)info + 2, "Station B") ||
        info[0] != (1001 & 0xFF) || info[1] != (1001 >> 8) || ParseStdHead_Info(g_packet, 1003, info) != 0)
        return Fail("the packet did not read back");
    return 0;
}

static int Write(const char* name) {
    char* value = StationName();
    unsigned i;
    if (ReadRecord() != 0) return 1;
    for (i = 0; i < VALUE_SIZE; ++i)
        value[i] = 0;
    for (i = 0; name[i] && i + 1 < VALUE_SIZE; ++i)
        value[i] = name[i];
    if (SaveSysEnv(g_record, 0) != 1) return Fail("not saved");
    if (PacketRoundTrip() != 0) return 1;
    Put(STD_OUTPUT, "ok\n");
    return 0;
}

static int Read(void) {
    if (ReadRecord() != 0) return 1;
    Put(STD_OUTPUT, StationName());
    Put(STD_OUTPUT, "\n");
    return 0;
}

static int Run(void) {
    char program[260], verb[16], name[VALUE_SIZE];
    const char* at = NextArgument(GetCommandLineA(), program, sizeof program);
    at = NextArgument(at, verb, sizeof verb);
    at = NextArgument(at, name, sizeof name);
    if (Same(verb, "write") && name[0]) return Write(name);
    if (Same(verb, "read")) return Read();
    Put(STD_ERROR, "usage: station_msvc write <name> | read\n");
    return 2;
}

void __cdecl StationMain(void) {
    ExitProcess((unsigned)Run());
}
