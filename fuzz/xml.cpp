// XML documents: a file loaded by the reader and walked by a run of cursor
// moves and attribute reads that the input chooses, names included.
#include <fuzzer/FuzzedDataProvider.h>

#include <memory>
#include <string>

#include "dorlix.h"
#include "libfuzzhost.h"

namespace {
constexpr size_t VALUE_ROOM = 256; // the value buffer the export asks for
}

VZ5_FUZZ_ATTACHED_LIBRARY

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string doc = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, size));
    const std::string path = vz5fuzz::ScratchPath("fuzz.xml");
    vz5fuzz::WriteFile(path, doc.data(), doc.size());
    if (LoadXML(path.c_str()) != 1) abort(); // a readable file always loads

    std::unique_ptr<char[]> value(new char[VALUE_ROOM]);
    for (int n = 0; n < 64 && in.remaining_bytes() > 0; ++n) {
        switch (in.ConsumeIntegralInRange<int>(0, 4)) {
        case 0:
            FindItem(in.ConsumeRandomLengthString(300).c_str());
            break;
        case 1:
            IntoItem();
            break;
        case 2:
            NextItem();
            break;
        case 3:
            ExitItem();
            break;
        case 4:
            GetAttr(in.ConsumeRandomLengthString(300).c_str(), value.get());
            break;
        }
    }
    return 0;
}
