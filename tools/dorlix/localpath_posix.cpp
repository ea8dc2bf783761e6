// Paths on POSIX: station paths go through the library's own mapping below
// DORLIX_ROOT; the machine's paths are taken as typed, byte for byte.
#include "localpath.h"

#include "args.h"
#include "platform/platform.h"
#include "terminal.h"

#include <cctype>

namespace dorlixtool {
namespace {

// "X:..." or anything with a backslash is a station path; "/x" and "x/y" are the machine's.
bool IsStationForm(const std::string& p) {
    return (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') ||
           p.find('\\') != std::string::npos;
}

} // namespace

bool ResolveLocalPath(const std::string& command, const std::string& name, const std::string& typed,
                      LocalPath& out) {
    if (typed.empty()) {
        Refuse(command, name, typed, "is empty",
               "a station path such as D:\\VZ5\\x, or a path of this machine");
        return false;
    }
    out.typed = typed;
    if (!IsStationForm(typed)) {
        std::error_code ec;
        out.native = std::filesystem::absolute(typed, ec);
        if (ec) out.native = typed;
        out.library = out.native.string();
        return true;
    }
    if (!FromTerminal(typed, out.library)) {
        Refuse(command, name, typed, "has a character that code page 936 cannot write",
               "a path in GB2312 characters");
        return false;
    }
    out.native = plat::MapPath(out.library.c_str());
    return true;
}

LocalPath StationPath(const std::string& gb) {
    LocalPath p;
    p.typed = ToTerminal(gb, true);
    p.library = gb;
    p.native = plat::MapPath(gb.c_str());
    return p;
}

LocalPath SystemFolder() {
    char folder[4096] = {};
    plat::GetSystemDirectory(folder, sizeof folder);
    return StationPath(folder);
}

std::string WithFinalSeparator(const LocalPath& folder) {
    const std::string& lib = folder.library;
    if (!lib.empty() && (lib.back() == '/' || lib.back() == '\\')) return lib;
    return lib + (IsStationForm(lib) ? "\\" : "/");
}

// Native names are bytes; the terminal shows them as they are.
std::string Shown(const std::filesystem::path& native) {
    return native.string();
}

} // namespace dorlixtool
