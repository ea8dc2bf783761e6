// The environment files at load: a main and a backup file, each present or
// missing, whole or cut short, and changed anywhere from a complete file of
// the library's own; the library is attached on them again and the record
// is read, merged, saved and parsed as host programs do.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <string>
#include <vector>

#include "dorlix.h"
#include "env/envfile.h"
#include "envimage.h"
#include "libfuzzhost.h"

namespace {

std::string g_good; // a complete file with the default record

// The file at path as the input describes it, or none.
void Place(FuzzedDataProvider& in, const std::string& path) {
    const int how = in.ConsumeIntegralInRange<int>(0, 3);
    if (how == 0) {
        vz5fuzz::RemovePath(path);
        return;
    }
    std::string image = g_good;
    vz5fuzz::Patch(in, image, 0, 8);
    if (how == 2) image.resize(in.ConsumeIntegralInRange<size_t>(0, image.size()));
    if (how == 3) image += in.ConsumeBytesAsString(64); // longer than a file can be
    vz5fuzz::WriteFile(path, image.data(), image.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vz5fuzz::AttachLibrary();
    std::vector<char> rec(GetSysEnvStrSize());
    GetSysEnv(rec.data()); // the first read fills and saves every item
    g_good = vz5fuzz::ReadWhole(vz5fuzz::MainFile());
    if (g_good.size() != vz5fuzz::ENV_FILE_SIZE) abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Place(in, vz5fuzz::MainFile());
    Place(in, vz5fuzz::BackupFile());
    if (!dorlix::Attach()) abort();
    // Whatever the load found, it leaves two whole files behind.
    for (const char* which : {"main", "backup"}) {
        const std::string path = which[0] == 'm' ? vz5fuzz::MainName() : vz5fuzz::BackupName();
        vz5fuzz::Expect(dorlix::ProbeEnvFile(path) == dorlix::EnvFileState::Good,
                        std::string("the ") + which + " file whole after the load");
    }

    std::vector<char> rec(GetSysEnvStrSize());
    GetSysPathEnv(rec.data());
    GetSysEnv(rec.data());
    // The special-function text of item 169 as the settings tools read it.
    const char* value = rec.data() + 4110 + 169 * 616;
    const std::string special(value, strnlen(value, 256));
    SpecialFunSet set;
    LoadSpecialFun(special.c_str(), &set);
    char text[2048];
    MakeSpecialFun(&set, text, sizeof text);
    GetDefaultSysEnv(rec.data());
    if (in.ConsumeBool()) SaveSysEnv(rec.data(), 0);
    return 0;
}
