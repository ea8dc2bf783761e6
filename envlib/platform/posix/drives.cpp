// Drives on POSIX: the one-letter folders under the root (DORLIX_ROOT), as a
// Wine prefix has them; each is a fixed disk, sized by the file system that
// holds it.
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <cctype>
#include <memory>
#include <set>

#include "platform/drives.h"
#include "platform/platform.h"

namespace plat {

namespace {
// A folder, or a link that leads nowhere: the drive of a card reader
// without its card is still listed.
bool IsDriveEntry(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    return lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}
} // namespace

std::string LogicalDriveLetters() {
    const std::string root = RootDir();
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(root.c_str()), closedir);
    if (!dir) return std::string();
    std::set<char> letters;
    while (const dirent* e = readdir(dir.get())) {
        const unsigned char c = static_cast<unsigned char>(e->d_name[0]);
        if (!std::isalpha(c) || e->d_name[1] != '\0') continue;
        if (IsDriveEntry(root + "/" + e->d_name)) letters.insert(static_cast<char>(std::toupper(c)));
    }
    return std::string(letters.begin(), letters.end());
}

uint32_t DriveType(char) {
    return kDriveFixed;
}

bool DriveSpace(char letter, uint64_t& totalBytes, uint64_t& availableBytes) {
    const char root[] = {letter, ':', '\\', '\0'};
    struct statvfs vfs;
    if (statvfs(MapPath(root).c_str(), &vfs) != 0) return false;
    totalBytes = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    availableBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    return true;
}

} // namespace plat
