// dorlix id: look an identifier up in the station's identifier table (the
// file named by the environment item ParamIDPath).
#include "command.h"
#include "dorlix.h"
#include "localpath.h"
#include "terminal.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "args.h"
#include "env/envrecord.h"

namespace {

using namespace dorlixtool;

// Index of the ParamIDPath item in the environment record.
constexpr int PARAM_ID_PATH = 170;

// The table's path as the environment gives it, read the way the lookups read it.
std::string TablePath() {
    // The buffer is sized to the record and the value is read up to its first zero byte, as the
    // library's lookups read it.
    std::vector<char> rec(sizeof(dorlix::SysEnvRecord));
    GetSysEnv(rec.data());
    const dorlix::SysEnvItem& item =
        reinterpret_cast<dorlix::SysEnvRecord*>(rec.data())->items[PARAM_ID_PATH];
    return std::string(item.value, strnlen(item.value, sizeof item.value));
}

int RunId(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: dorlix id <number>\n");
        return REFUSED;
    }
    long long id = 0;
    // The upper bound is the largest int, so the casts to int below keep the value.
    if (!WholeArg("id", "number", args[0], 0, 2147483647, id)) return REFUSED;
    const std::string table = TablePath();
    // A negative size is taken as no file; the message then shows the path as typed and, when it
    // differs, as it maps on this machine.
    if (Getfilesize(table.c_str()) < 0) {
        const LocalPath file = StationPath(table);
        std::fprintf(stderr,
                     "dorlix id: the identifier table %s (environment item 170 ParamIDPath) does not exist",
                     file.typed.empty() ? "(no path)" : file.typed.c_str());
        // The second form is printed only when it differs from the typed path and that path is not
        // empty.
        if (Shown(file.native) != file.typed && !file.typed.empty())
            std::fprintf(stderr, "; on this machine: %s", Shown(file.native).c_str());
        std::fprintf(stderr, "\n");
        return 1;
    }
    char name[100] = {};
    // The name buffer starts zeroed, and a result of 0 or below means the identifier has no name.
    if (GetVZ5IDInfo(static_cast<int>(id), name) <= 0) {
        std::fprintf(stderr, "dorlix id: %lld has no name in the identifier table %s\n", id,
                     ToTerminal(table, true).c_str());
        return 1;
    }
    std::printf("%lld %s\n", id, ToTerminal(name).c_str());
    // A compound identifier splits at 10000: 1230045 gives main 123 and sub 45.
    if (IsSubID_intEx(static_cast<int>(id), 0)) {
        const long long main = id / 10000;
        char mainName[100] = {};
        // The result of this lookup is not checked; an unknown main identifier leaves mainName
        // empty, since it starts zeroed.
        GetVZ5IDInfo(static_cast<int>(main), mainName);
        std::printf("  main %lld %s, sub %lld\n", main, ToTerminal(mainName).c_str(), id - main * 10000);
    }
    return 0;
}

const char HELP[] = "Looks a number up in the INDEX section of the station's identifier table,\n"
                    "the file that environment item 170 ParamIDPath names, and prints the number\n"
                    "and its name. A compound identifier (main x 10000 + sub) also shows its\n"
                    "main identifier.\n"
                    "\n"
                    "  id <number>       a whole number from 0 to 2147483647\n"
                    "\n"
                    "Exit codes: 0 found; 1 no name, or no table file; 2 a refused number.\n";

// A static registration object, so the id command is known to the tool before main runs.
const Registration reg("id", "id <number>", HELP, RunId);

} // namespace
