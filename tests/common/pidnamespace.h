// Runs part of a test as process 1 of a private process-id namespace with its
// own /proc. Programs that end other processes by name (the controller's
// single-instance rule, the monitor's shutdown request) then see only what the
// test started there, and a technician's programs on the same machine live on.
// Without privilege a user namespace comes first, mapping the caller's ids so
// that the test's files keep their owner.
#pragma once
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <new>
#include <string>

namespace vz5test {

// The exit status RunInPidNamespace gives when the system refuses a namespace.
constexpr int kNoPidNamespace = 90;

namespace pidns_detail {

inline bool WriteProcFile(const char* path, const std::string& text) {
    int fd = open(path, O_WRONLY);
    if (fd < 0) return false;
    bool ok = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return ok;
}

inline bool EnterNamespaces() {
    if (unshare(CLONE_NEWPID | CLONE_NEWNS) == 0) return true;
    uid_t uid = getuid();
    gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNS) != 0) return false;
    WriteProcFile("/proc/self/setgroups", "deny");
    return WriteProcFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           WriteProcFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

} // namespace pidns_detail

// Runs scenario in the namespace and returns its result (0..89 by convention),
// kNoPidNamespace when no namespace can be made, 91 or 92 when it died. Every
// process left in the namespace ends with its process 1. The scenario runs in
// a child process: it reports through memory from SharedRecord, never through
// the test framework's assertions.
inline int RunInPidNamespace(const std::function<int()>& scenario) {
    pid_t outer = fork();
    if (outer < 0) return kNoPidNamespace;
    if (outer == 0) {
        if (!pidns_detail::EnterNamespaces()) _exit(kNoPidNamespace);
        // Private first, so that the new /proc stays inside this namespace.
        if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(kNoPidNamespace);
        pid_t init = fork();
        if (init < 0) _exit(kNoPidNamespace);
        if (init == 0) {
            if (mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                _exit(kNoPidNamespace);
            _exit(scenario());
        }
        int status = 0;
        waitpid(init, &status, 0);
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 91);
    }
    int status = 0;
    waitpid(outer, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 92;
}

// A zeroed T in memory the namespace's processes share with the test; T must
// be trivially copyable. Released by ReleaseShared.
template <class T> T* SharedRecord() {
    void* p = mmap(nullptr, sizeof(T), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    memset(p, 0, sizeof(T));
    return static_cast<T*>(p);
}
template <class T> void ReleaseShared(T* p) {
    if (p) munmap(p, sizeof(T));
}

} // namespace vz5test
