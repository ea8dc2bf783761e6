// The environment files as they were before the library loaded them. The
// library repairs a cut or foreign main file from the backup, and a damaged
// backup from the main file, as soon as it is loaded: the tool looks at both
// files first, so that it can report the damage it found.
//
// POSIX: read before the library's constructor runs (the program's preinit
// functions come first). Windows: the tool loads Dorlix.dll on its first
// call of an export (library_win32.cpp), so the files are read at the first
// call of EnvFilesBeforeLoad, which must come before any export is called.
#pragma once
#include <filesystem>
#include <string>

namespace dorlixtool {

struct EnvFileView {
    std::filesystem::path native;
    std::string shown; // the native path, for messages
    bool present = false;
    std::string bytes;
};

struct EnvFilesAtStart {
    EnvFileView main, backup;
};

const EnvFilesAtStart& EnvFilesBeforeLoad();
// Whether the library takes the file as it stands: whole, with its magic text.
bool LibraryTakes(const EnvFileView& view);

} // namespace dorlixtool
