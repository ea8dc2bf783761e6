/*
 * Maps PLC instructions onto the card table. GetCard turns a slot index into a card pointer only
 * inside the table. Most Task_ functions look up their card that way and forward channel and
 * parameter to the card's method for the same instruction; they return -1 when the slot names no
 * card. Task_G_CALIB and Task_G_ADD_VD do work of their own after checking the slot.
 */
#include "handlers.h"

#include "calibtab.h"
#include "console.h"
#include "readini.h"
#include "vekt_man.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#define NETCARDIDX 13

CVekt_MANAGER* GetCard(int SlotIdx) {
    // Both bounds apply: an index past the loaded cards or past the table size gives null, and so
    // does any negative index.
    if (SlotIdx < 0 || SlotIdx >= GlobeCardInfo.CardNum || SlotIdx >= MAXCARDNO) return nullptr;
    return Vekt_CardMan[SlotIdx];
}

// The CPU board, for instructions that only need some valid index.
static CVekt_MANAGER* CpuCardFor(int SlotIdx) {
    // The slot is only checked; the instruction then runs on the card at index 0.
    if (!GetCard(SlotIdx)) return nullptr;
    return GetCard(0);
}

int Task_LD(int SlotIdx, int ChIdx, void* pArgc) {
    CVekt_MANAGER* card = GetCard(SlotIdx);
    return card ? card->Cmd_LD(ChIdx, pArgc) : -1;
}

int Task_LDI(int SlotIdx, int ChIdx, void* pArgc) {
    CVekt_MANAGER* card = CpuCardFor(SlotIdx);
    return card ? card->Cmd_LDI(ChIdx, pArgc) : -1;
}

int Task_OUT(int SlotIdx, int ChIdx, void* pArgc) {
    CVekt_MANAGER* card = GetCard(SlotIdx);
    return card ? card->Cmd_OUT(ChIdx, pArgc) : -1;
}

int Task_OUTI(int SlotIdx, int ChIdx, void* pArgc) {
    CVekt_MANAGER* card = CpuCardFor(SlotIdx);
    return card ? card->Cmd_OUTI(ChIdx, pArgc) : -1;
}

int Task_MOT(int SlotIdx, int ChIdx, void* pArgc) {
    CVekt_MANAGER* card = GetCard(SlotIdx);
    return card ? card->Cmd_MOT(ChIdx, pArgc) : -1;
}

int Task_LMOT(int SlotIdx, int ChIdx, void* pArgc) {
    CVekt_MANAGER* card = GetCard(SlotIdx);
    return card ? card->Cmd_LMOT(ChIdx, pArgc) : -1;
}

int Task_RSTZ(int SlotIdx, int ChIdx, void* pArgc) {
    CVekt_MANAGER* card = GetCard(SlotIdx);
    return card ? card->Cmd_RSTZ(ChIdx, pArgc) : -1;
}

int Task_DG(int SlotIdx, int ChIdx, void* pArgc) {
    CVekt_MANAGER* card = GetCard(SlotIdx);
    return card ? card->Cmd_DG(ChIdx, pArgc) : -1;
}

int Task_LDG(int SlotIdx, int ChIdx, void* pArgc) {
    CVekt_MANAGER* card = GetCard(SlotIdx);
    return card ? card->Cmd_LDG(ChIdx, pArgc) : -1;
}

int Task_ROW(int SlotIdx, int ChIdx, void* pArgc) {
    CVekt_MANAGER* card = GetCard(SlotIdx);
    return card ? card->Cmd_ROW(ChIdx, pArgc) : -1;
}

int Task_ROCLR(int SlotIdx, int ChIdx, void* pArgc) {
    CVekt_MANAGER* card = GetCard(SlotIdx);
    return card ? card->Cmd_ROCLR(ChIdx, pArgc) : -1;
}

int Task_IF(int SlotIdx, int ChIdx, void* pArgc, char* pOutParameter) {
    CVekt_MANAGER* card = GetCard(SlotIdx);
    return card ? card->Cmd_IF(ChIdx, pArgc, pOutParameter) : -1;
}

int Task_G_SETPOT(int SlotIdx, int ChIdx, void* pArgc) {
    CVekt_MANAGER* card = GetCard(SlotIdx);
    return card ? card->Cmd_SETPOT(ChIdx, pArgc) : -1;
}

int Task_G_CALIB(int SlotIdx, int ChIdx, void* pArgc) {
    if (!GetCard(SlotIdx)) return -1;
    // No card method is called: the parameter, taken as a string, goes to the calibration table
    // with slot and channel. The result is 1 once the slot is valid.
    GetTaskFile2CalibTab(SlotIdx, ChIdx, static_cast<char*>(pArgc));
    return 1;
}

int Task_G_ADD_VD(int SlotIdx, int, void* pArgc) {
    if (!GetCard(SlotIdx)) return -1;
    if (!pArgc) return -1;
    const char* text = static_cast<const char*>(pArgc);
    // Each field buffer is as long as the whole text, so no field can overflow it.
    size_t size = strlen(text) + 1;
    std::string name(size, '\0'), ip(size, '\0'), port(size, '\0');
    // The text is read as name@ip@port; a missing part gives 0 and nothing is registered.
    if (!ReadIni.GetField2(text, name.data(), size, 0, '@') ||
        !ReadIni.GetField2(text, ip.data(), size, 1, '@') ||
        !ReadIni.GetField2(text, port.data(), size, 2, '@')) {
        return 0;
    }
    // atoi gives 0 for a port that is not a number.
    int portNo = atoi(port.c_str());
    Cprintf("Task_G_ADD_VD: VDName=%s IP=%s Port=%d\n", name.c_str(), ip.c_str(), portNo);
    CVekt_MANAGER* net = GetCard(NETCARDIDX);
    if (!net) return 0; // no network card in the table: nothing can be registered
    // Registration goes to the network card, whatever slot the program line named.
    net->SetRemoteIPPort(name.data(), ip.data(), portNo);
    return 1;
}
