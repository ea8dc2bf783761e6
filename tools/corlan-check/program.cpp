/*
 * Looks up function-file names the way the controller opens them: first an exact stat in the task
 * folder, then a case-insensitive match in the folder listing, kept only as a hint. Task::Find
 * returns the first program of a role in name order.
 */
#include "program.h"

#include <sys/stat.h>

#include "stricmp.h"

namespace corlancheck {

namespace {

constexpr size_t PLCNAME = 200; // the task's path buffers, "plc<n>/<name>" with its NUL

} // namespace

Program* Task::Find(Role Kind) {
    for (auto& [name, p] : Programs)
        if (p.Kind == Kind) return &p;
    return nullptr;
}

Lookup FindFunctionFile(const Task& T, const std::string& Name, std::string& Actual) {
    Actual.clear();
    std::string opened = "plc" + std::to_string(T.No) + "/" + Name;
    // Checks the name before touching the disk. In task 1, "plc1/" plus a 195-character name is
    // 200 characters, leaving no room for the NUL, so it is TooLong.
    if (opened.size() >= PLCNAME) return Lookup::TooLong;
    std::string path = T.Dir + Name;
    struct stat st {};
    if (!Name.empty() && stat(path.c_str(), &st) == 0) {
        Actual = Name;
        return S_ISREG(st.st_mode) ? Lookup::Found : Lookup::NotAFile;
    }
    if (Name.find('/') == std::string::npos) {
        for (const std::string& n : T.Listing) {
            if (n != Name && stricmp(n.c_str(), Name.c_str()) == 0) {
                Actual = n;
                return Lookup::CaseDiffers;
            }
        }
    }
    return Lookup::Missing;
}

} // namespace corlancheck
