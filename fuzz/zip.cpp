// ZIP archives: the input as an archive unpacked into an empty folder, by the
// container the exports use on this platform (minizip) and by the library's
// own reader (the container of the Windows build), as the export unpacks.
#include <string>

#include "libfuzzhost.h"
#include "platform/ziparchive.h"
#include "services/compress.h"

VZ5_FUZZ_ATTACHED_LIBRARY

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vz5fuzz::WriteFile(vz5fuzz::ScratchPath("fuzz.zip"), data, size);
    for (const plat::ZipBackend* zip : {&plat::SystemZip(), &plat::OwnZip()}) {
        // An absolute station path, which archives of several entries need.
        vz5fuzz::RemovePath(vz5fuzz::ScratchPath("d/out"));
        dorlix::Unpack(*zip, "fuzz.zip", "D:\\out");
    }
    return 0;
}
