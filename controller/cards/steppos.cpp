/*
 * Keeps stepper-motor statuses and a position table in memory, backed by fixed-size binary files
 * of 32-bit little-endian integers. A status save rewrites the whole array through ReplaceFile and
 * changes memory only after the write succeeds. A load is taken only when the file holds at least
 * the expected number of bytes; otherwise memory is left as it was.
 */
#include "steppos.h"

#include "filerewrite.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

// The files hold 32-bit little-endian integers whatever the host's long is.
int32_t GetLE32(const unsigned char* p) {
    // The bytes are assembled as unsigned, so no shift touches a sign bit. For example, FE FF FF
    // FF gives 0xFFFFFFFF, which then becomes -2.
    uint32_t v = static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                 static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    return static_cast<int32_t>(v);
}

void PutLE32(unsigned char* p, int32_t value) {
    uint32_t v = static_cast<uint32_t>(value);
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

// Reads exactly n bytes of a file; false when it is missing or shorter.
bool ReadExactly(const char* name, unsigned char* buf, size_t n) {
    FILE* f = fopen(name, "rb");
    if (!f) return false;
    size_t got = fread(buf, 1, n, f);
    fclose(f);
    return got == n;
}

} // namespace

STEPPOS::STEPPOS() {
    // Every entry stays -1 until a load or save, the same value GetStepMotorStatus returns for a
    // bad index.
    for (int& s : StepMotorStatus)
        s = -1;
}

int STEPPOS::SaveStepMotorStatus(int ChIdx, int Status) {
    if (ChIdx < 0 || ChIdx >= MAXSTEPMOTORNUM) return -1;
    unsigned char buf[4 * MAXSTEPMOTORNUM];
    for (int i = 0; i < MAXSTEPMOTORNUM; ++i)
        PutLE32(buf + 4 * i, i == ChIdx ? Status : StepMotorStatus[i]);
    int done =
        ReplaceFile(STEPPOSFILE, [&buf](FILE* f) { return fwrite(buf, 1, sizeof buf, f) == sizeof buf; });
    if (done != 1) return 0; // the entry keeps what the file still holds
    StepMotorStatus[ChIdx] = Status;
    return 1;
}

int STEPPOS::LoadStepMotorStatus() {
    unsigned char buf[4 * MAXSTEPMOTORNUM];
    if (!ReadExactly(STEPPOSFILE, buf, sizeof buf)) return 0;
    for (int i = 0; i < MAXSTEPMOTORNUM; ++i)
        StepMotorStatus[i] = GetLE32(buf + 4 * i);
    return 1;
}

int STEPPOS::GetStepMotorStatus(int ChIdx) {
    if (ChIdx < 0 || ChIdx >= MAXSTEPMOTORNUM) return -1;
    return StepMotorStatus[ChIdx];
}

MOZPOS::MOZPOS() {
    memset(POS, 0, sizeof POS);
}

int MOZPOS::LoadPos() {
    unsigned char local[4 * MOZPOSROWS * MOZPOSCOLS];
    // All or nothing: a short or missing file leaves POS at its previous values.
    if (!ReadExactly(MOZPOSFILE, local, sizeof local)) return 0;
    for (int r = 0; r < MOZPOSROWS; ++r)
        for (int c = 0; c < MOZPOSCOLS; ++c)
            POS[r][c] = GetLE32(local + 4 * (r * MOZPOSCOLS + c));
    return 1;
}
