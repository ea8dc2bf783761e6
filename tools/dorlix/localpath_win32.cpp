// Paths on Windows: every path is the system's own; the library takes it in
// code page 936, the file system in UTF-16.
#include "localpath.h"

#include "args.h"
#include "terminal.h"

#include <windows.h>

namespace dorlixtool {
namespace {

// Keeps each path in three forms: the typed text, taken as UTF-8; the same path in code page 936
// bytes for the library; and a wide path for the file system. Wide converts with two
// MultiByteToWideChar calls, the first only for the length, and gives an empty string when that
// length is not positive. ResolveLocalPath builds the three forms from typed text, StationPath
// from library bytes and SystemFolder from GetSystemDirectoryA. Shown turns a file-system path
// back into UTF-8 for messages.
std::wstring Wide(const std::string& text, UINT codePage) {
    if (text.empty()) return std::wstring();
    const int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), w.data(), n);
    return w;
}

} // namespace

bool ResolveLocalPath(const std::string& command, const std::string& name, const std::string& typed,
                      LocalPath& out) {
    if (typed.empty()) {
        Refuse(command, name, typed, "is empty", "a path such as D:\\VZ5\\x");
        return false;
    }
    // Refused before out.typed and out.native are set, so a refused path leaves them as they were.
    if (!FromTerminal(typed, out.library)) {
        Refuse(command, name, typed, "has a character that code page 936 cannot write",
               "a path in GB2312 characters");
        return false;
    }
    out.typed = typed;
    // The wide path is built from the UTF-8 text itself, not from out.library.
    out.native = std::filesystem::path(Wide(typed, CP_UTF8));
    return true;
}

LocalPath StationPath(const std::string& gb) {
    LocalPath p;
    p.typed = ToTerminal(gb, true);
    p.library = gb;
    p.native = std::filesystem::path(Wide(gb, 936));
    return p;
}

LocalPath SystemFolder() {
    char folder[MAX_PATH + 1] = {};
    const UINT n = GetSystemDirectoryA(folder, sizeof folder);
    // A zero return is a failure, and a return of the buffer size or more is only the size needed;
    // both give an empty path.
    return StationPath(n > 0 && n < sizeof folder ? std::string(folder, n) : std::string());
}

std::string WithFinalSeparator(const LocalPath& folder) {
    const std::string& lib = folder.library;
    if (!lib.empty() && (lib.back() == '/' || lib.back() == '\\')) return lib;
    return lib + "\\";
}

std::string Shown(const std::filesystem::path& native) {
    const std::wstring& w = native.native();
    if (w.empty()) return std::string();
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

} // namespace dorlixtool
