// A minimal host program for the tests: loads the library and uses the
// environment as a station program does.
//
//   env_host                    reads the environment once and saves the inertia
//   env_host save-loop <ready>  saves records of rising generations for ever,
//                               creating the file <ready> after the first save
//   env_host check              prints "generation <n>" when every item, the
//                               reserved area and the inertia of the loaded
//                               record carry the same generation n (exit 0),
//                               else what differs (exit 1)
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testhost.h"

// Under the sanitizer build the leak check at exit trips over the thread-local
// storage of the dlopen'ed library (a fault of the sanitizer runtime, not of
// the library); this helper has nothing to check for leaks.
extern "C" const char* __asan_default_options() {
    return "detect_leaks=0";
}

namespace {

constexpr size_t RECORD_SIZE = 188910;
constexpr size_t RESERVED_AREA = 4, RESERVED_AREA_SIZE = 4096;
constexpr size_t INERTIA = 4106;
constexpr size_t ITEMS = 4110, ITEM_SIZE = 616, VALUE_SIZE = 256;
constexpr int ITEM_COUNT = 300;

using Record = std::vector<char>;

std::string Value(const Record& rec, int i) {
    const char* v = rec.data() + ITEMS + ITEM_SIZE * static_cast<size_t>(i);
    return std::string(v, strnlen(v, VALUE_SIZE));
}

// Every place of a record that a save writes carries the generation: all
// item values (as decimal text), the reserved area and the inertia.
void Mark(Record& rec, int32_t generation) {
    const std::string text = std::to_string(generation);
    for (int i = 0; i < ITEM_COUNT; ++i) {
        char* v = rec.data() + ITEMS + ITEM_SIZE * static_cast<size_t>(i);
        memset(v, 0, VALUE_SIZE);
        memcpy(v, text.c_str(), text.size());
    }
    for (size_t at = 0; at < RESERVED_AREA_SIZE; at += sizeof generation)
        memcpy(rec.data() + RESERVED_AREA + at, &generation, sizeof generation);
    const float inertia = static_cast<float>(generation);
    memcpy(rec.data() + INERTIA, &inertia, sizeof inertia);
}

// "generation <n>", or what differs within the record.
std::string Generation(const Record& rec, bool* whole) {
    *whole = false;
    const std::string first = Value(rec, 0);
    char* end = nullptr;
    const long generation = strtol(first.c_str(), &end, 10);
    if (first.empty() || *end != '\0') return "no generation: item 0 holds \"" + first + "\"";
    for (int i = 1; i < ITEM_COUNT; ++i)
        if (Value(rec, i) != first)
            return "mixed: item " + std::to_string(i) + " holds \"" + Value(rec, i) + "\", item 0 \"" +
                   first + "\"";
    for (size_t at = 0; at < RESERVED_AREA_SIZE; at += 4) {
        int32_t v;
        memcpy(&v, rec.data() + RESERVED_AREA + at, sizeof v);
        if (v != generation)
            return "mixed: reserved area at " + std::to_string(at) + " holds " + std::to_string(v);
    }
    float inertia;
    memcpy(&inertia, rec.data() + INERTIA, sizeof inertia);
    if (inertia != static_cast<float>(generation)) return "mixed: inertia " + std::to_string(inertia);
    *whole = true;
    return "generation " + first;
}

} // namespace

int main(int argc, char** argv) {
    vz5test::Library lib;
    if (!lib.Load(vz5test::LibraryFile())) return 2;
    auto getSysEnv = lib.Function<int (*)(void*)>("GetSysEnv");
    auto saveSysEnv = lib.Function<int (*)(const void*, int)>("SaveSysEnv");
    auto saveSysInertia = lib.Function<int (*)(float)>("SaveSysInertia");
    if (!getSysEnv || !saveSysEnv || !saveSysInertia) return 2;
    Record rec(RECORD_SIZE);
    getSysEnv(rec.data());
    const std::string mode = argc > 1 ? argv[1] : "";

    if (mode == "save-loop" && argc > 2) {
        // On from the generation loaded (0 on a new station).
        int32_t generation = atoi(Value(rec, 0).c_str());
        for (bool first = true;; first = false) {
            Mark(rec, ++generation);
            if (saveSysEnv(rec.data(), 0) != 1) return 1;
            if (first) {
                FILE* ready = fopen(argv[2], "w");
                if (!ready) return 1;
                fclose(ready);
            }
        }
    }
    if (mode == "check") {
        bool whole = false;
        printf("%s\n", Generation(rec, &whole).c_str());
        return whole ? 0 : 1;
    }
    int saved = saveSysInertia(950.0f);
    return saved == 1 ? 0 : 1;
}
