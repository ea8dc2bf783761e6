// Registry files of the POSIX layer: whatever bytes stand in system.reg or
// user.reg, the reader gives a tree, edits of that tree keep it whole, and
// the file written from it reads back to the same file.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <string>

#include "platform/posix/regfile.h"

namespace {
using plat::regfile::Format;
using plat::regfile::Hive;
using plat::regfile::Key;
using plat::regfile::Parse;

constexpr uint64_t kNow = 0x1da1747c7059680ull;

std::u16string Name(FuzzedDataProvider& in) {
    return plat::regfile::Utf8ToUtf16(in.ConsumeRandomLengthString(40));
}

// The key a path of the input names, made as the writers make keys; the
// root when the path is refused.
Key& KeyAt(Hive& hive, FuzzedDataProvider& in, bool make) {
    std::vector<std::u16string> parts;
    Key* key = &hive.root;
    if (!plat::regfile::SplitPath(plat::regfile::Utf8ToUtf16(in.ConsumeRandomLengthString(80)), parts))
        return *key;
    for (const auto& part : parts) {
        Key* next = make ? &key->Make(part, kNow) : key->Find(part);
        if (!next) break;
        key = next;
    }
    return *key;
}

// One edit of the tree, as the registry calls make them.
void Edit(Hive& hive, FuzzedDataProvider& in) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
        KeyAt(hive, in, true);
        break;
    case 1: {
        Key& key = KeyAt(hive, in, false);
        const std::u16string name = Name(in);
        key.SetValue(name, in.ConsumeIntegral<uint32_t>(), in.ConsumeRandomLengthString(64));
        if (!key.FindValue(name)) abort(); // a value just set is there
        break;
    }
    case 2: {
        Key& key = KeyAt(hive, in, false);
        const std::u16string name = Name(in);
        key.RemoveValue(name);
        if (key.FindValue(name)) abort();
        break;
    }
    case 3: {
        Key& key = KeyAt(hive, in, false);
        const std::u16string name = Name(in);
        key.Remove(name);
        if (key.Find(name)) abort();
        break;
    }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string file = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, size));
    Hive hive;
    Parse(file, kNow, hive);
    for (int n = 0; n < 16 && in.remaining_bytes() > 0; ++n) Edit(hive, in);

    // What the layer writes, it reads back as the same file.
    const std::string written = Format(hive, plat::regfile::kMachineBase);
    Hive again;
    if (!Parse(written, kNow, again)) abort();
    if (Format(again, plat::regfile::kMachineBase) != written) abort();
    return 0;
}
