// The stand-in SQL Server client of the database tests, put on the PATH
// as "osql.exe". It writes into the folder VZ5_OSQL_RECORD:
//   args.txt     its arguments after the program name, one a line
//   cmdline.txt  (Windows) the command line as the system passed it
//   script.sql   a byte copy of the file named after "/i"
//   watched.txt  "present" or "absent": whether the file VZ5_OSQL_WATCH
//                names existed when the client started
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

int main(int argc, char** argv) {
    const char* folder = std::getenv("VZ5_OSQL_RECORD");
    if (!folder) return 2;
    const std::string dir = folder;
    if (const char* watch = std::getenv("VZ5_OSQL_WATCH")) {
        const bool present = static_cast<bool>(std::ifstream(watch, std::ios::binary));
        std::ofstream(dir + "/watched.txt") << (present ? "present" : "absent");
    }
#ifdef _WIN32
    std::ofstream(dir + "/cmdline.txt", std::ios::binary) << GetCommandLineA();
#endif
    std::ofstream args(dir + "/args.txt", std::ios::binary);
    for (int i = 1; i < argc; ++i) {
        args << argv[i] << '\n';
        if (std::strcmp(argv[i], "/i") == 0 && i + 1 < argc) {
            std::ifstream in(argv[i + 1], std::ios::binary);
            std::ofstream(dir + "/script.sql", std::ios::binary)
                << std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return 0;
}
