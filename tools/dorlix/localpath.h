// Files and folders named on the command line. A station path ("D:\VZ5\x")
// is what the library takes everywhere; on POSIX the tool also takes the
// machine's own absolute and relative paths, which name native files
// directly (the library passes a path that starts with "/" through).
#pragma once
#include <filesystem>
#include <string>

namespace dorlixtool {

struct LocalPath {
    std::string typed;            // as typed, for messages
    std::string library;          // as the library's exports take it
    std::filesystem::path native; // where the file system keeps it
};

// false, after a refusal naming the argument, when the path is empty or has
// a character that code page 936 cannot write.
bool ResolveLocalPath(const std::string& command, const std::string& name, const std::string& typed,
                      LocalPath& out);
// A path the library holds (GB2312 bytes, as an environment value gives it).
LocalPath StationPath(const std::string& gb);
// The station's system folder, where the environment file lives.
LocalPath SystemFolder();
// The library form of a folder with a final separator: the archive exports
// then take the folder as it stands, whatever form it has.
std::string WithFinalSeparator(const LocalPath& folder);
// A native path as the terminal shows it.
std::string Shown(const std::filesystem::path& native);

// What stands at a path, for the tool's messages.
enum class Entry { Missing, File, Folder, Other };
Entry EntryAt(const std::filesystem::path& native);
// Why a file cannot be read as one: "does not exist", "is a folder" or "cannot be read".
const char* NotAFile(Entry entry);
// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::filesystem::path& native, std::string& bytes);

} // namespace dorlixtool
