/*
 * Gives the base card class its default behaviour for a slot with no supported card. Most methods
 * print a not-supported message and return a fixed value, except Cmd_OUT, which hands the request
 * to the host as a UDP text. Also provides the code shared by card classes: CardSelectIn and
 * CardSelectOut, which select a slot and touch one port under HardLock; GetCalibTable, which reads
 * a channel's calibration lists from CALIBFILE; and WrapHardData, which frames GetHardData text as
 * a CMD_HARD message. Vekt_CardMan holds one card pointer per card number.
 */
#include "vekt_man.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "calibtab.h"
#include "console.h"
#include "filerewrite.h"
#include "protocol.h"
#include "readini.h"
#include "udpserver.h"

// Being global, the array starts zeroed, so entries never filled stay null.
CVekt_MANAGER* Vekt_CardMan[MAXCARDNO];

// The base layout puts the version register at port 0 and the type register at port 1.
CVekt_MANAGER::CVekt_MANAGER() : CPUAddr(0), VerAddr(0), TypeAddr(1), SlotID(0), TypeID(0) {}

int CVekt_MANAGER::SetFaultReport(int) {
    Cprintf("SetFaultReport:Card Not Found or Do not support!\n");
    return 0;
}

int CVekt_MANAGER::GetFaultReport(void*) {
    Cprintf("GetFaultReport:Card Not Found or Do not support!\n");
    return 0;
}

void CVekt_MANAGER::SetSlotID(unsigned char nSlotID) {
    SlotID = nSlotID;
}

void CVekt_MANAGER::InitHardware() {
    Cprintf("InitHardware:Card Not Found or Do not support! %d\n", SlotID);
}

int CVekt_MANAGER::GetHardVer() {
    Cprintf("GetHardVer:Card Not Found or Do not support!\n");
    return 1;
}

int CVekt_MANAGER::GetHardType() {
    Cprintf("GetHardType:Card Not Found or Do not support!\n");
    return 1;
}

char* CVekt_MANAGER::GetHardTypeName(char* TypeName) {
    static char Name[] = "Vekt_Man";
    if (TypeName) strcpy(TypeName, Name);
    return Name;
}

int CVekt_MANAGER::GetHardData(char* HardInfo, int) {
    if (HardInfo) HardInfo[0] = '\0';
    return 0;
}

void CVekt_MANAGER::SetRemoteIPPort(char*, char*, int) {
    Cprintf("SetRemoteIPPort:Card Not Found or Do not support!\n");
}

int CVekt_MANAGER::Parse(char*) {
    Cprintf("Parse:Card Not Found or Do not support!\n");
    return 0;
}

int CVekt_MANAGER::GetTaskNum() {
    Cprintf("GetTaskNum:Card Not Found or Do not support!\n");
    return 1;
}

int CVekt_MANAGER::GetCPUSeting() {
    Cprintf("GetCPUSeting:Card Not Found or Do not support!\n");
    return 0;
}

HKEY CVekt_MANAGER::ReadHKey() {
    Cprintf("ReadHKey:Card Not Found or Do not support!\n");
    return HKEY_NUL;
}

unsigned char CVekt_MANAGER::InB(unsigned short) {
    Cprintf("InB:Card Not Found!\n");
    // A missing card reads as all bits set.
    return 255;
}

void CVekt_MANAGER::OutB(unsigned short, unsigned char) {
    Cprintf("OutB:Card Not Found or Do not support!\n");
}

HILOW CVekt_MANAGER::DigIn(int) {
    Cprintf("DigIn:Card Not Found or Do not support!\n");
    return LOW;
}

// A slot without a card class hands the output to the host.
int CVekt_MANAGER::Cmd_OUT(int ChIdx, void* pArgc) {
    char text[1024];
    snprintf(text, sizeof text, "CMD_LINK:CMD=Cmd_OUT; ChIdx=%d; pArgc=%s", ChIdx,
             pArgc ? static_cast<const char*>(pArgc) : "(null)");
    UDPServer.Send(text);
    // The result is 1 whatever Send returned.
    return 1;
}

int CVekt_MANAGER::Cmd_LD(int, void*) {
    Cprintf("Cmd_LD:Card Not Found or Do not support!\n");
    return 1;
}

int CVekt_MANAGER::Cmd_OUTI(int, void*) {
    Cprintf("Cmd_OUTI:Card Not Found or Do not support!\n");
    return 1;
}

int CVekt_MANAGER::Cmd_LDI(int, void*) {
    Cprintf("Cmd_LDI:Card Not Found or Do not support!\n");
    return 1;
}

int CVekt_MANAGER::Cmd_MOT(int, void*) {
    Cprintf("Cmd_MOT:Card Not Found or Do not support!\n");
    return 1;
}

int CVekt_MANAGER::Cmd_LMOT(int, void*) {
    Cprintf("Cmd_LMOT:Card Not Found or Do not support!\n");
    return 1;
}

int CVekt_MANAGER::Cmd_RSTZ(int, void*) {
    Cprintf("Cmd_RSTZ:Card Not Found or Do not support!\n");
    return 0;
}

int CVekt_MANAGER::Cmd_DG(int, void*) {
    Cprintf("Cmd_DG:Card Not Found!\n");
    return 1;
}

int CVekt_MANAGER::Cmd_LDG(int, void*) {
    Cprintf("Cmd_LDG:Card Not Found or Do not support!\n");
    return 1;
}

int CVekt_MANAGER::Cmd_ROW(int, void*) {
    Cprintf("Cmd_ROW:Card Not Found or Do not support!\n");
    return 0;
}

int CVekt_MANAGER::Cmd_ROCLR(int, void*) {
    Cprintf("Cmd_ROCLR:Card Not Found!\n");
    return 1;
}

int CVekt_MANAGER::Cmd_IF(int, void*, char*) {
    Cprintf("Cmd_IF:Card Not Found or Do not support!\n");
    return 1;
}

int CVekt_MANAGER::Cmd_SETPOT(int, void*) {
    Cprintf("Cmd_SETPOT:Card Not Found or Do not support!\n");
    return 1;
}

float CVekt_MANAGER::Cmd_AV(int, void*, char*) {
    Cprintf("Cmd_AV:Card Not Found or Do not support!\n");
    return 0.0f;
}

unsigned char CardSelectIn(unsigned int CPUAddr, unsigned char SlotID, unsigned short port, int WaitUs) {
    // The lock is held across the slot select and the access, so another thread cannot select a
    // different slot in between. Any WaitUs pause also holds it and so delays all other bus
    // access.
    pthread_mutex_lock(&HardLock);
    outportb(static_cast<unsigned short>(CPUAddr), SlotID);
    if (WaitUs > 0) usleep(static_cast<useconds_t>(WaitUs));
    unsigned char v = inportb(port);
    pthread_mutex_unlock(&HardLock);
    return v;
}

void CardSelectOut(unsigned int CPUAddr, unsigned char SlotID, unsigned short port, unsigned char byte,
                   int WaitUs) {
    pthread_mutex_lock(&HardLock);
    outportb(static_cast<unsigned short>(CPUAddr), SlotID);
    if (WaitUs > 0) usleep(static_cast<useconds_t>(WaitUs));
    outportb(port, byte);
    pthread_mutex_unlock(&HardLock);
}

int CVekt_MANAGER::GetCalibTable(CALIBTAB* pCalib, int ChIdx) {
    if (!pCalib) return 0;
    char section[32];
    // Each section is named after slot and channel: slot 3, channel 2 reads section "3_2".
    snprintf(section, sizeof section, "%d_%d", SlotID, ChIdx);
    char volt[1024] = "";
    char truth[1024] = "";
    {
        // Both keys from the same version of the file, not across a G_CALIB.
        std::lock_guard<std::recursive_mutex> hold(ConfLock);
        ReadIni.GetField(CALIBFILE, section, "Voltage", volt, sizeof volt);
        // Leaving here releases the lock through the guard. An empty or missing key gives -1 with
        // pCalib untouched.
        if (volt[0] == '\0') return -1;
        ReadIni.GetField(CALIBFILE, section, "True", truth, sizeof truth);
        if (truth[0] == '\0') return -1;
    }

    char field[1024];
    // Both keys are comma-separated lists, read up to TABSIZE entries each.
    for (int i = 0; i < TABSIZE && ReadIni.GetField2(volt, field, sizeof field, i, ','); ++i)
        pCalib->Voltage[i] = static_cast<float>(atof(field));
    int j = 0;
    for (; j < TABSIZE && ReadIni.GetField2(truth, field, sizeof field, j, ','); ++j)
        pCalib->TrueData[j] = static_cast<float>(atof(field));
    // Num counts only the True values: Voltage "0,1,2" with True "0,10" gives Num 2.
    pCalib->Num = j;
    return 1;
}

int WrapHardData(const char* Body, char* HardInfo, int HardInfoLen) {
    if (!HardInfo) return -2;
    // A null body frames as an empty one.
    if (!Body) Body = "";
    std::string frame = MakeFrame("CMD_HARD", Body);
    // The terminating zero must fit too: a 40-character frame needs a HardInfoLen of at least 41.
    // Otherwise the result is -1 and HardInfo is left untouched.
    if (static_cast<long>(frame.size()) + 1 > HardInfoLen) return -1;
    memcpy(HardInfo, frame.c_str(), frame.size() + 1);
    return 1;
}
