// Chinese text to pinyin: the input as the text, into outputs of exactly the
// documented 512 bytes.
#include <memory>
#include <string>

#include "dorlix.h"
#include "libfuzzhost.h"

namespace {
constexpr size_t OUT_ROOM = 512;
}

VZ5_FUZZ_ATTACHED_LIBRARY

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<char[]> pinyin(new char[OUT_ROOM]), initials(new char[OUT_ROOM]);
    CnvHZ2PY(text.c_str(), pinyin.get(), initials.get());
    return 0;
}
