// INI files of the platform layer: lookups of values, numbers, sections and
// the section and key lists into caller buffers of any size, and rewrites of
// keys and sections; and the same text as the seed file "lwpenv.ini" from
// which the library creates a missing environment.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dorlix.h"
#include "envimage.h"
#include "libfuzzhost.h"
#include "platform/platform.h"

namespace {

// A name for a lookup: none (the lists), or a text of the input.
const char* NameOrNull(FuzzedDataProvider& in, std::string& keep) {
    keep = in.ConsumeRandomLengthString(40);
    return in.ConsumeIntegralInRange<int>(0, 7) == 0 ? nullptr : keep.c_str();
}

// Letters, digits and inner blanks, dots and dashes: a name or value that no
// rule of the format trims, cuts or reads otherwise.
bool Plain(const char* text) {
    const size_t n = strlen(text);
    if (n == 0 || n > 60 || text[0] == ' ' || text[n - 1] == ' ') return false;
    for (size_t i = 0; i < n; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!isalnum(c) && c != ' ' && c != '.' && c != '-' && c != '_') return false;
    }
    return true;
}

} // namespace

VZ5_FUZZ_ATTACHED_LIBRARY

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const bool seed = in.ConsumeIntegralInRange<int>(0, 7) == 0;
    std::string sectionText, keyText, valueText;
    const char* section = NameOrNull(in, sectionText);
    const char* key = NameOrNull(in, keyText);
    valueText = in.ConsumeRandomLengthString(60);
    const uint32_t room = in.ConsumeIntegralInRange<uint32_t>(0, 300);
    const std::string text = in.ConsumeRemainingBytesAsString();

    if (seed) {
        // No environment files: the load creates them from the seed file.
        const std::string file = vz5fuzz::SystemFile("lwpenv.ini");
        vz5fuzz::WriteFile(file, text.data(), text.size());
        vz5fuzz::RemovePath(vz5fuzz::MainFile());
        vz5fuzz::RemovePath(vz5fuzz::BackupFile());
        if (!dorlix::Attach()) abort();
        std::vector<char> rec(GetSysEnvStrSize());
        GetSysEnv(rec.data());
        vz5fuzz::RemovePath(file);
        return 0;
    }

    const std::string native = vz5fuzz::ScratchPath("fuzz.ini");
    vz5fuzz::WriteFile(native, text.data(), text.size());
    const char* file = "fuzz.ini"; // relative to the current directory, the scratch folder
    // Exactly sized, so that a write past the offered room is seen.
    std::unique_ptr<char[]> out(new char[room ? room : 1]);
    plat::GetPrivateProfileString(section, key, valueText.c_str(), out.get(), room, file);
    plat::GetPrivateProfileString(section, key, nullptr, out.get(), room, file);
    plat::GetPrivateProfileInt(section ? section : "", key ? key : "", -1, file);
    plat::GetPrivateProfileSection(section ? section : "", out.get(), room, file);
    const int wrote =
        plat::WritePrivateProfileString(section ? section : "", key, key ? valueText.c_str() : nullptr, file);
    // A plain value written under plain names reads back as written.
    if (wrote && section && key && Plain(section) && Plain(key) && Plain(valueText.c_str())) {
        char back[128];
        plat::GetPrivateProfileString(section, key, "<none>", back, sizeof back, file);
        vz5fuzz::Expect(strcmp(valueText.c_str(), back) == 0, "[" + std::string(section) + "] " + key + "=" +
                                                                  valueText.c_str() + " read back as " +
                                                                  back);
    }
    plat::GetPrivateProfileString(section, key, "", out.get(), room, file);
    plat::GetPrivateProfileSection(section ? section : "", out.get(), room, file);
    return 0;
}
