/*
 * Checks each card-related instruction of a task against the card model at its card index, and
 * adds a finding with a code, a column span and a message saying what the controller or card will
 * really do. CollectCardState first walks every program of the task and records the device names
 * registered by G_ADD_VD and the values each G_SETPOT stores per card, channel and position.
 * CheckCards then builds a Line for each instruction of the usable programs, and the link OUT and
 * DG checks read the state collected from the whole task, so CollectCardState must have filled the
 * context first. CheckLine filters the codes, refuses out-of-table card indices and dispatches;
 * CheckCardInstruction tests the model, then the channel, then the parameter. Parameters are split
 * with Fields, and FieldOffset turns a field number back into a column so each finding marks the
 * field it concerns.
 */
#include "cards.h"

#include <arpa/inet.h>

#include <cmath>
#include <cstdlib>

#include "readini.h"
#include "stricmp.h"
#include "synx.h"

namespace corlancheck {

namespace {

// Upper bound of StepStop on the stepper card, which the check treats as an unsigned 32-bit field.
constexpr long long U32MAX = 4294967295LL;
// Upper bound of Step, of G_SETPOT values and of StepStop on cards other than the stepper.
constexpr long long I32MAX = 2147483647LL;
constexpr int POTS = 64;                // stored positions per servo channel
constexpr int TABLE = 20;               // entries of a calibration table
// Compared with fabs, so a calibration voltage above 2.56 or below -2.56 is out of range.
constexpr double ANALOGMAX = 2.56;      // the analog card's range, in volts either way
// Any ROW threshold up to 3840 on the encoder card holds at once.
constexpr unsigned ENCODERMIN = 0x0F00; // every encoder reading has bits 8-11 set

// The fields of Text at Sep, by the controller's field rule.
// (s separators make s + 1 fields, empty ones included, as READINI::GetField2 cuts them).
std::vector<std::string_view> Fields(std::string_view Text, char Sep) {
    // The result is never empty. "" gives one empty field, and "a@@b" at '@' gives "a", "" and
    // "b".
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        size_t at = Text.find(Sep, start);
        if (at == std::string_view::npos) {
            out.push_back(Text.substr(start));
            return out;
        }
        out.push_back(Text.substr(start, at - start));
        start = at + 1;
    }
}

// Offset of field K of Text at Sep.
size_t FieldOffset(std::string_view Text, char Sep, size_t K) {
    // For "10&5&1", K = 2 at '&' yields 5. When there are fewer than K + 1 fields it returns
    // Text.size(), so a finding points just past the text.
    size_t at = 0;
    for (size_t k = 0; k < K; ++k) {
        size_t s = Text.find(Sep, at);
        if (s == std::string::npos) return Text.size();
        at = s + 1;
    }
    return at;
}

// Codes whose line waits on a condition; CheckLine adds "the line waits for ever" to the E301
// message for these.
bool Waits(SYNXIDX Code) {
    return Code == SYN_LD || Code == SYN_LDI || Code == SYN_LMOT || Code == SYN_LDG || Code == SYN_ROW;
}

// A column range of the line, made into a place only for a finding.
struct Spot {
    int Col;
    int Len;
};

// Holds only references and is built as a temporary for each instruction in CheckCards, so it must
// not outlive the task, program, context, list or name it refers to.
struct Line {
    const Task& T;
    const Program& P;
    size_t Index;
    const CardContext& C;
    FindingList& Out;
    const std::string& FileName; // as shown

    const Instr& I() const { return P.Instrs[Index]; }
    // The keyword text for messages, looked up by the instruction's code.
    const char* Kw() const { return SYNXCMD[I().Code]; }
    Spot Key() const { return {I().KeyCol, I().KeyLen}; }
    // Arguments 0, 1 and 2 of an instruction are its card index, channel and parameter columns.
    Spot Card() const { return {I().ArgCol[0], I().ArgLen[0]}; }
    Spot Channel() const { return {I().ArgCol[1], I().ArgLen[1]}; }
    Spot Param() const { return {I().ArgCol[2], I().ArgLen[2]}; }
    // Field K of the parameter at Sep.
    Spot Field(char Sep, size_t K, size_t Len) const {
        // The column is the parameter's start plus the offset of field K; Len is supplied by the
        // caller, usually the field's own size.
        size_t off = FieldOffset(I().Param, Sep, K);
        return {I().ArgCol[2] + static_cast<int>(off), static_cast<int>(Len)};
    }
    // Column Off of the parameter.
    Spot InParam(size_t Off, size_t Len) const {
        return {I().ArgCol[2] + static_cast<int>(Off), static_cast<int>(Len)};
    }
    // Used by the DG check: an instruction counts as repeated when it is on the cycle, or when it
    // sits in a repeated program other than the main one.
    bool Repeated() const { return P.OnCycle[Index] || (!P.Main() && P.Repeated); }
    void Add(const char* Code, Spot At, const std::string& Msg) const {
        // The place combines the shown file name, the instruction and the column span.
        Out.Add(Code, PlaceAt(FileName, I(), At.Col, At.Len), Msg);
    }
};

// A parameter number as the card reads it; false (with a finding) when it is not one.
bool NumberField(const Line& L, Spot At, std::string_view Text, const std::string& What, long long& Value) {
    // Value is written even when false is returned; a text without digits reads as 0, and one with
    // trailing junk reads as the number ReadNumber took from it.
    Number n = ReadNumber(Text);
    Value = n.Value;
    if (n.Whole) return true;
    if (!n.Digits)
        L.Add("E304", At, What + " '" + Shown(Text) + "' is not a number: the card reads 0");
    else
        L.Add("E304", At,
              What + " '" + Shown(Text) + "' is not a number: the card reads " + std::to_string(n.Value));
    return false;
}

// The codes each model executes; any model not listed, including Unknown and Empty, carries
// nothing, so callers deal with those first.
bool Carries(Model M, SYNXIDX Code) {
    switch (M) {
    case Model::Cpu:
    case Model::Ios:
        return Code == SYN_LD || Code == SYN_OUT || Code == SYN_IF;
    case Model::Stmtr:
        return Code == SYN_LD || Code == SYN_OUT || Code == SYN_MOT || Code == SYN_LMOT || Code == SYN_ROW ||
               Code == SYN_ROCLR;
    case Model::Asda:
        return Code == SYN_LD || Code == SYN_OUT || Code == SYN_MOT || Code == SYN_LMOT || Code == SYN_DG ||
               Code == SYN_LDG || Code == SYN_RSTZ || Code == SYN_ROW || Code == SYN_ROCLR ||
               Code == SYN_G_SETPOT;
    case Model::Cymstr:
        return Code == SYN_DG || Code == SYN_LDG || Code == SYN_RSTZ;
    case Model::Absenc:
    case Model::Dphio:
        return Code == SYN_LD || Code == SYN_IF || Code == SYN_ROW;
    case Model::Net:
        return Code == SYN_LD || Code == SYN_OUT;
    default:
        return false;
    }
}

// What the card's base operation does with an instruction it does not carry out.
std::string BaseBehaviour(SYNXIDX Code, int Task) {
    // For IF in task 3 the message names "plc3/" followed by the whole parameter.
    switch (Code) {
    case SYN_LD:
    case SYN_LMOT:
    case SYN_LDG:
        return "the condition counts as true at once";
    case SYN_ROW:
        return "the condition never holds and the line waits for ever";
    case SYN_OUT:
        return "the controller sends it to the host as CMD_LINK and switches nothing";
    case SYN_IF:
        return "it chooses no file, and the task tries to open plc" + std::to_string(Task) +
               "/ followed by the whole parameter";
    default:
        return "it does nothing";
    }
}

// Channels of an instruction on a card model, when the model limits them.
bool ChannelRange(Model M, SYNXIDX Code, int& Lo, int& Hi) {
    // Lo is always 0. False means no limit is checked: for models not listed, and on the network
    // card for every code but LD. On Ios, for example, OUT allows 0-23 and the rest 0-15.
    Lo = 0;
    switch (M) {
    case Model::Cpu:
        Hi = 15;
        return true;
    case Model::Ios:
        Hi = Code == SYN_OUT ? 23 : 15;
        return true;
    case Model::Stmtr:
        Hi = (Code == SYN_LD || Code == SYN_OUT) ? 15 : 7;
        return true;
    case Model::Asda:
        Hi = (Code == SYN_LD || Code == SYN_OUT) ? 15 : 3;
        return true;
    case Model::Cymstr:
        Hi = 2;
        return true;
    case Model::Absenc:
        Hi = Code == SYN_ROW ? 3 : 15;
        return true;
    case Model::Dphio:
        Hi = 15;
        return true;
    case Model::Net:
        if (Code != SYN_LD) return false;
        Hi = 255;
        return true;
    default:
        return false;
    }
}

// LMOT is the one waiting code that ends differently, since it waits for a move rather than a
// level.
std::string OutOfChannel(SYNXIDX Code) {
    switch (Code) {
    case SYN_LD:
    case SYN_LMOT:
    case SYN_LDG:
    case SYN_ROW:
        return Code == SYN_LMOT ? "the line never waits for a move there" : "the line waits for ever";
    case SYN_IF:
        return "the line never branches";
    default:
        return "it does nothing";
    }
}

// On the network card the level is a link byte (0-255). Otherwise a bad LD level is an error
// because the line never matches, while a bad OUT value is only a warning because it switches the
// output off.
void CheckLevel(const Line& L, Model M) {
    const Instr& in = L.I();
    long long v = 0;
    const char* what = in.Code == SYN_LD ? "input level" : "output value";
    if (!NumberField(L, L.Param(), in.Param, what, v)) return;
    if (M == Model::Net) {
        if (v < 0 || v > 255)
            L.Add("E304", L.Param(),
                  "link value " + std::to_string(v) +
                      " never matches a link byte (0-255): the line waits for ever");
        return;
    }
    if (in.Code == SYN_LD && v != 0 && v != 1)
        L.Add("E304", L.Param(),
              "input level " + std::to_string(v) +
                  " never matches an input (0 or 1): the line waits for ever");
    if (in.Code == SYN_OUT && v != 0 && v != 1)
        L.Add("W308", L.Param(),
              "output value " + std::to_string(v) + " switches the output off: only 1 switches it on");
}

void CheckLinkOut(const Line& L) {
    const Instr& in = L.I();
    // Expects level@device@channel; with fewer than three fields nothing else is checked.
    std::vector<std::string_view> f = Fields(in.Param, '@');
    if (f.size() < 3) {
        L.Add("E305", L.Param(), "link OUT needs level@device@channel: the network card sends nothing");
        return;
    }
    long long level = 0, channel = 0;
    // The warning shows the value the link byte keeps, for example 300 & 255 = 44.
    if (NumberField(L, L.Field('@', 0, f[0].size()), f[0], "link level", level) && (level < 0 || level > 255))
        L.Add("W308", L.Field('@', 0, f[0].size()),
              "link level " + std::to_string(level) + " arrives as " + std::to_string(level & 255) +
                  " (the link byte keeps 8 bits)");
    bool known = false;
    // Device names are compared without case against every G_ADD_VD that CollectCardState found in
    // the task.
    for (const std::string& d : L.C.Devices)
        if (stricmp(d.c_str(), std::string(f[1]).c_str()) == 0) known = true;
    if (!known)
        L.Add("E309", L.Field('@', 1, f[1].size()),
              "no G_ADD_VD registers the device '" + Shown(f[1]) + "': the network card sends nothing");
    if (NumberField(L, L.Field('@', 2, f[2].size()), f[2], "link channel", channel)) {
        if (channel < 0)
            L.Add("E304", L.Field('@', 2, f[2].size()),
                  "link channel " + std::to_string(channel) + " is ignored by the receiver");
        else if (channel > 255)
            L.Add("W308", L.Field('@', 2, f[2].size()),
                  "link channel " + std::to_string(channel) + " arrives as channel 255 (channels 0-255)");
    }
    // Extra fields are marked at their first character, one column wide.
    if (f.size() > 3) L.Add("W318", L.Field('@', 3, 1), "fields after the link channel are ignored");
}

void CheckIf(const Line& L) {
    const Instr& in = L.I();
    // Only the level field is checked; the two file names are taken as they stand.
    std::vector<std::string_view> f = Fields(in.Param, '&');
    if (f.size() < 3) {
        L.Add("E305", L.Param(), "IF needs level&file&file: the card returns 0 and the line never branches");
        return;
    }
    long long v = 0;
    if (NumberField(L, L.Field('&', 0, f[0].size()), f[0], "input level", v) && v != 0 && v != 1)
        L.Add("W308", L.Field('&', 0, f[0].size()),
              "input level " + std::to_string(v) +
                  " never matches an input (0 or 1): IF always takes the third field");
    if (f.size() > 3) L.Add("W318", L.Field('&', 3, 1), "fields after the second file name are ignored");
}

void CheckFlag(const Line& L, const std::vector<std::string_view>& F, size_t K, const char* Name) {
    // A missing optional field gives no finding.
    if (K >= F.size()) return;
    long long v = 0;
    Spot at = L.Field('&', K, F[K].size());
    if (!NumberField(L, at, F[K], Name, v)) return;
    if (v != 0 && v != 1) {
        // The card keeps the low byte and takes any nonzero byte as 1: 2 becomes 1, but 256
        // becomes 0.
        int taken = static_cast<int>(v & 255) != 0 ? 1 : 0;
        L.Add("W308", at,
              std::string(Name) + " " + std::to_string(v) + " is a flag: the card takes it as " +
                  std::to_string(taken));
    }
}

void CheckMot(const Line& L, Model M) {
    const Instr& in = L.I();
    // Field order: 0 Step, 1 StepFreq, 2 Dir, 3 Force, 4 EnExtStop, 5 ExtStopCH, 6 StopSensorDir,
    // 7 StartStep, 8 CompensateStep, 9 EnCntStop and 10 StepStop.
    std::vector<std::string_view> f = Fields(in.Param, '&');
    if (f.size() < 3) {
        L.Add("E305", L.Param(), "MOT needs Step&StepFreq&Dir: the card returns 0 and nothing moves");
        return;
    }
    long long v = 0;
    Spot step = L.Field('&', 0, f[0].size());
    if (NumberField(L, step, f[0], "Step", v) && (v < 0 || v > I32MAX))
        L.Add("E304", step,
              "Step " + std::to_string(v) +
                  " does not fit: the card counts twice the steps in 32 bits (Step 0-2147483647)");
    Spot freq = L.Field('&', 1, f[1].size());
    if (NumberField(L, freq, f[1], "StepFreq", v) && (v < 0 || v > 255))
        L.Add("E304", freq,
              "StepFreq " + std::to_string(v) + " does not fit its 8-bit field (0-255): the card gets " +
                  std::to_string(v & 255));
    CheckFlag(L, f, 2, "Dir");
    CheckFlag(L, f, 3, "Force");
    CheckFlag(L, f, 4, "EnExtStop");
    CheckFlag(L, f, 6, "StopSensorDir");
    CheckFlag(L, f, 9, "EnCntStop");
    long long force = 0, ext = 0, cnt = 0;
    // The flags are reread here without findings, since CheckFlag has already reported bad ones,
    // and masked the same way; Force 256 therefore counts as 0.
    if (f.size() > 3) force = ReadNumber(f[3]).Value & 255;
    if (f.size() > 4) ext = ReadNumber(f[4]).Value & 255;
    if (f.size() > 9) cnt = ReadNumber(f[9]).Value & 255;
    if (force == 0 && ext != 0)
        L.Add("W308", L.Field('&', 4, f[4].size()),
              "EnExtStop is ignored without Force (field 4): the move does not stop on the input");
    if (force == 0 && cnt != 0)
        L.Add("W308", L.Field('&', 9, f[9].size()),
              "EnCntStop is ignored without Force (field 4): the move does not stop at StepStop");
    // Model-specific fields are not judged when the card model is unknown.
    if (f.size() > 5 && M != Model::Unknown) {
        Spot at = L.Field('&', 5, f[5].size());
        if (NumberField(L, at, f[5], "ExtStopCH", v)) {
            if (M == Model::Stmtr && v != 0) L.Add("W308", at, "ExtStopCH is not used by the stepper card");
            if (M == Model::Asda && (v < 0 || v > 3))
                L.Add("W308", at,
                      "ExtStopCH " + std::to_string(v) + ": the servo card keeps its two low bits (" +
                          std::to_string(v & 3) + ")");
        }
    }
    // Covers fields 7 and 8 only as far as the line has them.
    for (size_t k = 7; k <= 8 && k < f.size() && M != Model::Unknown; ++k) {
        const char* name = k == 7 ? "StartStep" : "CompensateStep";
        Spot at = L.Field('&', k, f[k].size());
        if (!NumberField(L, at, f[k], name, v)) continue;
        if (M == Model::Stmtr && (v < 0 || v > 65535))
            L.Add("E304", at,
                  std::string(name) + " " + std::to_string(v) + " does not fit its 16-bit field (0-65535)");
        if (M == Model::Asda && v != 0)
            L.Add("W308", at, std::string(name) + " is not used by the servo card");
    }
    if (f.size() > 10) {
        Spot at = L.Field('&', 10, f[10].size());
        // StepStop allows 0-4294967295 on the stepper and 0-2147483647 otherwise.
        long long hi = M == Model::Stmtr ? U32MAX : I32MAX;
        if (NumberField(L, at, f[10], "StepStop", v) && (v < 0 || v > hi))
            L.Add("E304", at,
                  "StepStop " + std::to_string(v) + " does not fit its field (0-" + std::to_string(hi) + ")");
    }
    if (f.size() > 11) L.Add("W318", L.Field('&', 11, 1), "MOT reads 11 fields: the rest is ignored");
}

void CheckServoMove(const Line& L, long long Pos) {
    const Instr& in = L.I();
    // The set of values every G_SETPOT in the task stored at this card, channel and position;
    // duplicate values collapse into one entry.
    auto stored = L.C.Stored.find({in.Slot, in.Ch});
    std::set<long long> values;
    if (stored != L.C.Stored.end()) {
        auto at = stored->second.find(static_cast<int>(Pos));
        if (at != stored->second.end()) values = at->second;
    }
    bool nonzero = false;
    for (long long v : values)
        nonzero = nonzero || v != 0;
    std::string where =
        "stored position " + std::to_string(Pos) + " of servo channel " + std::to_string(in.Ch);
    // No stored value, or only zeros, means the move is by 0 steps.
    if (!nonzero) {
        L.Add("W310", L.Param(),
              "DG to " + where +
                  " moves 0 steps: DG moves by the difference between the value G_SETPOT stored " +
                  "there and the last one driven to, and no G_SETPOT stores a value other than 0 there");
        return;
    }
    // With one distinct value a repeated DG moves only on its first run, since each later run
    // finds the difference to be 0.
    if (L.Repeated() && values.size() == 1)
        L.Add("W311", L.Param(),
              "DG runs again and again, and moves by the difference to the last DG to " + where +
                  "; G_SETPOT only ever stores " + std::to_string(*values.begin()) +
                  " there, so it moves only the first time (use MOT for a move there and back)");
}

void CheckDg(const Line& L, Model M) {
    const Instr& in = L.I();
    long long v = 0;
    if (!NumberField(L, L.Param(), in.Param, "position", v)) return;
    // On the cylinder card -1 and -2 are special positions; anything else outside 0-15 moves
    // nothing.
    if (M == Model::Cymstr) {
        if (v != -1 && v != -2 && (v < 0 || v > 15))
            L.Add("E304", L.Param(),
                  "the cylinder card has positions 0-15 (and -1 setup, -2 alarm reset): position " +
                      std::to_string(v) + " moves nothing");
    } else if (M == Model::Asda) {
        // Positions 0-63 match the 64 stored positions; the stored-value check runs only for servo
        // channels 0-3.
        if (v < 0 || v >= POTS)
            L.Add("E304", L.Param(),
                  "the servo card stores positions 0-63: DG to position " + std::to_string(v) +
                      " is refused");
        else if (in.Ch >= 0 && in.Ch <= 3)
            CheckServoMove(L, v);
    }
}

void CheckRow(const Line& L, Model M) {
    const Instr& in = L.I();
    long long v = 0;
    // Each model judges the threshold differently: the stepper holds at once for 0 or below, and
    // the servo compares without sign, so a negative threshold is never reached.
    if (!NumberField(L, L.Param(), in.Param, "threshold", v)) return;
    if (M == Model::Stmtr && v <= 0)
        L.Add("W308", L.Param(),
              "threshold " + std::to_string(v) + " holds at once: the count's size is never below it");
    if (M == Model::Asda && v < 0)
        L.Add("E304", L.Param(),
              "the servo card compares without sign: threshold " + std::to_string(v) +
                  " is never reached and the line waits for ever");
    if (M == Model::Asda && v == 0) L.Add("W308", L.Param(), "threshold 0 holds at once");
    if (M == Model::Absenc && v > 65535)
        L.Add("E304", L.Param(),
              "encoder readings end at 65535: threshold " + std::to_string(v) +
                  " is never reached and the line waits for ever");
    // Readings start at 3840, so any threshold up to and including 3840 holds at once.
    if (M == Model::Absenc && v <= static_cast<long long>(ENCODERMIN))
        L.Add("W308", L.Param(),
              "every encoder reading is 3840 (0x0F00) or more: threshold " + std::to_string(v) +
                  " holds at once");
}

// "Pot=v@v@...": the values G_SETPOT stores, in order; false when the card takes none.
bool PotValues(std::string_view Param, std::vector<std::string_view>& Values, size_t& Stop) {
    // The key is compared without case. "Pot=1@2@@3" gives the values "1", "2", "" and "3" with
    // Stop = 2, since an empty value ends the list; Stop never exceeds 64.
    std::vector<std::string_view> kv = Fields(Param, '=');
    if (kv.size() < 2 || stricmp(std::string(kv[0]).c_str(), "Pot") != 0) return false;
    Values = Fields(kv[1], '@');
    Stop = 0;
    while (Stop < Values.size() && Stop < static_cast<size_t>(POTS) && !Trimmed(Values[Stop]).empty())
        ++Stop;
    return true;
}

void CheckSetpot(const Line& L) {
    const Instr& in = L.I();
    std::vector<std::string_view> values;
    size_t stop = 0;
    if (!PotValues(in.Param, values, stop)) {
        L.Add("E313", L.Param(), "G_SETPOT takes Pot=value@value@...: the card stores nothing");
        return;
    }
    // PotValues has already required a '=', so base is the column just after the first one.
    size_t base = in.Param.find('=') + 1;
    for (size_t k = 0; k < stop; ++k) {
        long long v = 0;
        // The offset of value k within the whole parameter, so the finding marks that value.
        size_t off = base + FieldOffset(in.Param.substr(base), '@', k);
        Spot at = L.InParam(off, static_cast<int>(values[k].size()));
        if (NumberField(L, at, Trimmed(values[k]), "position value", v) && (v < 0 || v > I32MAX))
            L.Add("E304", at, "position value " + std::to_string(v) + " does not fit (0-2147483647)");
    }
    // Values left over mean the list stopped early, either at the 64th value or at an empty one.
    if (stop < values.size()) {
        size_t off = base + FieldOffset(in.Param.substr(base), '@', stop);
        Spot at = L.InParam(off, 1);
        if (stop == static_cast<size_t>(POTS))
            L.Add("W314", at, "the servo card stores 64 positions: the values after the 64th are ignored");
        else
            L.Add("W314", at, "an empty value ends the list: the values after it are ignored");
    }
}

bool RealNumber(std::string_view Text, double& Value) {
    std::string t = Trimmed(Text);
    char* end = nullptr;
    Value = strtod(t.c_str(), &end);
    // The whole trimmed text must parse and be finite, so "1.5x", an empty string and "inf" all
    // fail.
    return !t.empty() && end && *end == '\0' && std::isfinite(Value);
}

// The two '@' lists of G_CALIB, each written as "value," per entry.
void CheckCalibList(const Line& L, const std::vector<std::string_view>& Values, size_t Field, const char* Key,
                    std::vector<double>& Read) {
    const Instr& in = L.I();
    // The column where this '&' list starts inside the parameter.
    size_t base = FieldOffset(in.Param, '&', Field);
    std::string written;
    for (std::string_view v : Values) {
        // Rebuilds the list as written, one "value," per entry, so "1@2@3" takes 6 characters
        // against a room of at most 1023.
        written += v;
        written += ',';
    }
    size_t room = IniValueRoom(Key) < 1023 ? IniValueRoom(Key) : 1023;
    if (written.size() > room)
        L.Add("W314", L.InParam(base, 1),
              std::string(Key) + " list of " + std::to_string(written.size()) +
                  " characters: values beyond " + std::to_string(room) + " characters are not written");
    for (size_t k = 0; k < Values.size(); ++k) {
        size_t off = base + FieldOffset(in.Param.substr(base), '@', k);
        Spot at = L.InParam(off, static_cast<int>(Values[k].size()));
        double d = 0;
        // A value that is not a number is still added as the atof reading, the value the card
        // would use.
        if (!RealNumber(Values[k], d)) {
            L.Add("E304", at,
                  std::string(Key) + " value '" + Shown(Values[k]) + "' is not a number: the card reads " +
                      std::to_string(atof(std::string(Values[k]).c_str())));
            d = atof(std::string(Values[k]).c_str());
        }
        // Only the first 20 values enter the table, and only those are passed on for the ascending
        // check.
        if (k < static_cast<size_t>(TABLE)) Read.push_back(d);
    }
    if (Values.size() > static_cast<size_t>(TABLE))
        L.Add("W314", L.InParam(base, 1),
              std::string(Key) + " list of " + std::to_string(Values.size()) +
                  " values: a table holds 20, the rest is not read");
}

void CheckCalib(const Line& L) {
    const Instr& in = L.I();
    std::vector<std::string_view> lists = Fields(in.Param, '&');
    if (lists.size() < 2) {
        L.Add("E313", L.Param(),
              "G_CALIB takes voltages&true values (each list separated by '@'): nothing is written");
        return;
    }
    if (lists.size() > 2) L.Add("W318", L.Field('&', 2, 1), "fields after the true values are ignored");
    std::vector<std::string_view> volts = Fields(lists[0], '@'), truth = Fields(lists[1], '@');
    std::vector<double> v, t;
    CheckCalibList(L, volts, 0, "Voltage", v);
    CheckCalibList(L, truth, 1, "True", t);
    if (volts.size() != truth.size())
        L.Add("W314", L.Param(),
              std::to_string(volts.size()) + " voltages and " + std::to_string(truth.size()) +
                  " true values: the table takes as many points as there are true values");
    // Reports only the first descent, once per line.
    for (size_t k = 1; k < v.size(); ++k) {
        if (v[k] < v[k - 1]) {
            L.Add("E313", L.Param(),
                  "voltages must ascend: the conversion picks the wrong segment for this table");
            break;
        }
    }
    Model m = L.C.Cards.At(in.Slot);
    // When the card table is not known, slots 1 up to NETCARD - 1 are not judged; slot 0 and the
    // network slot still are.
    if (!L.C.Cards.Known && in.Slot >= 1 && in.Slot < NETCARD) return;
    if (m != Model::Dphio || in.Ch < 0 || in.Ch > 7) {
        L.Add("W317", L.Card(),
              "only the analog card reads calibration tables, for its channels 0-7: the table for card " +
                  std::to_string(in.Slot) + " channel " + std::to_string(in.Ch) + " (" + ModelName(m) +
                  ") is never read");
        return;
    }
    for (size_t k = 0; k < v.size(); ++k) {
        if (std::fabs(v[k]) > ANALOGMAX) {
            // lists[0] starts at column 0 of the parameter, so an offset within it is also an
            // offset within the parameter.
            size_t off = FieldOffset(lists[0], '@', k);
            L.Add("W316", L.InParam(off, static_cast<int>(volts[k].size())),
                  "voltage " + Shown(Trimmed(volts[k])) +
                      " is outside the analog card's range (-2.56 to 2.56 V): "
                      "no reading ever reaches it");
            break;
        }
    }
}

void CheckAddDevice(const Line& L) {
    const Instr& in = L.I();
    // Expects name@address@port; CollectCardState registers the name only when these three fields
    // are present.
    std::vector<std::string_view> f = Fields(in.Param, '@');
    if (f.size() < 3) {
        L.Add("E305", L.Param(), "G_ADD_VD needs name@address@port: nothing is registered");
        return;
    }
    if (f[0].empty()) L.Add("E315", L.Field('@', 0, 1), "empty device name: no link OUT can name it");
    in_addr addr{};
    // Accepts only a dotted IPv4 address, as inet_pton reads one for AF_INET.
    if (inet_pton(AF_INET, std::string(f[1]).c_str(), &addr) != 1)
        L.Add("E315", L.Field('@', 1, f[1].size()),
              "'" + Shown(f[1]) + "' is not an IPv4 address: link messages go nowhere");
    Number port = ReadNumber(f[2]);
    if (!port.Whole || port.Value < 1 || port.Value > 65535)
        L.Add("E315", L.Field('@', 2, f[2].size()), "'" + Shown(f[2]) + "' is not a UDP port (1-65535)");
    if (f.size() > 3) L.Add("W318", L.Field('@', 3, 1), "fields after the port are ignored");
}

bool HasDigIn(Model M) {
    return M == Model::Cpu || M == Model::Ios || M == Model::Stmtr || M == Model::Asda ||
           M == Model::Absenc || M == Model::Dphio;
}

void CheckAlarm(const Line& L, Model M) {
    const Instr& in = L.I();
    // A card without digital inputs reads every input as 0. An empty slot gives E306 and a wrong
    // model E302; Unknown models skip the model and channel checks.
    if (M != Model::Unknown && !HasDigIn(M)) {
        L.Add(M == Model::Empty ? "E306" : "E302", L.Card(),
              std::string(ModelName(M)) + " at card index " + std::to_string(in.Slot) +
                  " has no input to watch: it reads every input as 0, so a level 0 alarm halts every task "
                  "for good "
                  "and a level 1 alarm never fires");
        return;
    }
    if (M != Model::Unknown && (in.Ch < 0 || in.Ch > 15))
        L.Add("E303", L.Channel(),
              "the alarm watches inputs 0-15: channel " + std::to_string(in.Ch) + " is not an input");
    long long v = 0;
    if (NumberField(L, L.Param(), in.Param, "alarm level", v) && v != 0 && v != 1)
        L.Add("W308", L.Param(), "alarm level " + std::to_string(v) + " counts as 1");
}

void CheckPool(const Line& L) {
    const Instr& in = L.I();
    // The channel number is the internal bit's index, and it is checked before the value.
    if (in.Ch < 0 || in.Ch > 255)
        L.Add("E303", L.Channel(),
              "internal bits are 0-255: bit " + std::to_string(in.Ch) + " " +
                  (in.Code == SYN_LDI ? "is never read and the line waits for ever" : "is never set"));
    long long v = 0;
    if (!NumberField(L, L.Param(), in.Param, "bit value", v)) return;
    // OUTI keeps the low byte, so 300 is stored as 44, which is only a warning; an LDI value
    // outside 0-255 never matches, so it is an error.
    if (in.Code == SYN_OUTI && (v < 0 || v > 255))
        L.Add("W308", L.Param(),
              "an internal bit holds 8 bits: " + std::to_string(v) + " is stored as " +
                  std::to_string(v & 255));
    if (in.Code == SYN_LDI && (v < 0 || v > 255))
        L.Add("E304", L.Param(),
              "an internal bit holds 0-255: " + std::to_string(v) +
                  " never matches and the line waits for ever");
}

// An instruction for the card object at its index.
void CheckCardInstruction(const Line& L) {
    const Instr& in = L.I();
    Model m = L.C.Cards.At(in.Slot);
    auto at = [&] { return " at card index " + std::to_string(in.Slot); };
    // For an empty slot OUT is only a warning, since the controller still sends it to the host;
    // every other code is an error.
    if (m == Model::Empty) {
        if (in.Code == SYN_OUT)
            L.Add("W307", L.Card(), "no card" + at() + ": the controller sends OUT to the host as CMD_LINK");
        else
            L.Add("E306", L.Card(),
                  std::string("no card") + at() + " (" + L.C.Cards.Source +
                      "): " + BaseBehaviour(in.Code, L.T.No));
        return;
    }
    if (m != Model::Unknown && !Carries(m, in.Code)) {
        L.Add("E302", L.Key(),
              std::string(ModelName(m)) + at() + " does not carry out " + L.Kw() + ": " +
                  BaseBehaviour(in.Code, L.T.No));
        return;
    }
    if (m == Model::Net && in.Code == SYN_IF) return;
    int lo = 0, hi = 0;
    // Link OUT is left out because its channel is a field of the parameter, which CheckLinkOut
    // checks.
    if (m != Model::Unknown && !(m == Model::Net && in.Code == SYN_OUT) && ChannelRange(m, in.Code, lo, hi) &&
        (in.Ch < lo || in.Ch > hi)) {
        L.Add("E303", L.Channel(),
              std::string(ModelName(m)) + " has channels " + std::to_string(lo) + "-" + std::to_string(hi) +
                  " for " + L.Kw() + ": on channel " + std::to_string(in.Ch) + " " + OutOfChannel(in.Code));
    }
    // ROW is carried by the analog card and passes its channel check, but it never holds, so this
    // is reported after the channel.
    if (m == Model::Dphio && in.Code == SYN_ROW) {
        L.Add("E302", L.Key(),
              "the analog card has no threshold test: ROW never holds and the line waits for ever");
        return;
    }
    if (m == Model::Asda && in.Code == SYN_RSTZ) {
        L.Add("W312", L.Key(), "RSTZ does nothing on the servo card");
        return;
    }
    switch (in.Code) {
    case SYN_LD:
        CheckLevel(L, m);
        break;
    case SYN_OUT:
        if (m == Model::Net)
            CheckLinkOut(L);
        else
            CheckLevel(L, m);
        break;
    case SYN_IF:
        CheckIf(L);
        break;
    case SYN_MOT:
        CheckMot(L, m);
        break;
    case SYN_DG:
        CheckDg(L, m);
        break;
    case SYN_ROW:
        CheckRow(L, m);
        break;
    case SYN_G_SETPOT:
        CheckSetpot(L);
        break;
    default:
        break;
    }
}

void CheckLine(const Line& L) {
    const Instr& in = L.I();
    // Codes not listed here have nothing to do with cards and get no findings.
    switch (in.Code) {
    case SYN_LD:
    case SYN_OUT:
    case SYN_MOT:
    case SYN_LMOT:
    case SYN_DG:
    case SYN_LDG:
    case SYN_RSTZ:
    case SYN_ROW:
    case SYN_ROCLR:
    case SYN_IF:
    case SYN_G_SETPOT:
    case SYN_LDI:
    case SYN_OUTI:
    case SYN_G_CALIB:
    case SYN_G_ADD_VD:
    case SYN_G_AL:
        break;
    default:
        return;
    }
    // Checked before any model lookup, so the later At(in.Slot) calls always get an index inside 0
    // to CARDS - 1.
    if (in.Slot < 0 || in.Slot >= CARDS) {
        L.Add("E301", L.Card(),
              "card index " + std::to_string(in.Slot) +
                  " is outside the card table (0-13): the controller refuses " + L.Kw() +
                  (Waits(in.Code) ? " and the line waits for ever" : ""));
        return;
    }
    switch (in.Code) {
    case SYN_LDI:
    case SYN_OUTI:
        CheckPool(L);
        break;
    case SYN_G_CALIB:
        CheckCalib(L);
        break;
    case SYN_G_ADD_VD:
        CheckAddDevice(L);
        break;
    case SYN_G_AL:
        CheckAlarm(L, L.C.Cards.At(in.Slot));
        break;
    default:
        CheckCardInstruction(L);
    }
}

} // namespace

void CollectCardState(const Task& T, CardContext& C) {
    // Walks every program, usable or not, so devices and stored positions from any program count
    // for the whole task.
    for (const auto& [name, P] : T.Programs) {
        for (const Instr& in : P.Instrs) {
            if (in.Code == SYN_G_ADD_VD) {
                std::vector<std::string_view> f = Fields(in.Param, '@');
                if (f.size() >= 3) C.Devices.emplace_back(f[0]);
            }
            if (in.Code == SYN_G_SETPOT) {
                std::vector<std::string_view> values;
                size_t stop = 0;
                if (!PotValues(in.Param, values, stop)) continue;
                auto& table = C.Stored[{in.Slot, in.Ch}];
                for (size_t k = 0; k < stop; ++k)
                    table[static_cast<int>(k)].insert(
                        static_cast<unsigned>(atoi(Trimmed(values[k]).c_str())));
            }
        }
    }
}

void CheckCards(const Task& T, const CardContext& C, FindingList& Out) {
    for (const auto& [name, P] : T.Programs) {
        // Unusable programs add to the collected state but get no findings of their own.
        if (!P.Usable) continue;
        // Findings name the file as the task's display prefix followed by the program's name.
        const std::string file = T.Display + name;
        for (size_t i = 0; i < P.Instrs.size(); ++i)
            CheckLine(Line{T, P, i, C, Out, file});
    }
}

} // namespace corlancheck
