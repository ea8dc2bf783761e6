// Host commands into a real Corlan process on the simulated rack: with the
// given numbers of PLC tasks running their programs (the default pause of
// 10 ms after each instruction), sends CTL_OUT commands one at a time and
// checks that each reaches the I/O card's output register. Every send time
// (CLOCK_MONOTONIC) goes to a log, one line a command, so that a trace taken
// meanwhile (latency.sh: kernel-stamped events in the controller's threads)
// can say where each command's time went.
//
// The program does not poll the rack while a command is on its way, so that
// measuring adds no work to the machine: it waits WAIT_MS, checks the
// register once (and only when it is late, every millisecond until it
// changes), then pauses a random 0 to 10 ms so that the commands fall at
// every point of the tasks' passes.
//
//   bench_controller_host [--tasks 1,8] [--samples 2000] [--rt PRIO] [--log FILE]
//
// --rt runs Corlan with the real-time policy SCHED_FIFO at that priority.
// Log lines: "<tasks> <index> <send ns> <level> <late 0|1> <applied 0|1>".
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "corlanrun.h"
#include "loopback.h"

extern char** environ;

namespace {

constexpr int WAIT_MS = 25;

struct Options {
    std::vector<int> tasks{1, 8};
    int samples = 2000;
    int rtPriority = 0;
    std::string log;
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--tasks") {
            o.tasks.clear();
            std::istringstream list(value);
            for (std::string t; std::getline(list, t, ',');)
                o.tasks.push_back(std::atoi(t.c_str()));
        } else if (key == "--samples") {
            o.samples = std::atoi(value.c_str());
        } else if (key == "--rt") {
            o.rtPriority = std::atoi(value.c_str());
        } else if (key == "--log") {
            o.log = value;
        }
    }
    return o;
}

// Each task loops over internal bits, busy without touching the card that
// the host commands.
std::map<std::string, std::string> Programs(int tasks) {
    std::map<std::string, std::string> files;
    for (int t = 1; t <= tasks; ++t) {
        const std::string bit = std::to_string(t);
        files["plc" + bit + "/RESET.PLC"] =
            "#LE:1\nOUTI:0," + bit + ",1\nLDI:0," + bit + ",1\nOUTI:0," + bit + ",0\nGO:1\n";
    }
    return files;
}

long long MonotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// Corlan with its console in a file: a pipe that is not read fast enough
// would stall every task that prints.
pid_t StartCorlan(const vz5test::CorlanRun& run, const std::string& console, int rtPriority) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("CORLAN_", 0) != 0) env.push_back(v);
    }
    for (const auto& [k, v] : run.Env())
        env.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& v : env)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string prog = VZ5_BINARY_DIR "/bin/Corlan";
    char* argv[] = {prog.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (rtPriority > 0) {
        // Threads made later inherit the policy of the main thread.
        sched_param prio{};
        prio.sched_priority = rtPriority;
        posix_spawnattr_setschedpolicy(&attr, SCHED_FIFO);
        posix_spawnattr_setschedparam(&attr, &prio);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSCHEDULER);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, prog.c_str(), &actions, &attr, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    return pid;
}

bool ConsoleShows(const std::string& console, const std::string& text, int ms) {
    for (int waited = 0; waited < ms; waited += 50) {
        std::ifstream in(console);
        const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (all.find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

struct Tally {
    int sent = 0, applied = 0, late = 0;
};

Tally RunTasks(int tasks, const Options& o, std::FILE* log) {
    Tally tally;
    const std::string rack =
        "[board]\nkind = 0xA3\ntasks = " + std::to_string(tasks) + "\n[slots]\n2 = 0x83\n";
    vz5test::CorlanRun run(rack, Programs(tasks));
    const std::string console = run.Dir + "/console.txt";
    const pid_t pid = StartCorlan(run, console, o.rtPriority);
    if (pid < 0 || !ConsoleShows(console, "Task_PLC" + std::to_string(tasks) + " Running", 10000)) {
        fprintf(stderr, "Corlan did not start its %d tasks\n", tasks);
        if (pid > 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
        return tally;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    std::mt19937 rng(7 + tasks);
    std::uniform_int_distribution<int> gapUs(0, 10000);
    int level = 0;
    for (int i = 0; i < o.samples; ++i) {
        level ^= 1;
        const std::string frame =
            "{X:CMD=CTL_OUT;SlotID=2;ChIdx=5;CTL_OUT=" + std::to_string(level) + ";:0}#";
        const int want = level ? 0x20 : 0;
        const long long sent = MonotonicNs();
        vz5test::SendToLoopback(sock, run.Port, frame);
        ++tally.sent;
        std::this_thread::sleep_for(std::chrono::milliseconds(WAIT_MS));
        bool applied = (run.Reg(2, 5) & 0x20) == want, late = !applied;
        for (int waited = 0; !applied && waited < 2000; ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            applied = (run.Reg(2, 5) & 0x20) == want;
        }
        tally.applied += applied;
        tally.late += late;
        if (log) fprintf(log, "%d %d %lld %d %d %d\n", tasks, i, sent, level, late ? 1 : 0, applied ? 1 : 0);
        std::this_thread::sleep_for(std::chrono::microseconds(gapUs(rng)));
    }
    close(sock);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    return tally;
}

} // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    std::FILE* log = o.log.empty() ? nullptr : std::fopen(o.log.c_str(), "w");
    if (!o.log.empty() && !log) {
        fprintf(stderr, "cannot write %s\n", o.log.c_str());
        return 2;
    }
    int failed = 0;
    for (int tasks : o.tasks) {
        const Tally t = RunTasks(tasks, o, log);
        printf("%d task(s)%s: %d commands sent, %d reached the register, %d of them after more than %d ms\n",
               tasks, o.rtPriority > 0 ? " (SCHED_FIFO)" : "", t.sent, t.applied, t.late, WAIT_MS);
        fflush(stdout);
        failed += t.sent == 0 || t.applied != t.sent;
    }
    if (log) std::fclose(log);
    return failed ? 1 : 0;
}
