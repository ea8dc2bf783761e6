/* The reference station program: one vehicle test at an axle-load station,
 * as an application program of an inspection line runs it with the station
 * library. See README.md beside it.
 *
 *   station [--address A] [--photo JPEG] [--samples N] [--wait S] [--timeout S] <plate>
 *
 * 1. settings from the environment record, line, station, addresses and the
 *    test item from the identifier table;
 * 2. the vehicle's information packet to the line server, which acknowledges it;
 * 3. the controller: wait for the vehicle in position (I/O card input 0),
 *    start the test (output 2, and link byte 1 for the cabinet's PLC, which
 *    clamps), sample the load cell (analog channel 0) from the status
 *    reports, stop (the PLC releases);
 * 4. judge, write the packets of the test, convert the photo, zip the day's
 *    packets, deliver the packets to the line server.
 * Every step goes to the library's log. Exit codes: 0 tested and delivered,
 * 1 settings or identifier table, 2 usage, 3 controller, 4 line server,
 * 5 no vehicle, 6 files. */
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "controller.h"
#include "dorlix.h"
#include "frame.h"
#include "host.h"
#include "packets.h"

/* What this station is and measures. */
#define STATION_DEVICE 31 /* the axle scale: its test item is the one listing it in ITEMID2DEVID */
#define INFO_STATION 1001
#define INFO_LINE 1002
#define INFO_TIME 1003
#define INFO_PLATE 1073
#define RESULT_MEAN 5101
#define RESULT_PEAK 5102
#define IN_VEHICLE 0  /* I/O card input: vehicle in position */
#define OUT_CLAMP 1   /* I/O card output: the clamp, driven by the cabinet's PLC */
#define OUT_TESTING 2 /* I/O card output: test lamp */
#define LINK_START 1  /* link byte the PLC waits on: 1 clamp, 0 release */
#define LOAD_KEY "A0" /* load cell: analog channel 0, volts */
#define KG_PER_VOLT 1000.0
#define VERDICT_PASS 1 /* low four bits of a judgement */
#define VERDICT_FAIL 2
#define CURVE_NAME "AXLELOAD"

enum {
    EXIT_SETTINGS = 1,
    EXIT_USAGE = 2,
    EXIT_CONTROLLER = 3,
    EXIT_LINE = 4,
    EXIT_VEHICLE = 5,
    EXIT_FILES = 6
};

struct Limit {
    int id;
    float low, high; /* kg */
};
static const struct Limit kLimits[] = {{RESULT_MEAN, 300.0f, 2000.0f}, {RESULT_PEAK, 0.0f, 2400.0f}};

typedef struct Options {
    const char* plate;
    const char* address; /* this PC in the identifier table; NULL: its own addresses */
    const char* photo;
    int samples;
    int waitSeconds;    /* for the vehicle */
    int timeoutSeconds; /* for an answer of the controller or the line server */
} Options;

typedef struct Station {
    Options opt;
    SysEnvRecord* env;
    int logOn;
    const char* table; /* item 170 of env */
    int line, number;
    char lineName[100];
    char controllerAddress[64], serverAddress[64];
    int controllerPort, dataPort, serverPort;
    int item;
    char itemName[100], meanName[100], peakName[100];
    Controller controller;
    int ioSlot;
    int count;
    float load[DORLIX_PRO_MAX_POINTS];    /* kg */
    double second[DORLIX_PRO_MAX_POINTS]; /* since the start */
    int clamped;
    char day[9], stamp[20];
    unsigned char* packets[5];
    int packetCount;
} Station;

/* ---- Messages: standard output and the library's log ---- */
static void Say(Station* st, const char* format, ...) {
    char text[400];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    printf("station: %s\n", text);
    fflush(stdout);
    if (st->logOn) SaveLog("Station", text);
}

static int Fail(Station* st, int code, const char* format, ...) {
    char text[400];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    fprintf(stderr, "station: %s\n", text);
    if (st->logOn) SaveLog("Station", text);
    return code;
}

/* ---- Settings ---- */
static int ReadSettings(Station* st) {
    if (GetSysEnvStrSize() != (int)sizeof(SysEnvRecord))
        return Fail(st, EXIT_SETTINGS, "the library's environment record has %d bytes, dorlix.h says %d",
                    GetSysEnvStrSize(), (int)sizeof(SysEnvRecord));
    st->env = (SysEnvRecord*)calloc(1, sizeof(SysEnvRecord));
    if (!st->env) return Fail(st, EXIT_SETTINGS, "no memory");
    if (GetSysEnv(st->env) != 1)
        fprintf(stderr, "station: the environment file was missing: factory settings\n");
    st->logOn = atoi(st->env->items[DORLIX_ENV_DEBUG_SET].value) != 0;
    if (!st->logOn)
        fprintf(stderr, "station: the log is off (environment item 189 DebugSet is \"%s\")\n",
                st->env->items[DORLIX_ENV_DEBUG_SET].value);
    st->table = st->env->items[DORLIX_ENV_PARAM_ID_PATH].value;
    if (Getfilesize(st->table) < 0)
        return Fail(st, EXIT_SETTINGS,
                    "the identifier table %s (environment item 170 ParamIDPath) cannot be read", st->table);
    return 0;
}

/* Comma field n of text as a number; -1 when missing. */
static int FieldNumber(const char* text, int n) {
    char field[64];
    return GetField(text, field, n) == 1 && field[0] ? atoi(field) : -1;
}

/* Line and station of this PC: the given address, else the PC's own addresses. */
static int FindOurselves(Station* st) {
    HostIPList* ips;
    int i, found = 0;
    if (st->opt.address) return GetVZ5LineStationInfoByIP(st->opt.address, &st->line, &st->number) == 1;
    ips = (HostIPList*)calloc(1, sizeof *ips);
    if (!ips) return 0;
    if (GetHostIP(ips) == 1)
        for (i = 0; i < ips->count && i < 100 && !found; ++i)
            found = GetVZ5LineStationInfoByIP(ips->addr[i], &st->line, &st->number) == 1;
    if (!found) found = GetVZ5LineStationInfoByIP("127.0.0.1", &st->line, &st->number) == 1;
    free(ips);
    return found;
}

/* "address,port[,port]" of section IPINFO for station number of our line. */
static int Endpoint(Station* st, int number, char* address, int* port, int* second) {
    char text[64];
    if (GetVZ5IPInfoByLineStationAll(st->line, number, text) != 1) return 0;
    if (GetField(text, address, 0) != 1 || (*port = FieldNumber(text, 1)) <= 0) return 0;
    return !second || (*second = FieldNumber(text, 2)) > 0;
}

static int LookUpTables(Station* st) {
    if (!FindOurselves(st))
        return Fail(st, EXIT_SETTINGS, "no address of this PC is a station in section LINEINFO of %s",
                    st->table);
    if (GetVZ5LineInfo(st->line, st->lineName) <= 0)
        snprintf(st->lineName, sizeof st->lineName, "line %d", st->line);
    if (!Endpoint(st, st->number, st->controllerAddress, &st->controllerPort, &st->dataPort))
        return Fail(st, EXIT_SETTINGS, "no \"address,controller port,data port\" for %d_%d in IPINFO of %s",
                    st->line, st->number, st->table);
    if (!Endpoint(st, 0, st->serverAddress, &st->serverPort, NULL))
        return Fail(st, EXIT_SETTINGS, "no line server (\"address,port\" for %d_0) in IPINFO of %s", st->line,
                    st->table);
    st->item = GetDevIDByItemID(STATION_DEVICE);
    if (st->item < DORLIX_ITEM_ID_MIN || st->item > DORLIX_ITEM_ID_MAX ||
        GetVZ5IDInfo(st->item, st->itemName) <= 0 || GetVZ5IDInfo(RESULT_MEAN, st->meanName) <= 0 ||
        GetVZ5IDInfo(RESULT_PEAK, st->peakName) <= 0)
        return Fail(st, EXIT_SETTINGS,
                    "the test item of device %d or the names of results %d and %d are not in %s",
                    STATION_DEVICE, RESULT_MEAN, RESULT_PEAK, st->table);
    Say(st, "start: %s station %d, item %d %s, plate %s", st->lineName, st->number, st->item, st->itemName,
        st->opt.plate);
    return 0;
}

/* ---- The line server ---- */
/* Sends a packet as a framed block and waits for the line server's answer. */
static int Deliver(Station* st, const unsigned char* pack) {
    char answer[256];
    int length = (int)PacketLength(pack);
    unsigned kind;
    long long end = HostMilliseconds() + 1000LL * st->opt.timeoutSeconds;
    if (SendNetData(0, st->serverAddress, st->serverPort, pack, length) != length + DORLIX_NET_OVERHEAD)
        return Fail(st, EXIT_LINE, "cannot send to the line server %s:%d", st->serverAddress, st->serverPort);
    while (HostMilliseconds() < end) {
        int n;
        memset(answer, 0, sizeof answer);
        n = ReadNetData(0, answer, (int)sizeof answer - 1);
        if (n <= 0 || n >= (int)sizeof answer) continue;
        /* A late answer to an earlier packet is no answer to this one. */
        if (sscanf(answer, "ACK %u", &kind) == 1) {
            if (kind == pack[14]) return 0;
            continue;
        }
        return Fail(st, EXIT_LINE, "the line server refused a packet of kind %u: %s", pack[14], answer);
    }
    return Fail(st, EXIT_LINE, "the line server %s:%d does not answer (no acknowledgement within %d s)",
                st->serverAddress, st->serverPort, st->opt.timeoutSeconds);
}

static unsigned char* InfoPacket(Station* st) {
    unsigned char* pack = PacketNew(DORLIX_KIND_INFO);
    if (!pack) return NULL;
    WriteStdHead_Info(pack, INFO_PLATE, st->opt.plate);
    WriteStdHead_Info(pack, INFO_STATION, st->env->items[DORLIX_ENV_STATION_NAME].value);
    WriteStdHead_Info(pack, INFO_LINE, st->lineName);
    WriteStdHead_Info(pack, INFO_TIME, st->stamp);
    return pack;
}

static int RegisterVehicle(Station* st) {
    int rc;
    if (OpenNet(0, NULL, st->dataPort, 0) != 1)
        return Fail(st, EXIT_LINE, "cannot open the data channel on port %d", st->dataPort);
    st->packets[0] = InfoPacket(st);
    if (!st->packets[0]) return Fail(st, EXIT_FILES, "no memory");
    st->packetCount = 1;
    rc = Deliver(st, st->packets[0]);
    if (rc == 0) Say(st, "line server %s:%d has the vehicle", st->serverAddress, st->serverPort);
    return rc;
}

/* ---- The controller ---- */
/* A status report within the answer time; 0 none. */
static int Report(Station* st, char* body, size_t size) {
    return ControllerReport(&st->controller, body, size, 1000 * st->opt.timeoutSeconds);
}

static int IsCard(const char* body, const char* type) {
    char value[32];
    return FrameValue(body, "Type", value, sizeof value) && strcmp(value, type) == 0;
}

/* Bit of a report key holding a register byte. */
static int Bit(const char* body, const char* key, int bit) {
    char value[32];
    return FrameValue(body, key, value, sizeof value) && ((atoi(value) >> bit) & 1);
}

static int ConnectController(Station* st) {
    char body[4096];
    int waited;
    if (!ControllerOpen(&st->controller, st->controllerAddress, st->controllerPort))
        return Fail(st, EXIT_CONTROLLER, "no UDP socket for the controller");
    /* Any datagram makes us one of the controller's peers: it reports to us
     * from then on. Said again each second, for a controller that starts later. */
    for (waited = 0; waited < st->opt.timeoutSeconds; ++waited) {
        ControllerCommand(&st->controller, "CMD=NUL;");
        if (ControllerReport(&st->controller, body, sizeof body, 1000)) break;
    }
    if (waited == st->opt.timeoutSeconds)
        return Fail(st, EXIT_CONTROLLER,
                    "the controller %s:%d does not answer (no status report within %d s)",
                    st->controllerAddress, st->controllerPort, st->opt.timeoutSeconds);
    Say(st, "controller %s:%d answers", st->controllerAddress, st->controllerPort);
    return 0;
}

static int WaitForVehicle(Station* st) {
    char body[4096], slot[16];
    long long end = HostMilliseconds() + 1000LL * st->opt.waitSeconds;
    while (HostMilliseconds() < end) {
        if (!Report(st, body, sizeof body))
            return Fail(st, EXIT_CONTROLLER, "the controller %s:%d stopped reporting", st->controllerAddress,
                        st->controllerPort);
        if (!IsCard(body, "Vekt_IOS") || !Bit(body, "IOL8", IN_VEHICLE)) continue;
        FrameValue(body, "SlotID", slot, sizeof slot);
        st->ioSlot = atoi(slot);
        Say(st, "vehicle in position");
        return 0;
    }
    return Fail(st, EXIT_VEHICLE, "no vehicle within %d s", st->opt.waitSeconds);
}

/* Takes one report into the test: a load sample or the clamp. 1 a sample. */
static int TakeReport(Station* st, const char* body, long long start) {
    char volts[32];
    if (IsCard(body, "Vekt_IOS") && !st->clamped && Bit(body, "OL8", OUT_CLAMP)) {
        st->clamped = 1;
        Say(st, "vehicle clamped");
    }
    if (!IsCard(body, "Plov_DPHIO") || !FrameValue(body, LOAD_KEY, volts, sizeof volts)) return 0;
    st->load[st->count] = (float)(atof(volts) * KG_PER_VOLT);
    st->second[st->count] = (double)(HostMilliseconds() - start) / 1000.0;
    ++st->count;
    Say(st, "sample %d: %s V, %.0f kg", st->count, volts, st->load[st->count - 1]);
    return 1;
}

/* Load samples from the analog card's reports; each must come within the answer time. */
static int Sample(Station* st, long long start) {
    char body[4096];
    long long due = HostMilliseconds() + 1000LL * st->opt.timeoutSeconds;
    while (st->count < st->opt.samples) {
        if (HostMilliseconds() > due || !Report(st, body, sizeof body))
            return Fail(st, EXIT_CONTROLLER,
                        "no load from the controller %s:%d (reports of an analog card, %s)",
                        st->controllerAddress, st->controllerPort, LOAD_KEY);
        if (TakeReport(st, body, start)) due = HostMilliseconds() + 1000LL * st->opt.timeoutSeconds;
    }
    return 0;
}

static int Measure(Station* st) {
    int rc;
    if (!ControllerOut(&st->controller, st->ioSlot, OUT_TESTING, 1) ||
        !ControllerLink(&st->controller, LINK_START, 1))
        return Fail(st, EXIT_CONTROLLER, "cannot send to the controller");
    Say(st, "test started");
    rc = Sample(st, HostMilliseconds());
    /* Whatever happened, the cabinet lets the vehicle go. */
    ControllerOut(&st->controller, st->ioSlot, OUT_TESTING, 0);
    ControllerLink(&st->controller, LINK_START, 0);
    if (rc) return rc;
    if (!st->clamped) Say(st, "the clamp did not close during the test");
    Say(st, "test done");
    return 0;
}

/* ---- Results and packets ---- */
static const struct Limit* LimitOf(int id) {
    size_t i;
    for (i = 0; i < sizeof kLimits / sizeof kLimits[0]; ++i)
        if (kLimits[i].id == id) return &kLimits[i];
    return NULL;
}

/* Rounds value as the identifier table says, writes its text and returns the judgement. */
static unsigned char Judge(Station* st, int id, const char* name, float value, char* text, size_t size) {
    const struct Limit* limit = LimitOf(id);
    int decimals = GetPrecisionData(id, &value);
    unsigned char verdict = value >= limit->low && value <= limit->high ? VERDICT_PASS : VERDICT_FAIL;
    snprintf(text, size, "%.*f", decimals, value);
    Say(st, "%d %s: %s kg, %s", id, name, text, verdict == VERDICT_PASS ? "pass" : "fail");
    return verdict;
}

static unsigned char* CurvePacket(Station* st) {
    int i;
    unsigned char* pack = PacketNew(DORLIX_KIND_PRO);
    Dev_Prodata_Write* points = (Dev_Prodata_Write*)calloc(1, sizeof *points);
    if (pack && points) {
        points->points = st->count;
        for (i = 0; i < st->count; ++i)
            snprintf(points->point[i], sizeof points->point[i], "%.1f,%.0f", st->second[i], st->load[i]);
        WriteStdHead_ProDatEx(pack, CURVE_NAME, points);
    }
    free(points);
    return pack;
}

static int MakePackets(Station* st) {
    char mean[16], peak[16];
    float sum = 0, top = st->load[0];
    unsigned char meanJudge, peakJudge;
    unsigned char *items = PacketNew(DORLIX_KIND_ITEM_NEW), *limits = PacketNew(DORLIX_KIND_STD),
                  *results = PacketNew(DORLIX_KIND_RESULT_ALL), *curve = CurvePacket(st);
    size_t i;
    int k;
    st->packets[st->packetCount++] = items;
    st->packets[st->packetCount++] = limits;
    st->packets[st->packetCount++] = results;
    st->packets[st->packetCount++] = curve;
    if (!items || !limits || !results || !curve) return Fail(st, EXIT_FILES, "no memory");
    for (k = 0; k < st->count; ++k) {
        sum += st->load[k];
        if (st->load[k] > top) top = st->load[k];
    }
    meanJudge = Judge(st, RESULT_MEAN, st->meanName, sum / (float)st->count, mean, sizeof mean);
    peakJudge = Judge(st, RESULT_PEAK, st->peakName, top, peak, sizeof peak);
    WriteStdHead_Result(results, RESULT_MEAN, mean, meanJudge, DORLIX_RESULT_FORM_SHORT);
    WriteStdHead_Result(results, RESULT_PEAK, peak, peakJudge, DORLIX_RESULT_FORM_SHORT);
    for (i = 0; i < sizeof kLimits / sizeof kLimits[0]; ++i)
        WriteStdHead_Std(limits, kLimits[i].id, kLimits[i].low, kLimits[i].high);
    WriteStdHead_Item_New(items, st->item, (short)st->count,
                          meanJudge == VERDICT_PASS && peakJudge == VERDICT_PASS ? VERDICT_PASS
                                                                                 : VERDICT_FAIL);
    return 0;
}

/* ---- Files of the day: packets, their archive, the photo ---- */
static int SaveFiles(Station* st) {
    char folder[64], path[160], archive[80], bmp[160];
    int i;
    snprintf(folder, sizeof folder, "Data" HOST_SEP "%s", st->day);
    if (HostMakeFolder("Data") != 0 || HostMakeFolder(folder) != 0 || HostMakeFolder("Photo") != 0)
        return Fail(st, EXIT_FILES, "cannot make the folder %s", folder);
    for (i = 0; i < st->packetCount; ++i) {
        snprintf(path, sizeof path, "%s" HOST_SEP "%s-%.2s%.2s%.2s-%u.pk", folder, st->opt.plate,
                 st->stamp + 11, st->stamp + 14, st->stamp + 17, st->packets[i][14]);
        if (!PacketSave(st->packets[i], path)) return Fail(st, EXIT_FILES, "cannot write %s", path);
    }
    snprintf(bmp, sizeof bmp, "Photo" HOST_SEP "%s.bmp", st->opt.plate);
    if (CnvJpeg2BmpFile(st->opt.photo, bmp) == 1)
        Say(st, "photo %s", bmp);
    else
        Say(st, "no photo: %s is no baseline JPEG", st->opt.photo);
    snprintf(archive, sizeof archive, "%s.zip", folder);
    if (CompressFileEx(folder, archive) != 1) return Fail(st, EXIT_FILES, "cannot zip %s", folder);
    Say(st, "packets of the day in %s", archive);
    return 0;
}

static int DeliverResults(Station* st) {
    int i, rc;
    for (i = 1; i < st->packetCount; ++i)
        if ((rc = Deliver(st, st->packets[i])) != 0) return rc;
    Say(st, "delivered %d packets to the line server", st->packetCount);
    return 0;
}

/* ---- Program ---- */
static int Usage(void) {
    fprintf(stderr,
            "usage: station [--address A] [--photo JPEG] [--samples N] [--wait S] [--timeout S] <plate>\n");
    return EXIT_USAGE;
}

static int ParseOptions(int argc, char** argv, Options* opt) {
    int i;
    opt->photo = "photo.jpg";
    opt->samples = 5;
    opt->waitSeconds = 300;
    opt->timeoutSeconds = 10;
    for (i = 1; i < argc; ++i) {
        const char* value = i + 1 < argc ? argv[i + 1] : NULL;
        if (argv[i][0] != '-') {
            if (opt->plate) return 0;
            opt->plate = argv[i];
            continue;
        }
        if (!value) return 0;
        if (strcmp(argv[i], "--address") == 0)
            opt->address = value;
        else if (strcmp(argv[i], "--photo") == 0)
            opt->photo = value;
        else if (strcmp(argv[i], "--samples") == 0)
            opt->samples = atoi(value);
        else if (strcmp(argv[i], "--wait") == 0)
            opt->waitSeconds = atoi(value);
        else if (strcmp(argv[i], "--timeout") == 0)
            opt->timeoutSeconds = atoi(value);
        else
            return 0;
        ++i;
    }
    return opt->plate && strlen(opt->plate) < 40 && opt->samples >= 1 &&
           opt->samples <= DORLIX_PRO_MAX_POINTS && opt->waitSeconds > 0 && opt->timeoutSeconds > 0;
}

static int Run(Station* st) {
    int rc;
    HostNow(st->day, st->stamp);
    if ((rc = ReadSettings(st)) || (rc = LookUpTables(st)) || (rc = RegisterVehicle(st)) ||
        (rc = ConnectController(st)) || (rc = WaitForVehicle(st)) || (rc = Measure(st)) ||
        (rc = MakePackets(st)) || (rc = SaveFiles(st)) || (rc = DeliverResults(st)))
        return rc;
    return 0;
}

int main(int argc, char** argv) {
    static Station st;
    int rc, i;
    if (!ParseOptions(argc, argv, &st.opt)) return Usage();
    st.controller.socket = -1;
    rc = Run(&st);
    ControllerClose(&st.controller);
    CloseNet(0);
    for (i = 0; i < st.packetCount; ++i)
        free(st.packets[i]);
    free(st.env);
    return rc;
}
