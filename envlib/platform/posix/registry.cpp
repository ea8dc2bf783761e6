// The registry on POSIX: two files in the format of Wine's registry files in
// the root folder (DORLIX_ROOT), as a Wine prefix keeps them:
//
//   system.reg   the local-machine root; the classes root is its key
//                Software\Classes, as Wine links them
//   user.reg     the current-user root
//
// The users root (and every other) is refused. A missing file is an empty
// root; the first write makes it, and the root folder when absent.
//
// Every change reads the file afresh, changes it and writes a new file beside
// it that then replaces the old one, all under an exclusive lock of a lock
// file beside it ("system.reg.lock"): writers of several processes take
// turns and lose no change of another, and readers, who take no lock, see
// the old file or the new one, never half of one. Reads re-read the file when
// it changed since the last read, so another process's change shows at the
// next call.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "platform/posix/posixutil.h"
#include "platform/posix/regfile.h"
#include "platform/registry.h"

namespace plat {
namespace {

using regfile::Hive;
using regfile::Key;

struct HiveFile {
    const char* name;
    const char* base; // the "relative to" line
};
const HiveFile kMachine{"system.reg", regfile::kMachineBase};
const HiveFile kUser{"user.reg", regfile::kUserBase};

// A key as the files hold it: the file and the path from its top.
struct Place {
    const HiveFile* file = nullptr;
    std::vector<std::u16string> path;
    std::size_t rootDepth = 0; // leading parts that belong to the root handle
};

uint64_t Now() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 10000000u + static_cast<uint64_t>(ts.tv_nsec) / 100u +
           116444736000000000ull;
}

std::u16string Wide(const char* text, std::size_t length) {
    return regfile::Utf8ToUtf16(LocalToUtf8(text, length));
}

// The root, and the subkey split at its backslashes (repeated ones count
// once, as Wine takes them); false for a root this layer has not, a path that
// starts with a backslash, a name too long or a path too deep.
bool Resolve(void* root, const char* subkey, Place& out) {
    if (!subkey) return false;
    switch (static_cast<uint32_t>(reinterpret_cast<uintptr_t>(root))) {
    case 0x80000000u: // classes root
        out.file = &kMachine;
        out.path = {u"Software", u"Classes"};
        break;
    case 0x80000001u: // current user
        out.file = &kUser;
        break;
    case 0x80000002u: // local machine
        out.file = &kMachine;
        break;
    default:
        return false;
    }
    out.rootDepth = out.path.size();
    std::vector<std::u16string> parts;
    if (!regfile::SplitPath(Wide(subkey, std::strlen(subkey)), parts) ||
        out.rootDepth + parts.size() > regfile::kMaxDepth)
        return false;
    out.path.insert(out.path.end(), parts.begin(), parts.end());
    return true;
}

// The key parts levels down the path, null when one is missing.
template <class K> K* Walk(K& top, const std::vector<std::u16string>& path, std::size_t parts) {
    K* key = &top;
    for (std::size_t i = 0; key && i < parts; ++i)
        key = key->Find(path[i]);
    return key;
}

// ---- The files ----

struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    struct timespec mtime {
    }, ctime{};
    bool operator==(const Stamp& o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec &&
               ctime.tv_nsec == o.ctime.tv_nsec;
    }
};

Stamp StampOf(const struct stat& st) {
    Stamp s;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    s.ctime = st.st_ctim;
    return s;
}

enum class Load { Missing, Good, Foreign, Unreadable };

// Reads a hive file: Missing (an empty hive) when there is none, Foreign when
// it is not a registry file (then it is never written over).
Load ReadHive(const std::string& path, Hive& hive, Stamp& stamp) {
    hive = Hive{};
    hive.root.modified = Now();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? Load::Missing : Load::Unreadable;
    struct stat st;
    std::string bytes;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        stamp = StampOf(st);
        char chunk[65536];
        for (;;) {
            const ssize_t n = read(fd, chunk, sizeof chunk);
            if (n > 0) {
                bytes.append(chunk, static_cast<std::size_t>(n));
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                ok = false;
                break;
            }
        }
    }
    close(fd);
    if (!ok) return Load::Unreadable;
    return regfile::Parse(bytes, Now(), hive) ? Load::Good : Load::Foreign;
}

bool WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Replaces the file by one holding bytes: a new file in the same folder,
// flushed to the disk, renamed over the old one. A link in the file's place
// is followed: the file it leads to is replaced, the link stays.
bool ReplaceFile(std::string path, const std::string& bytes) {
    struct stat link;
    if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = realpath(path.c_str(), nullptr)) {
            path = real;
            std::free(real);
        }
    }
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    struct stat old;
    const bool hadOld = stat(path.c_str(), &old) == 0;
    std::string temp;
    int fd = -1;
    for (int n = 0; fd < 0 && n < 100; ++n) {
        temp = path + "." + std::to_string(getpid()) + "-" + std::to_string(n) + ".tmp";
        fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;
    bool ok = WriteAll(fd, bytes) && (!hadOld || fchmod(fd, old.st_mode & 07777) == 0) && fsync(fd) == 0;
    ok = close(fd) == 0 && ok;
    if (ok) ok = rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder.
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

// What this process last read of each file. A file changed since gives
// another stamp: a new file replaces it at every write. Only a file last
// written well before it was read is kept, as a write within the clock's
// granularity of that could give a new file the same stamp.
struct Cache {
    std::string path;
    Stamp stamp;
    Hive hive;
    Load load = Load::Missing;
};

struct State {
    std::mutex lock; // the files of this process, between its threads
    Cache caches[2];
};

State& TheState() {
    static State* state = new State; // never destroyed: exports may run during exit
    return *state;
}

Cache& CacheOf(State& state, const HiveFile& file) {
    return state.caches[&file == &kMachine ? 0 : 1];
}

// The hive as the file holds it now (the caller holds the state's lock).
const Hive& Current(const HiveFile& file) {
    Cache& cache = CacheOf(TheState(), file);
    const std::string path = RootDir() + "/" + file.name;
    struct stat st;
    const bool exists = stat(path.c_str(), &st) == 0;
    if (cache.path == path) {
        if (!exists && cache.load == Load::Missing) return cache.hive;
        if (exists && cache.load != Load::Missing && cache.load != Load::Unreadable &&
            StampOf(st) == cache.stamp)
            return cache.hive;
    }
    struct timespec readAt;
    clock_gettime(CLOCK_REALTIME, &readAt);
    cache.load = ReadHive(path, cache.hive, cache.stamp);
    cache.path = path;
    // A file written less than two seconds before this read is read again next time.
    if (cache.load != Load::Missing && cache.stamp.mtime.tv_sec + 2 > readAt.tv_sec) cache.path.clear();
    return cache.hive;
}

enum class Edit { Unchanged, Changed, Refused };

// Changes a hive file under the lock of its lock file: edit works on the
// hive read afresh, and a changed hive is written back. false when the file
// cannot be locked, read, or written, or edit refuses.
template <class F> bool Change(const HiveFile& file, F&& edit) {
    const std::string folder = RootDir();
    const std::string path = folder + "/" + file.name;
    if (!MakeFolders(folder)) return false;
    const int lockFd = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lockFd < 0) return false;
    int rc;
    do {
        rc = flock(lockFd, LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    bool ok = false;
    if (rc == 0) {
        Hive hive;
        Stamp stamp;
        const Load load = ReadHive(path, hive, stamp);
        if (load == Load::Good || load == Load::Missing) {
            const Edit e = edit(hive, Now());
            ok = e == Edit::Unchanged ||
                 (e == Edit::Changed && ReplaceFile(path, regfile::Format(hive, file.base)));
        }
        CacheOf(TheState(), file).path.clear();
    }
    close(lockFd); // also lets the lock go
    return ok;
}

bool KeyExists(const Place& place) {
    return Walk(Current(*place.file).root, place.path, place.path.size()) != nullptr;
}

bool IsText(uint32_t type) {
    return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

std::u16string ValueName(const char* name) {
    return name ? Wide(name, std::strlen(name)) : std::u16string();
}

} // namespace

bool CreateRegKey(void* root, const char* subkey) {
    Place place;
    if (!Resolve(root, subkey, place)) return false;
    std::lock_guard<std::mutex> hold(TheState().lock);
    if (KeyExists(place)) return true;
    return Change(*place.file, [&](Hive& hive, uint64_t now) {
        Key* key = &hive.root;
        bool made = false;
        for (const auto& part : place.path) {
            Key* next = key->Find(part);
            if (!next) {
                key->modified = now; // a key's time tells when its subkeys changed, too
                next = &key->Make(part, now);
                made = true;
            }
            key = next;
        }
        return made ? Edit::Changed : Edit::Unchanged;
    });
}

bool OpenRegKey(void* root, const char* subkey) {
    Place place;
    if (!Resolve(root, subkey, place)) return false;
    std::lock_guard<std::mutex> hold(TheState().lock);
    return KeyExists(place);
}

bool DeleteRegKey(void* root, const char* subkey) {
    Place place;
    if (!Resolve(root, subkey, place) || place.path.size() == place.rootDepth) return false;
    std::lock_guard<std::mutex> hold(TheState().lock);
    if (!KeyExists(place)) return false;
    return Change(*place.file, [&](Hive& hive, uint64_t now) {
        Key* parent = Walk(hive.root, place.path, place.path.size() - 1);
        Key* key = parent ? parent->Find(place.path.back()) : nullptr;
        if (!key || !key->subkeys.empty()) return Edit::Refused;
        parent->Remove(place.path.back());
        parent->modified = now;
        return Edit::Changed;
    });
}

bool QueryRegValue(void* root, const char* subkey, const char* name, uint32_t& type, std::string& data) {
    Place place;
    if (!Resolve(root, subkey, place)) return false;
    const std::u16string valueName = ValueName(name);
    std::lock_guard<std::mutex> hold(TheState().lock);
    const Key* key = Walk(Current(*place.file).root, place.path, place.path.size());
    const regfile::Value* value = key ? key->FindValue(valueName) : nullptr;
    if (!value) return false;
    type = value->type;
    if (IsText(value->type)) {
        // Texts are kept as UTF-16 and given in the local code page.
        const std::string utf8 = regfile::Utf16ToUtf8(regfile::Utf16Text(value->data));
        data = Utf8ToLocal(utf8.data(), utf8.size());
    } else {
        data = value->data;
    }
    return true;
}

bool SetRegValue(void* root, const char* subkey, const char* name, uint32_t type, const void* data,
                 uint32_t size) {
    Place place;
    if (!Resolve(root, subkey, place) || (!data && size)) return false;
    const std::u16string valueName = ValueName(name);
    if (valueName.size() > regfile::kMaxValueName) return false;
    const auto* given = static_cast<const char*>(data);
    // Windows stores a text with the NUL that follows it even when the count
    // leaves it out.
    if (IsText(type) && size && given[size - 1] && !given[size]) ++size;
    std::string bytes(given, size);
    if (IsText(type)) bytes = regfile::Utf16Bytes(Wide(bytes.data(), bytes.size()));
    std::lock_guard<std::mutex> hold(TheState().lock);
    if (!KeyExists(place)) return false;
    return Change(*place.file, [&](Hive& hive, uint64_t now) {
        Key* key = Walk(hive.root, place.path, place.path.size());
        if (!key) return Edit::Refused;
        if (!key->SetValue(valueName, type, std::move(bytes))) return Edit::Unchanged;
        key->modified = now;
        return Edit::Changed;
    });
}

bool DeleteRegValue(void* root, const char* subkey, const char* name) {
    Place place;
    if (!Resolve(root, subkey, place)) return false;
    const std::u16string valueName = ValueName(name);
    std::lock_guard<std::mutex> hold(TheState().lock);
    const Key* existing = Walk(Current(*place.file).root, place.path, place.path.size());
    if (!existing || !existing->FindValue(valueName)) return false;
    return Change(*place.file, [&](Hive& hive, uint64_t now) {
        Key* key = Walk(hive.root, place.path, place.path.size());
        if (!key || !key->RemoveValue(valueName)) return Edit::Refused;
        key->modified = now;
        return Edit::Changed;
    });
}

} // namespace plat
