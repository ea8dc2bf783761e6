// The other process of the registry tests: loads the library as a station
// program does and does one thing, told by its arguments. Roots are given
// in hex ("80000001"), texts as the hex of their bytes, so that GB2312
// texts pass any code page of a command line or a pipe.
//   sets <root> <key> <name> <hex>    SetValueKeyString: "<result>"
//   gets <root> <key> <name>          GetQueryValueS: "<result> <hex>"
//   getl <root> <key> <name>          GetQueryValueL: "<result> <number>"
//   fill <root> <key> <prefix> <n>    SetValueKeyLong of "<prefix><i>" = i for
//                                     i below n: the count of results 1,
//                                     exit code 0 when every one gave 1
#include <cstdio>
#include <cstdlib>
#include <string>

#include "testhost.h"

extern "C" const char* __asan_default_options() {
    return "detect_leaks=0"; // see env_host.cpp
}

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    const std::string what = argv[1];
    void* const root = reinterpret_cast<void*>(static_cast<size_t>(std::strtoul(argv[2], nullptr, 16)));
    vz5test::Library lib;
    if (!lib.Load(vz5test::LibraryFile())) return 2;
    if (what == "sets" && argc == 6) {
        auto set = lib.Function<int (*)(void*, const char*, const char*, const char*)>("SetValueKeyString");
        std::printf("%d\n", set(root, argv[3], argv[4], FromHex(argv[5]).c_str()));
    } else if (what == "gets" && argc == 5) {
        auto get = lib.Function<int (*)(void*, const char*, const char*, char*)>("GetQueryValueS");
        char text[100] = "";
        const int r = get(root, argv[3], argv[4], text);
        std::printf("%d ", r);
        for (const char* p = text; *p; ++p)
            std::printf("%02x", static_cast<unsigned char>(*p));
        std::printf("\n");
    } else if (what == "getl" && argc == 5) {
        auto get = lib.Function<int (*)(void*, const char*, const char*, int*)>("GetQueryValueL");
        int n = 0;
        const int r = get(root, argv[3], argv[4], &n);
        std::printf("%d %d\n", r, n);
    } else if (what == "fill" && argc == 6) {
        auto set = lib.Function<int (*)(void*, const char*, const char*, int)>("SetValueKeyLong");
        const int n = std::atoi(argv[5]);
        int ok = 0;
        for (int i = 0; i < n; ++i)
            ok += set(root, argv[3], (std::string(argv[4]) + std::to_string(i)).c_str(), i) == 1;
        std::printf("%d\n", ok);
        return ok == n ? 0 : 1;
    } else {
        return 2;
    }
    return 0;
}
