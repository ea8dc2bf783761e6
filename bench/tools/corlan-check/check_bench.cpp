// corlan-check over a generated run directory of 8 tasks x 50 files x 200
// lines: lines checked per second, and the time for the whole directory.
#include "benchroot.h"
#include "checker.h"
#include "report.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr int TASKS = 8;
constexpr int FILES = 50; // RESET.PLC, FLOW.PLC and 48 function files
constexpr int LINES = 200;

// Deterministic, so that every run checks the same programs.
class Lcg {
  public:
    unsigned Next(unsigned Below) {
        State = State * 1103515245u + 12345u;
        return (State >> 16) % Below;
    }

  private:
    unsigned State = 2017;
};

// One line of a program body: the instructions a station uses, with comments.
std::string BodyLine(Lcg& R) {
    char buf[160];
    unsigned c = R.Next(16), n = 1 + R.Next(500), m = R.Next(8);
    switch (R.Next(12)) {
    case 0:
        snprintf(buf, sizeof buf, "OUT:2,%u,1 ; lamp %u on", c, c);
        break;
    case 1:
        snprintf(buf, sizeof buf, "LD:2,%u,%u", c, R.Next(2));
        break;
    case 2:
        snprintf(buf, sizeof buf, "DLY:%u", n);
        break;
    case 3:
        snprintf(buf, sizeof buf, "OUTI:0,%u,1", c);
        break;
    case 4:
        snprintf(buf, sizeof buf, "LDI:0,%u,1", c);
        break;
    case 5:
        snprintf(buf, sizeof buf, "MOT:1,%u,%u&100&%u ; stepper %u", m, n, R.Next(2), m);
        break;
    case 6:
        snprintf(buf, sizeof buf, "LMOT:1,%u", m);
        break;
    case 7:
        snprintf(buf, sizeof buf, "IF:2,%u,1&F%u.F&NUL", c, 1 + R.Next(FILES - 2));
        break;
    case 8:
        snprintf(buf, sizeof buf, "; step %u: wait for the measuring device", n);
        break;
    case 9:
        snprintf(buf, sizeof buf, "ROW:1,%u,%u", m, n);
        break;
    case 10:
        snprintf(buf, sizeof buf, "OUT:13,0,1@BOX@%u", c);
        break;
    default:
        snprintf(buf, sizeof buf, "G_ST:10");
    }
    return buf;
}

void WriteProgram(const std::filesystem::path& File, const std::string& Head, const std::string& Tail,
                  Lcg& R) {
    std::ofstream out(File);
    out << Head << "#LE:1\n";
    int lines = 2;
    while (lines < LINES - 2) {
        out << BodyLine(R) << "\n";
        ++lines;
    }
    out << Tail;
}

const std::filesystem::path& RunDirectory() {
    static const std::filesystem::path dir = [] {
        std::filesystem::path root = vz5bench::PrivateRoot("corlan-check-bench") / "run";
        Lcg r;
        for (int t = 1; t <= TASKS; ++t) {
            std::filesystem::path task = root / ("plc" + std::to_string(t));
            std::filesystem::create_directories(task);
            WriteProgram(task / "RESET.PLC", "; reset\nG_ADD_VD:13,0,BOX@127.0.0.1@2027\n", "G_AR:1\nEXIT\n",
                         r);
            WriteProgram(task / "FLOW.PLC", "; flow\nFL:F1.F\n", "GO:1\nEND\n", r);
            for (int f = 1; f <= FILES - 2; ++f)
                WriteProgram(task / ("F" + std::to_string(f) + ".F"), "; function\n", "DLY:10\nEND\n", r);
        }
        std::ofstream(root / "userinfo.txt") << "[LOCAL_MACHINE]\nIPAddress = \"192.168.201.50\"\n";
        return root;
    }();
    return dir;
}

corlancheck::Options Opts() {
    corlancheck::Options o;
    o.Paths = {RunDirectory().string()};
    o.Slots = "1=0x81,2=0x83";
    o.Tasks = TASKS;
    return o;
}

// Checks the run directory once per iteration; with sarif, writes the SARIF
// report of each result as well.
void CheckEachIteration(benchmark::State& state, bool sarif) {
    corlancheck::Options o = Opts();
    long lines = 0;
    for (auto _ : state) {
        corlancheck::Result r;
        std::string error;
        if (!corlancheck::Check(o, r, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        lines = r.Lines;
        if (sarif) {
            std::ostringstream out;
            corlancheck::WriteSarif(out, r, 0);
            benchmark::DoNotOptimize(out.str().size());
        } else {
            benchmark::DoNotOptimize(r.Findings.All().data());
        }
    }
    state.SetItemsProcessed(state.iterations() * lines);
    state.counters["lines"] = static_cast<double>(lines);
}

// The checks alone: the whole directory read, parsed and checked.
void BM_CheckRunDirectory(benchmark::State& state) {
    CheckEachIteration(state, false);
}
BENCHMARK(BM_CheckRunDirectory)->Unit(benchmark::kMillisecond);

// The same with the SARIF report written, as CI runs it.
void BM_CheckAndReportSarif(benchmark::State& state) {
    CheckEachIteration(state, true);
}
BENCHMARK(BM_CheckAndReportSarif)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
