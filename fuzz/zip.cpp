// ZIP archives: the input as an archive unpacked into an empty folder, by the
// container the exports use on this platform (minizip) and by the library's
// own reader (the container of the Windows build), as the export unpacks.
// Nothing may appear outside that folder, whatever the entries are named.
#include <filesystem>
#include <set>
#include <string>

#include "libfuzzhost.h"
#include "platform/ziparchive.h"
#include "services/compress.h"

namespace {

const char* kArchive = "fuzz.zip";
const char* kFolder = "d/out";

// Everything in the scratch folder but the destination's contents.
std::set<std::string> Outside() {
    std::set<std::string> found;
    const std::filesystem::path top(vz5fuzz::Scratch());
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(top, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = std::filesystem::relative(it->path(), top, ec).string();
        if (rel == kFolder) it.disable_recursion_pending();
        found.insert(rel);
    }
    return found;
}

std::set<std::string> g_before; // what is there before any unpacking

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vz5fuzz::AttachLibrary();
    vz5fuzz::WriteFile(vz5fuzz::ScratchPath(kArchive), "", 0);
    std::filesystem::create_directories(vz5fuzz::ScratchPath(kFolder));
    g_before = Outside();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vz5fuzz::WriteFile(vz5fuzz::ScratchPath(kArchive), data, size);
    for (const plat::ZipBackend* zip : {&plat::SystemZip(), &plat::OwnZip()}) {
        // An absolute station path, which archives of several entries need.
        vz5fuzz::RemovePath(vz5fuzz::ScratchPath(kFolder));
        dorlix::Unpack(*zip, kArchive, "D:\\out");
        std::set<std::string> now = Outside();
        now.insert(kFolder); // made by the unpacking when missing
        vz5fuzz::Expect(now == g_before, std::string("an entry unpacked outside the folder by ") + zip->name);
    }
    return 0;
}
