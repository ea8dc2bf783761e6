// JPEG pictures: the converter's decoder on the input's bytes, into the
// bitmap it writes; and now and then the whole export on the input as a file.
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "dorlix.h"
#include "libfuzzhost.h"
#include "services/bmpfile.h"
#include "services/jpegdecode.h"

VZ5_FUZZ_ATTACHED_LIBRARY

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::optional<dorlix::BmpFile> bmp;
    try {
        dorlix::DecodeJpeg(data, size, [&](int width, int height) {
            bmp.emplace(width, height);
            return bmp->Rows();
        });
    } catch (const std::bad_alloc&) {
        // A picture larger than memory is refused as the export refuses it.
    }
    // The export, file to file, for inputs that begin as a picture does.
    if (size >= 4 && data[0] == 0xFF && data[1] == 0xD8 && data[size - 1] == 0xD9) {
        const std::string jpg = vz5fuzz::ScratchPath("fuzz.jpg");
        vz5fuzz::WriteFile(jpg, data, size);
        CnvJpeg2BmpFile(jpg.c_str(), vz5fuzz::ScratchPath("fuzz.bmp").c_str());
    }
    return 0;
}
