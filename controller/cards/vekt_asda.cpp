/*
 * Drives one servo card by slot. Every register access goes through CardSelectIn or CardSelectOut
 * with CPUAddr and SlotID, and per-channel registers are reached by first writing the channel
 * number to ServoCHAddr. Because that select register is shared, each multi-register sequence runs
 * under the recursive CardLock, which lets locked helpers such as SetMotorParamter be called from
 * within StepMotorRun's hold. Program commands (Cmd_*) parse their text argument and end in
 * StepMotorRun, counter reads or digital I/O. StepMotorRun also keeps a software position in
 * ABSCount, which ClearCount resets together with the card's encoder counter.
 */
#include "vekt_asda.h"

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "cardmodels.h"
#include "console.h"
#include "readini.h"

namespace {

// The start wait gives the drive 10 ticks of the process clock to raise its busy flag.
constexpr clock_t StartWaitTicks = 10;
// The process clock may not advance (or not exist) while the task sleeps: the wait is
// also bounded in wall time, so a drive that never answers cannot hold the task.
constexpr auto StartWaitWall = std::chrono::milliseconds(20);

bool ValidChannel(int ChIdx) {
    return ChIdx >= 0 && ChIdx < MAXSERVONUM;
}

// Positions and counters are 32-bit quantities on the card.
long AsSigned32(uint32_t v) {
    // Going through int32_t keeps a wrapped value's sign, so 0xFFFFFFFF gives -1 even where long
    // is 64 bits.
    return static_cast<long>(static_cast<int32_t>(v));
}

} // namespace

// TypeID 0x84 matches the Vekt-ASDA entry of the card table. ServoBusyAddr and ServoStartAddr are
// the same register, read for the busy bit and written to start a move.
CVekt_ASDA::CVekt_ASDA()
    : CPUAddr(0), VerAddr(3), TypeAddr(4), SlotID(1), TypeID(0x84), ServoCHAddr(7), ServoNum08Addr(12),
      ServoNumL8Addr(13), ServoNumM8Addr(14), ServoNumH8Addr(15), ServoMotorCtrlAddr(8), ServoFreqAddr(9),
      ServoClrAddr(18), EnCodeClrAddr(19), EnCode08Addr(20), EnCodeL8Addr(21), EnCodeM8Addr(22),
      EnCodeH8Addr(23), ServoBusyAddr(24), ServoStartAddr(24), ServoNumStop08Addr(26), ServoNumStopL8Addr(27),
      ServoNumStopM8Addr(28), ServoNumStopH8Addr(29), ABSEnCode08Addr(32), ABSEnCodeL8Addr(33),
      ABSEnCodeM8Addr(34), ABSEnCodeH8Addr(35), EnCodeFilterAddr(36), DigIOLAddr(30), DigIOHAddr(31),
      DigReg(0), ABSCount{0, 0, 0, 0}, ServoMotorCtrlReg(0), ServoFreqReg(0), ServoNumReg(0),
      ServoNumStopReg(0), MotorDir(0), STOPDIR(0), EnSTOPSense(0), ChannelNo(0), ServoClrReg(0),
      EnCodeClrReg(0), EnCodeReg(0), ServoBusyReg(0), ServoStart(0), DGPos{} {}

unsigned char CVekt_ASDA::InB(unsigned short port) {
    return CardSelectIn(CPUAddr, SlotID, port, 0);
}

void CVekt_ASDA::OutB(unsigned short port, unsigned char byte) {
    CardSelectOut(CPUAddr, SlotID, port, byte, 0);
}

void CVekt_ASDA::SetSlotID(unsigned char nSlotID) {
    SlotID = nSlotID;
}

void CVekt_ASDA::InitHardware() {
    std::lock_guard<std::recursive_mutex> g(CardLock);
    // Each channel's step and encoder counters are cleared by a pulse on their clear registers:
    // 0xFF, then 0.
    for (int ch = 0; ch < MAXSERVONUM; ++ch) {
        OutB(ServoCHAddr, static_cast<unsigned char>(ch));
        OutB(ServoClrAddr, 0xFF);
        OutB(ServoClrAddr, 0);
        OutB(EnCodeClrAddr, 0xFF);
        OutB(EnCodeClrAddr, 0);
    }
    OutB(EnCodeFilterAddr, 0xF0);
}

int CVekt_ASDA::GetHardVer() {
    // SlotID is written to CPUAddr before the version is read; GetHardType reads its register
    // without this step.
    OutB(static_cast<unsigned short>(CPUAddr), SlotID);
    return InB(static_cast<unsigned short>(VerAddr));
}

int CVekt_ASDA::GetHardType() {
    return InB(static_cast<unsigned short>(TypeAddr));
}

char* CVekt_ASDA::GetHardTypeName(char* TypeName) {
    static char Name[] = "Vekt_ASDA";
    if (TypeName) strcpy(TypeName, Name);
    return Name;
}

int CVekt_ASDA::GetHardData(char* HardInfo, int HardInfoLen) {
    if (!HardInfo) return -2;
    int iol = InB(static_cast<unsigned short>(DigIOLAddr));
    int iom = InB(static_cast<unsigned short>(DigIOHAddr));
    long cnt[MAXSERVONUM], ocnt[MAXSERVONUM];
    {
        std::lock_guard<std::recursive_mutex> g(CardLock);
        // Both the software and the register counts are taken in one lock hold, so every channel's
        // pair is read with no other locked card access in between.
        for (int k = 0; k < MAXSERVONUM; ++k) {
            cnt[k] = ABSCount[k];
            ocnt[k] = GetCountReg(k);
        }
    }
    char body[512];
    snprintf(body, sizeof body,
             "Type=Vekt_ASDA;TypeID=%d;SlotID=%d;IOL8=%d;IOM8=%d;CNT0=%ld;CNT1=%ld;CNT2=%ld;CNT3=%ld;"
             "OCNT0=%ld;OCNT1=%ld;OCNT2=%ld;OCNT3=%ld;",
             TypeID, SlotID, iol, iom, cnt[0], cnt[1], cnt[2], cnt[3], ocnt[0], ocnt[1], ocnt[2], ocnt[3]);
    return WrapHardData(body, HardInfo, HardInfoLen);
}

HILOW CVekt_ASDA::DigIn(int ChIdx) {
    if (ChIdx < 0) return LOW;
    // Channels 0 to 7 read the low register and the others the high one; for example, channel 10
    // is bit 2 of DigIOHAddr.
    unsigned int reg = ChIdx < 8 ? DigIOLAddr : DigIOHAddr;
    unsigned char v = InB(static_cast<unsigned short>(reg));
    return (v >> (ChIdx % 8)) & 1 ? HI : LOW;
}

int CVekt_ASDA::Cmd_LD(int ChIdx, void* pArgc) {
    if (!pArgc || ChIdx < 0) return 0;
    // Returns 1 when the input level, compared as an integer, equals the numeric argument.
    return DigIn(ChIdx) == atoi(static_cast<const char*>(pArgc)) ? 1 : 0;
}

int CVekt_ASDA::Cmd_OUT(int ChIdx, void* pArgc) {
    if (!pArgc || ChIdx < 0) return 0;
    unsigned char mask = static_cast<unsigned char>(1u << (ChIdx % 8));
    // Any argument other than 1 switches the line off.
    bool on = atoi(static_cast<const char*>(pArgc)) == 1;
    unsigned int reg = ChIdx > 7 ? DigIOHAddr : DigIOLAddr;
    // The shadow is read, changed and written back as one step, so that two tasks
    // switching different lines at once both keep their line.
    std::lock_guard<std::recursive_mutex> g(CardLock);
    unsigned char v =
        on ? static_cast<unsigned char>(DigReg | mask) : static_cast<unsigned char>(DigReg & ~mask);
    OutB(static_cast<unsigned short>(reg), v);
    DigReg = v;
    return 1;
}

int CVekt_ASDA::Cmd_MOT(int ChIdx, void* pArgc) {
    if (!pArgc) return 0;
    const char* arg = static_cast<const char*>(pArgc);
    char f[64];
    // Reads the idx-th '&'-separated field. For example, "2000&100&1" gives Step 2000, StepFreq
    // 100 and Dir 1, and the optional fields that are missing stay 0.
    auto field = [&](int idx, int& out) {
        if (!ReadIni.GetField2(arg, f, sizeof f, idx, '&')) return false;
        out = atoi(f);
        return true;
    };
    int v[11] = {};
    for (int i = 0; i < 11; ++i) {
        if (!field(i, v[i]) && i < 3) return 0; // Step, StepFreq and Dir are required
    }
    unsigned int Step = static_cast<unsigned int>(v[0]);
    unsigned char StepFreq = static_cast<unsigned char>(v[1]);
    unsigned char Dir = static_cast<unsigned char>(v[2]) != 0;
    unsigned char Force = static_cast<unsigned char>(v[3]) != 0;
    unsigned char EnExtStop = static_cast<unsigned char>(v[4]) != 0;
    unsigned char ExtStopCH = static_cast<unsigned char>(v[5]) & 0x03;
    unsigned char StopSensorDir = static_cast<unsigned char>(v[6]) != 0;
    // Fields 7 and 8 (start and compensation steps) belong to the stepper card.
    unsigned char EnCntStop = static_cast<unsigned char>(v[9]) != 0;
    unsigned int StepStop = static_cast<unsigned int>(v[10]);
    // Without Force, both stop conditions are turned off, whatever the program asked for.
    if (!Force) {
        EnExtStop = 0;
        EnCntStop = 0;
    }
    Cprintf("ASDA: Mot ChIdx:%d, Step:%d, Dir:%d, Force:%d, EnExtStop:%d, ExtStopCH:%d, StopSensorDir:%d, "
           "StepFreq:%d, EnCntStop:%d, StepStop:%d \n",
           ChIdx, static_cast<int>(Step), Dir, Force, EnExtStop, ExtStopCH, StopSensorDir, StepFreq,
           EnCntStop, static_cast<int>(StepStop));
    StepMotorRun(ChIdx, Step, Dir, Force, EnExtStop, ExtStopCH, StopSensorDir, StepFreq, EnCntStop, StepStop);
    return 1;
}

int CVekt_ASDA::Cmd_LMOT(int ChIdx, void*) {
    unsigned char busy = InB(ServoBusyAddr);
    // Busy holds one bit per channel, and a clear bit means the move has ended, which gives 1.
    // Channels outside 0 to 31 count as ended, and channels 8 to 31 read 0 from the 8-bit register
    // and so also report ended.
    if (ChIdx < 0 || ChIdx >= 32) return 1;
    return (static_cast<unsigned int>(busy) >> ChIdx) & 1 ? 0 : 1;
}

int CVekt_ASDA::Cmd_LDG(int ChIdx, void* pArgc) {
    return Cmd_LMOT(ChIdx, pArgc);
}

// Always succeeds without touching the card.
int CVekt_ASDA::Cmd_RSTZ(int, void*) {
    return 1;
}

int CVekt_ASDA::Cmd_DG(int ChIdx, void* pArgc) {
    if (!pArgc) return 0;
    int Pos = atoi(static_cast<const char*>(pArgc));
    Cprintf("CVekt_ASDA: Cmd_DG=%d\n", Pos);
    // Returns -1, not 0, for a bad channel or position index, unlike the other commands' failures.
    if (!ValidChannel(ChIdx) || Pos < 0 || Pos >= MAXPOTNUM) {
        Cprintf("CVekt_ASDA: Cmd_DG refused, channel %d position %d (channels 0-%d, positions 0-%d)\n", ChIdx,
               Pos, MAXSERVONUM - 1, MAXPOTNUM - 1);
        return -1;
    }
    std::lock_guard<std::recursive_mutex> g(CardLock);
    POTDATA& E = m_PotData[ChIdx].m_Pot[Pos];
    // Moving towards a larger stored value runs in direction 1; back towards a smaller
    // one runs the difference in direction 0 rather than wrapping into a huge move.
    unsigned int Step;
    unsigned char Dir;
    if (E.PotData >= E.LastPotData) {
        Step = E.PotData - E.LastPotData;
        Dir = 1;
    } else {
        Step = E.LastPotData - E.PotData;
        Dir = 0;
    }
    // Recording the target means a second DG to the same position runs zero steps. For example, a
    // stored 500 after a previous 200 runs 300 steps with Dir 1.
    E.LastPotData = E.PotData;
    // Runs unforced at frequency value 1 with no stop conditions.
    StepMotorRun(ChIdx, Step, Dir, 0, 0, 0, 0, 1, 0, 0);
    return 1;
}

int CVekt_ASDA::Cmd_ROW(int ChIdx, void* pArgc) {
    if (!pArgc || !ValidChannel(ChIdx)) return 0;
    long c = GetCount(ChIdx);
    // The magnitude is taken in unsigned arithmetic, so negating -2147483648 cannot overflow. For
    // example, a count of -300 gives 300, which meets a threshold of 250.
    uint32_t mag = c < 0 ? 0u - static_cast<uint32_t>(c) : static_cast<uint32_t>(c);
    uint32_t threshold = static_cast<uint32_t>(atoi(static_cast<const char*>(pArgc)));
    return mag >= threshold ? 1 : 0;
}

int CVekt_ASDA::Cmd_ROCLR(int ChIdx, void*) {
    if (!ValidChannel(ChIdx)) return 0;
    ClearCount(ChIdx);
    return 1;
}

int CVekt_ASDA::Cmd_SETPOT(int ChIdx, void* pArgc) {
    if (!ValidChannel(ChIdx)) return 0;
    Cprintf("CVekt_ASDA: %d\n", ChIdx);
    std::lock_guard<std::recursive_mutex> g(CardLock);
    m_PotData[ChIdx].AddPot(pArgc);
    return 1;
}

long CVekt_ASDA::GetCount(int ChIdx) {
    if (!ValidChannel(ChIdx)) return 0;
    std::lock_guard<std::recursive_mutex> g(CardLock);
    OutB(ServoCHAddr, static_cast<unsigned char>(ChIdx));
    // The four bytes are read low to high in one lock hold, so no other task can reselect the
    // channel midway. Adding 0x80000000 modulo 2^32 turns a register value of 0x80000005 into 5
    // and 0x7FFFFFFF into -1.
    uint32_t r = InB(EnCode08Addr);
    r |= static_cast<uint32_t>(InB(EnCodeL8Addr)) << 8;
    r |= static_cast<uint32_t>(InB(EnCodeM8Addr)) << 16;
    r |= static_cast<uint32_t>(InB(EnCodeH8Addr)) << 24;
    // The counter register holds 0x80000000 for a count of 0.
    return AsSigned32(r + 0x80000000u);
}

int CVekt_ASDA::GetCountABS(int ChIdx, long* out) {
    if (!out || !ValidChannel(ChIdx)) return -1;
    std::lock_guard<std::recursive_mutex> g(CardLock);
    *out = ABSCount[ChIdx];
    return 1;
}

long CVekt_ASDA::GetCountReg(int ChIdx) {
    if (!ValidChannel(ChIdx)) return 0;
    std::lock_guard<std::recursive_mutex> g(CardLock);
    OutB(ServoCHAddr, static_cast<unsigned char>(ChIdx));
    uint32_t r = InB(ServoNum08Addr);
    r |= static_cast<uint32_t>(InB(ServoNumL8Addr)) << 8;
    r |= static_cast<uint32_t>(InB(ServoNumM8Addr)) << 16;
    r |= static_cast<uint32_t>(InB(ServoNumH8Addr)) << 24;
    // When the direction bit is set, the pulse count is negated before halving; for example, a raw
    // 600 with direction 1 gives -300.
    if (GetDirReg(ChIdx) == 1) r = 0u - r;
    // The card counts two pulses per step.
    return static_cast<long>(static_cast<int32_t>(r) / 2);
}

unsigned char CVekt_ASDA::GetDirReg(int ChIdx) {
    if (!ValidChannel(ChIdx)) return 0;
    std::lock_guard<std::recursive_mutex> g(CardLock);
    OutB(ServoCHAddr, static_cast<unsigned char>(ChIdx));
    // Direction is bit 7 of the control register, the bit SetMotorParamter fills from MotorDir_.
    return (InB(ServoMotorCtrlAddr) >> 7) & 1;
}

void CVekt_ASDA::ClearCount(int ChIdx) {
    if (!ValidChannel(ChIdx)) return;
    std::lock_guard<std::recursive_mutex> g(CardLock);
    OutB(ServoCHAddr, static_cast<unsigned char>(ChIdx));
    // The hardware encoder counter is cleared by a pulse, and the software position ABSCount is
    // zeroed along with it.
    OutB(EnCodeClrAddr, 1);
    OutB(EnCodeClrAddr, 0);
    ABSCount[ChIdx] = 0;
}

void CVekt_ASDA::SetMotorParamter(int ChIdx, unsigned char MotorDir_, unsigned char ExtStopCH,
                                  unsigned char STOPDir, unsigned char Force, unsigned char EnExStop,
                                  unsigned char EnCntStop) {
    std::lock_guard<std::recursive_mutex> g(CardLock);
    OutB(ServoCHAddr, static_cast<unsigned char>(ChIdx));
    // The flags are normalised to 0 or 1 so each one multiplies into exactly one bit: 0x80
    // direction, 0x40 stop sense, 0x20 force, 0x08 count stop and 0x04 external stop. For example,
    // Dir 1, Force 1 and ExtStopCH 2 give 0xA2.
    MotorDir_ = MotorDir_ != 0;
    STOPDir = STOPDir != 0;
    Force = Force != 0;
    EnExStop = Force && EnExStop;
    EnCntStop = Force && EnCntStop;
    // Only the two low bits select the stop input; anything above would land on the
    // stop-enable flags.
    ServoMotorCtrlReg = static_cast<unsigned char>(MotorDir_ * 0x80 + STOPDir * 0x40 + Force * 0x20 +
                                                   EnCntStop * 0x08 + EnExStop * 0x04 + (ExtStopCH & 0x03));
    OutB(ServoMotorCtrlAddr, ServoMotorCtrlReg);
}

void CVekt_ASDA::SetMotorRunParamter(int ChIdx, unsigned char StepFreq, unsigned int StepNum,
                                     unsigned int StepStopNum) {
    std::lock_guard<std::recursive_mutex> g(CardLock);
    OutB(ServoCHAddr, static_cast<unsigned char>(ChIdx));
    ServoFreqReg = StepFreq;
    OutB(ServoFreqAddr, ServoFreqReg);
    // The card counts two pulses per step, so 3000 steps are written as 6000 (0x1770), high byte
    // first. The stop count is written unchanged.
    ServoNumReg = StepNum * 2u;
    OutB(ServoNumH8Addr, static_cast<unsigned char>(ServoNumReg >> 24));
    OutB(ServoNumM8Addr, static_cast<unsigned char>(ServoNumReg >> 16));
    OutB(ServoNumL8Addr, static_cast<unsigned char>(ServoNumReg >> 8));
    OutB(ServoNum08Addr, static_cast<unsigned char>(ServoNumReg));
    ServoNumStopReg = StepStopNum;
    OutB(ServoNumStopH8Addr, static_cast<unsigned char>(ServoNumStopReg >> 24));
    OutB(ServoNumStopM8Addr, static_cast<unsigned char>(ServoNumStopReg >> 16));
    OutB(ServoNumStopL8Addr, static_cast<unsigned char>(ServoNumStopReg >> 8));
    OutB(ServoNumStop08Addr, static_cast<unsigned char>(ServoNumStopReg));
}

void CVekt_ASDA::StepMotorRun(int ChIdx, unsigned int Step, unsigned char Dir, unsigned char Force,
                              unsigned char EnExtStop, unsigned char ExtStopCH, unsigned char StopSensorDir,
                              unsigned char StepFreq, unsigned char EnCntStop, unsigned int StepStop) {
    if (!ValidChannel(ChIdx)) return;
    {
        // One move is one unbroken sequence on the shared channel-select register.
        std::lock_guard<std::recursive_mutex> g(CardLock);
        // ABSCount moves by the full request as soon as the move starts, with 32-bit wraparound:
        // Dir 1 subtracts Step and Dir 0 adds it.
        uint32_t pos = static_cast<uint32_t>(ABSCount[ChIdx]);
        ABSCount[ChIdx] = AsSigned32(Dir ? pos - Step : pos + Step);
        SetMotorParamter(ChIdx, Dir, ExtStopCH, StopSensorDir, Force, EnExtStop, EnCntStop);
        SetMotorRunParamter(ChIdx, StepFreq, Step, StepStop);
        OutB(ServoCHAddr, static_cast<unsigned char>(ChIdx));
        OutB(ServoStartAddr, 1);
    }
    // Give the drive a moment to take the start; LMOT tells when the move has ended.
    clock_t t0 = clock();
    auto wallEnd = std::chrono::steady_clock::now() + StartWaitWall;
    // The loop ends at whichever comes first: busy bit 0 set, a clock difference in either
    // direction above StartWaitTicks, or the wall-time deadline.
    for (;;) {
        if (InB(ServoBusyAddr) & 0x01) break;
        clock_t t = clock();
        if ((t > t0 ? t - t0 : t0 - t) > StartWaitTicks) break;
        if (std::chrono::steady_clock::now() >= wallEnd) break;
        usleep(1);
    }
}

// The caller owns the returned object.
CVekt_MANAGER* CreateVektASDA() {
    return new CVekt_ASDA();
}
