// dorlix zip / dorlix unzip: the library's archive exports, with a progress
// line from their counters while the work runs on a thread of its own.
//
// The library packs the files of a folder under their bare names: a folder
// with subfolders cannot go into one archive whole, so the tool refuses it
// rather than leave the subfolders out without a word (--files-only packs
// the files alone on purpose). unzip makes its destination folder itself,
// for every form of path, and hands it over with a final separator.
#include "command.h"
#include "dorlix.h"
#include "localpath.h"
#include "terminal.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "args.h"

namespace {

using namespace dorlixtool;

// Runs work on a thread and redraws "<word>: NN%" whenever the counter moves.
int WithProgress(const char* word, int (*counter)(void), int (*work)(const char*, const char*),
                 const std::string& a, const std::string& b) {
    std::atomic<bool> done{false};
    int result = 0;
    // result is written by the worker and read only after join. done is the flag the polling loop
    // watches.
    std::thread worker([&] {
        result = work(a.c_str(), b.c_str());
        done = true;
    });
    int shown = -1;
    for (;;) {
        // done is read before the counter. If done is already set, this last counter read comes
        // after the work has finished, so the final value is drawn before the loop ends.
        const bool finished = done.load();
        const int now = counter();
        // The line is redrawn in place with \r, and only when the counter changes; %3d keeps the
        // line the same width from 0 to 100.
        if (now != shown) {
            std::printf("\r%s: %3d%%", word, now);
            std::fflush(stdout);
            shown = now;
        }
        if (finished) break;
        // The counter is polled every 20 ms while the work runs.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    worker.join();
    // The library counts archives of one entry in no steps: done is done.
    if (result == 1 && shown != 100) std::printf("\r%s: %3d%%", word, 100);
    std::printf("\n");
    return result;
}

// The names of the subfolders of a folder, up to a few for the message.
std::vector<std::string> Subfolders(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms do not throw. A listing that fails stops the loop and returns the names
    // gathered so far, possibly none.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_directory(ec)) names.push_back(Shown(it->path().filename()));
    return names;
}

// At most three names, then ", ..." when there are more: a, b, c, d gives "a, b, c, ...".
std::string NameList(const std::vector<std::string>& names) {
    std::string list;
    for (size_t i = 0; i < names.size() && i < 3; ++i)
        list += (i ? ", " : "") + names[i];
    return names.size() > 3 ? list + ", ..." : list;
}

// The library's 1 is success. -2 means an archive holding the files added before the failure. Any
// other value is reported as an archive that cannot be written.
int Packed(const std::string& typed, int rc) {
    if (rc == 1) return 0;
    if (rc == -2)
        std::fprintf(stderr, "dorlix zip: a file could not be added; %s holds the files added before it\n",
                     typed.c_str());
    else
        std::fprintf(stderr, "dorlix zip: %s cannot be written\n", typed.c_str());
    return 1;
}

int RunZip(const std::vector<std::string>& all) {
    std::vector<std::string> args = all;
    // --files-only is recognised only as the first argument.
    const bool filesOnly = !args.empty() && args[0] == "--files-only";
    if (filesOnly) args.erase(args.begin());
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: dorlix zip [--files-only] <folder|file> <archive>\n");
        return REFUSED;
    }
    LocalPath source, archive;
    if (!ResolveLocalPath("zip", "source", args[0], source) ||
        !ResolveLocalPath("zip", "archive", args[1], archive))
        return REFUSED;
    const Entry entry = EntryAt(source.native);
    // A single file goes straight to CompressFile, with no progress line and no subfolder test.
    if (entry == Entry::File)
        return Packed(args[1], CompressFile(source.library.c_str(), archive.library.c_str()));
    if (entry != Entry::Folder) {
        std::fprintf(stderr, "dorlix zip: %s %s\n", args[0].c_str(), NotAFile(entry));
        return 1;
    }
    const std::vector<std::string> subfolders = Subfolders(source.native);
    // The test comes before any packing, so a refused folder leaves no archive behind.
    if (!subfolders.empty() && !filesOnly) {
        std::fprintf(
            stderr,
            "dorlix zip: %s has subfolders (%s), which an archive of the library cannot hold: it packs "
            "the files of one folder under their bare names. Pack each folder on its own, or give "
            "--files-only to pack the files without the subfolders.\n",
            args[0].c_str(), NameList(subfolders).c_str());
        return 1;
    }
    return Packed(args[1],
                  WithProgress("zip", GetCompressFileExCnt, CompressFileEx, source.library, archive.library));
}

// ZIP archives start with a local file header, or with the end record when empty.
bool LooksLikeZip(const std::filesystem::path& native, std::string& start) {
    // head starts zeroed, so a file shorter than 4 bytes shows 00 for the bytes it lacks and fails
    // the test.
    char head[4] = {};
    std::ifstream in(native, std::ios::binary);
    in.read(head, 4);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%02X %02X %02X %02X", static_cast<unsigned char>(head[0]),
                  static_cast<unsigned char>(head[1]), static_cast<unsigned char>(head[2]),
                  static_cast<unsigned char>(head[3]));
    start = hex;
    const std::string magic(head, 4);
    // PK 03 04 begins a local file header. PK 05 06 is the end record that an empty archive starts
    // with.
    return magic == std::string("PK\x03\x04", 4) || magic == std::string("PK\x05\x06", 4);
}

int RunUnzip(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: dorlix unzip <archive> <folder>\n");
        return REFUSED;
    }
    LocalPath archive, folder;
    if (!ResolveLocalPath("unzip", "archive", args[0], archive) ||
        !ResolveLocalPath("unzip", "folder", args[1], folder))
        return REFUSED;
    const Entry entry = EntryAt(archive.native);
    std::string start;
    if (entry != Entry::File) {
        std::fprintf(stderr, "dorlix unzip: %s %s\n", args[0].c_str(), NotAFile(entry));
        return 1;
    }
    if (!LooksLikeZip(archive.native, start)) {
        std::fprintf(stderr, "dorlix unzip: %s is not a ZIP archive: it starts with %s, not PK\n",
                     args[0].c_str(), start.c_str());
        return 1;
    }
    // The state before creation is kept so that the message can tell a folder that could not be
    // made from a path that is some other thing.
    const Entry dest = EntryAt(folder.native);
    std::error_code ec;
    // create_directories also makes missing parents; with ec it does not throw, and the check on
    // the next line decides the outcome.
    if (dest == Entry::Missing) std::filesystem::create_directories(folder.native, ec);
    if (EntryAt(folder.native) != Entry::Folder) {
        std::fprintf(stderr, "dorlix unzip: %s %s\n", args[1].c_str(),
                     dest == Entry::Missing ? "cannot be made" : "is not a folder");
        return 1;
    }
    // The destination is passed with a final separator added by WithFinalSeparator.
    const int rc = WithProgress("unzip", GetUnCompressFileExCnt, UnCompressFile, archive.library,
                                WithFinalSeparator(folder));
    if (rc == 1) return 0;
    // -9 means the archive could not be opened. Any other failure is reported as some entries left
    // out, the rest extracted.
    if (rc == -9)
        std::fprintf(stderr, "dorlix unzip: %s cannot be opened as a ZIP archive\n", args[0].c_str());
    else
        std::fprintf(
            stderr,
            "dorlix unzip: some entries of %s were not extracted (damaged, encrypted, named outside the "
            "folder, or not writable); the others are in %s\n",
            args[0].c_str(), args[1].c_str());
    return 1;
}

const char ZIP_HELP[] = "Packs the files of a folder, or one file, into a ZIP archive (deflate),\n"
                        "each under its bare name, with a progress line. An archive of the same\n"
                        "name is replaced.\n"
                        "\n"
                        "  zip <folder> <archive>                every file of the folder\n"
                        "  zip --files-only <folder> <archive>   the same for a folder that has\n"
                        "                                        subfolders: they are left out\n"
                        "  zip <file> <archive>                  the file alone\n"
                        "\n"
                        "An archive holds no folders: a folder with subfolders is refused unless\n"
                        "--files-only says to leave them out. Paths are station paths (D:\\VZ5\\x,\n"
                        "below DORLIX_ROOT on Linux) or, on Linux, the machine's own absolute or\n"
                        "relative paths.\n"
                        "\n"
                        "Exit codes: 0 done; 1 a missing source, a folder with subfolders, or an\n"
                        "archive that cannot be written; 2 bad arguments.\n";

const char UNZIP_HELP[] = "Extracts every entry of a ZIP archive into a folder, with a progress line;\n"
                          "the folder and any missing parents are made. Entries whose names would\n"
                          "leave the folder are refused; the others are extracted all the same.\n"
                          "\n"
                          "  unzip <archive> <folder>\n"
                          "\n"
                          "Paths are station paths (D:\\VZ5\\x, below DORLIX_ROOT on Linux) or, on\n"
                          "Linux, the machine's own absolute or relative paths.\n"
                          "\n"
                          "Exit codes: 0 done; 1 a missing archive, a file that is no ZIP archive, a\n"
                          "folder that cannot be made, or entries that were not extracted; 2 bad\n"
                          "arguments.\n";

const Registration zip("zip", "zip [--files-only] <folder|file> <archive>", ZIP_HELP, RunZip);
const Registration unzip("unzip", "unzip <archive> <folder>", UNZIP_HELP, RunUnzip);

} // namespace
