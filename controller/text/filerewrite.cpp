/*
 * Replaces a file on disk atomically. ReplaceFile follows a symlink to its real target and writes
 * the new content, through the caller's Fill, into a uniquely named file beside that target. It
 * then flushes and fsyncs that file, renames it over the target and fsyncs the folder.
 */
#include "filerewrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>

std::recursive_mutex ConfLock;

// The folder of a path, for syncing the rename itself.
static std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // "/etc/x" gives "/etc", and "/x" gives "/".
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A file reached through a link is replaced where it lives, so that the link stays.
static std::string RealTarget(const char* Path) {
    struct stat st;
    // If realpath fails, Path itself is replaced, so the link is overwritten.
    if (lstat(Path, &st) == 0 && S_ISLNK(st.st_mode)) {
        char real[PATH_MAX];
        if (realpath(Path, real)) return real;
    }
    return Path;
}

static void SyncFolder(const std::string& folder) {
    int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

int ReplaceFile(const char* Path, const std::function<bool(FILE*)>& Fill) {
    if (!Path || !*Path) return -1;
    std::lock_guard<std::recursive_mutex> hold(ConfLock);
    const std::string target = RealTarget(Path);
    static std::atomic<unsigned> serial{0};
    std::string temp;
    int fd = -1;
    // The name uses the pid and a process-wide counter. EEXIST retries with the next number, up to
    // 100 times; any other open error gives up.
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        temp = target + "." + std::to_string(getpid()) + "." + std::to_string(++serial) + ".new";
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return -1;
    }
    if (fd < 0) return -1;
    struct stat old;
    // Only permission bits are copied; a new target keeps 0666 less umask.
    if (stat(target.c_str(), &old) == 0) fchmod(fd, old.st_mode & 07777);
    FILE* f = fdopen(fd, "w");
    if (!f) {
        close(fd);
        unlink(temp.c_str());
        return -1;
    }
    bool filled = Fill(f);
    bool written = fflush(f) == 0 && !ferror(f) && fsync(fileno(f)) == 0;
    bool closed = fclose(f) == 0;
    if (!filled || !written || !closed) {
        unlink(temp.c_str());
        // A false from Fill reports 0 even when the writes also failed.
        return filled ? -1 : 0;
    }
    if (rename(temp.c_str(), target.c_str()) != 0) {
        unlink(temp.c_str());
        return -1;
    }
    // Makes the rename itself durable; a failure here is ignored.
    SyncFolder(FolderOf(target));
    return 1;
}
