// PLC program text: every line as a task reads it (pieces of at most 1023
// characters, trimmed, parsed into the task's 1000-byte buffers), the
// step-mode gate after it, and the label search of GO in the same text
// stored as a program file.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzzhost.h"
#include "readini.h"
#include "synx.h"

namespace {

constexpr size_t LINE_BUF = 1024; // the task's line buffer
constexpr size_t PARAM_BUF = 1000;

std::string ProgramFile() {
    static const std::string path = vz5fuzz::ScratchPath("plc1/FUZZ.PLC");
    return path;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vz5fuzz::QuietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int key = in.ConsumeIntegralInRange<int>(HKEY_NUL, HKEY_BackSpace);
    const int isStep = in.ConsumeIntegral<uint8_t>() & 1;
    const int label = in.ConsumeIntegral<int>();
    const std::string text = in.ConsumeRemainingBytesAsString();

    // Exactly sized buffers, so that a write past them is seen.
    std::unique_ptr<char[]> param(new char[PARAM_BUF]);
    std::unique_ptr<char[]> comment(new char[PARAM_BUF]);
    std::vector<int> labels{label};

    // The whole text as one line, as a caller may hand it over.
    int slot = 0, ch = 0;
    SYNXIDX code = SynxClass.Explain(text.c_str(), &slot, &ch, param.get(), comment.get());

    FILE* f = fopen(ProgramFile().c_str(), "w+");
    if (!f) {
        vz5fuzz::WriteFile(ProgramFile(), "", 0);
        f = fopen(ProgramFile().c_str(), "w+");
        if (!f) abort();
    }
    fwrite(text.data(), 1, text.size(), f);
    rewind(f);
    char line[LINE_BUF];
    while (fgets(line, sizeof line, f)) {
        ReadIni.Trim(line);
        param[0] = '\0';
        code = SynxClass.Explain(line, &slot, &ch, param.get(), comment.get());
        if (code == SYN_LINE || code == SYN_GO) labels.push_back(slot);
        (void)SynxClass.Explain(line, &slot, &ch, nullptr, comment.get());
    }
    SYNXIDX last = code;
    (void)FilterStep(static_cast<HKEY>(key), isStep, &last);

    for (size_t i = 0; i < labels.size() && i < 8; ++i) {
        if (GoFileLine(f, labels[i]) > 0) {
            // The line after the label is the next one read.
            if (fgets(line, sizeof line, f)) ReadIni.Trim(line);
        }
    }
    fclose(f);
    return 0;
}
