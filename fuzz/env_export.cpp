// Export files of the environment: a digest text and a record, the record
// changed anywhere from a complete export of the library's own, the digest
// either made to match (in either case) or taken from the input, the file
// whole, cut short or longer; imported, read back and exported again.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "dorlix.h"
#include "envimage.h"
#include "libfuzzhost.h"

namespace {

constexpr size_t DIGEST_AREA = 64;
std::string g_export; // a complete export file of the default record
std::string g_env;    // the environment file it was made from

std::string ExportPath() {
    return vz5fuzz::ScratchPath("fuzz.LWPENV");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vz5fuzz::AttachLibrary();
    if (ExportLWPConfig(vz5fuzz::ScratchPath("fuzz").c_str()) != 1) abort();
    g_export = vz5fuzz::ReadWhole(ExportPath());
    if (g_export.size() != DIGEST_AREA + 188910) abort();
    g_env = vz5fuzz::ReadWhole(vz5fuzz::MainFile());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int digest = in.ConsumeIntegralInRange<int>(0, 2);
    const int length = in.ConsumeIntegralInRange<int>(0, 2);
    std::string file = g_export;
    // The record's offsets within the file are those of an environment file
    // moved by the header's size less the digest area.
    std::string record = file.substr(DIGEST_AREA);
    vz5fuzz::Patch(in, record, vz5fuzz::ENV_HEADER_SIZE, 8);
    file.replace(DIGEST_AREA, record.size(), record);
    if (digest == 2) {
        const std::string text = in.ConsumeBytesAsString(DIGEST_AREA);
        file.replace(0, text.size(), text);
    } else {
        char sum[33];
        GetMD5Code(record.data(), static_cast<int>(record.size()), sum);
        if (digest == 1)
            for (char& c : sum)
                c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
        memcpy(file.data(), sum, sizeof sum);
    }
    if (length == 1) file.resize(in.ConsumeIntegralInRange<size_t>(0, file.size()));
    if (length == 2) file += in.ConsumeRemainingBytesAsString();
    vz5fuzz::WriteFile(ExportPath(), file.data(), file.size());

    if (ImportLWPConfig(ExportPath().c_str()) == 1) {
        std::vector<char> rec(GetSysEnvStrSize());
        GetSysEnv(rec.data());
        ExportLWPConfig(vz5fuzz::ScratchPath("again").c_str());
        // The next input starts from the same environment.
        vz5fuzz::WriteFile(vz5fuzz::MainFile(), g_env.data(), g_env.size());
        vz5fuzz::WriteFile(vz5fuzz::BackupFile(), g_env.data(), g_env.size());
        if (!dorlix::Attach()) abort();
    }
    return 0;
}
