// What the fuzz targets need of the machine: a private folder for the files
// they hand to the code under test, a quiet standard output, and the
// library's station set up in that folder.
#pragma once
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

namespace vz5fuzz {

// The target's own folder under the temporary folder, made on first use and
// removed when the run ends normally (a crash leaves it for inspection).
inline const std::string& Scratch() {
    // Never destroyed: the removal at exit still needs the name.
    static const std::string* dir = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "vz5-fuzz.XXXXXX").string();
        if (!mkdtemp(tmpl.data())) abort();
        auto* name = new std::string(tmpl);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(Scratch(), ec);
        });
        return name;
    }();
    return *dir;
}

inline std::string ScratchPath(const std::string& rel) {
    return Scratch() + "/" + rel;
}

// Replaces the file at path by the bytes (folders made as needed).
inline void WriteFile(const std::string& path, const void* data, size_t size) {
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
    // A new file each time: the code under test may keep what it read of the
    // old one by its identity.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
    unlink(path.c_str());
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    if (fclose(f) != 0) abort();
}

inline void RemovePath(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

// The code under test prints a line for much of what it does; libFuzzer
// reports on standard error, so standard output goes nowhere.
inline void QuietStdout() {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
        fflush(stdout);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
}

// A result that must hold (an inverse undoing its codec, a reader finding
// what its writer stored); when it does not, that is a fault like a crash.
inline void Expect(bool holds, const std::string& what) {
    if (!holds) {
        fprintf(stderr, "wrong result: %s\n", what.c_str());
        abort();
    }
}

// The library's station: its drives and system folders below the scratch
// folder, which is also the current directory; nothing asks for a click or
// powers anything off.
inline void StationEnvironment() {
    setenv("DORLIX_ROOT", Scratch().c_str(), 1);
    setenv("DORLIX_NO_MESSAGE_BOX", "1", 1);
    setenv("DORLIX_POWER_DRYRUN", "1", 1);
    if (chdir(Scratch().c_str()) != 0) abort();
}

} // namespace vz5fuzz
