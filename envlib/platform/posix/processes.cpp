// The machine's processes on POSIX, from /proc.
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>

#include "platform/cmdline.h"
#include "platform/platform.h"
#include "platform/posix/posixutil.h"

extern char** environ;

namespace plat {

namespace {
// The executable's path from a /proc/<id> folder; empty when hidden.
std::string ExecutablePath(const std::string& dir) {
    char target[4096];
    const ssize_t n = readlink((dir + "/exe").c_str(), target, sizeof target - 1);
    if (n <= 0) return std::string();
    std::string path(target, static_cast<size_t>(n));
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    return path;
}

// The executable's file name, as Windows lists a process; a process whose
// executable the caller may not see gives its command name instead.
std::string ImageName(const std::string& dir) {
    const std::string path = ExecutablePath(dir);
    if (!path.empty()) return path.substr(path.rfind('/') + 1);
    return ReadFirstLine(dir + "/comm");
}

bool IsStationPath(const std::string& name) {
    return name.find('\\') != std::string::npos ||
           (name.size() >= 2 && std::isalpha(static_cast<unsigned char>(name[0])) && name[1] == ':');
}
} // namespace

std::vector<ProcessEntry> ListProcesses() {
    std::vector<ProcessEntry> list;
    DIR* proc = opendir("/proc");
    if (!proc) return list;
    while (const dirent* e = readdir(proc)) {
        const char* p = e->d_name;
        if (!std::isdigit(static_cast<unsigned char>(*p))) continue;
        uint32_t id = 0;
        for (; std::isdigit(static_cast<unsigned char>(*p)); ++p)
            id = id * 10 + static_cast<uint32_t>(*p - '0');
        if (*p) continue;
        std::string name = ImageName(std::string("/proc/") + e->d_name);
        if (!name.empty()) list.push_back({id, name});
    }
    closedir(proc);
    return list;
}

uint32_t CurrentProcessId() {
    return static_cast<uint32_t>(getpid());
}

std::string ProcessImagePath(uint32_t id) {
    return ExecutablePath("/proc/" + std::to_string(id));
}

namespace {
// Waits for a child: its wait status, or -1 when it cannot be seen (a host
// that ignores SIGCHLD has its children reaped for it).
int WaitFor(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return status;
}

void ReadAll(int fd, std::string& out) {
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n > 0)
            out.append(buf, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            break;
    }
}
} // namespace

int RunArgv(const std::vector<std::string>& args, std::string* out) {
    if (args.empty() || args[0].empty()) return -1;
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFd[2] = {-1, -1};
    if (out && pipe2(pipeFd, O_CLOEXEC) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (out) {
        posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = 0;
    const bool started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    if (out) {
        close(pipeFd[1]);
        if (started) ReadAll(pipeFd[0], *out);
        close(pipeFd[0]);
    }
    if (!started) return -1;
    const int status = WaitFor(pid);
    if (status >= 0 && WIFEXITED(status)) return WEXITSTATUS(status);
    if (status >= 0 && WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return 128; // ran, but how it ended is unknown
}

bool RunAndWait(const std::string& commandLine, int) {
    std::vector<std::string> args = SplitCommandLine(commandLine);
    if (args.empty() || args[0].empty()) return false;
    if (IsStationPath(args[0])) args[0] = MapPath(args[0].c_str());
    return RunArgv(args, nullptr) != -1;
}

// A POSIX process cannot be given an exit code from outside: it ends by SIGKILL.
bool EndProcess(uint32_t id, uint32_t) {
    return id != 0 && kill(static_cast<pid_t>(id), SIGKILL) == 0;
}

void EnableDebugPrivilege() {}

bool EmptyWorkingSet(uint32_t) {
    return false;
}

} // namespace plat
