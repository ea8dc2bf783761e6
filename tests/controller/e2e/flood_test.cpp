// A short flood of hostile traffic against a Corlan process on the simulated
// rack (scripts/soak.sh runs the long one): the process lives through it and a
// command sent afterwards still runs.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "corlanchild.h"
#include "corlanrun.h"
#include "flood.h"
#include "loopback.h"

namespace {

using vz5test::CorlanChild;
using vz5test::CorlanRun;

// One card of every model, and the I/O card that only the probe command names.
const char* Rack = "[board]\nkind = 0xA3\ntasks = 2\n[slots]\n1 = 0x81\n2 = 0x83\n3 = 0x82\n4 = 0x84\n"
                   "5 = 0x85\n6 = 0x70\n7 = 0x83\n";
constexpr int IosOutL = 5;

// Reads the console as a terminal would, for as long as run holds, keeping
// only its last lines: the flood makes megabytes of it.
class Console {
  public:
    explicit Console(int fd)
        : thread_([this, fd] {
              char buf[65536];
              while (run_) {
                  pollfd p{fd, POLLIN, 0};
                  if (poll(&p, 1, 20) <= 0) continue;
                  ssize_t n = read(fd, buf, sizeof buf);
                  if (n <= 0) continue;
                  std::lock_guard<std::mutex> hold(mu_);
                  tail_.append(buf, static_cast<size_t>(n));
                  if (tail_.size() > 8192) tail_.erase(0, tail_.size() - 4096);
              }
          }) {}
    ~Console() {
        run_ = false;
        thread_.join();
    }
    std::string Tail() {
        std::lock_guard<std::mutex> hold(mu_);
        return tail_;
    }

  private:
    std::atomic<bool> run_{true};
    std::mutex mu_;
    std::string tail_;
    std::thread thread_;
};

TEST(FloodTest, ControllerLivesThroughHostileTrafficAndStillTakesCommands) {
    CorlanRun run(Rack,
                  {{"plc1/RESET.PLC", "EXIT\n"}, {"plc2/RESET.PLC", "#LE:1\nOUTI:0,1,1\nDLY:50\nGO:1\n"}});
    CorlanChild corlan(run.Env());
    ASSERT_TRUE(corlan.WaitFor("UDP Port=")) << corlan.Out;
    ASSERT_TRUE(corlan.WaitFor("RESET.PLC End!")) << corlan.Out;

    Console console(corlan.Fd);
    vz5test::HostPeer host;
    flood::Mix mix(16);
    const auto start = std::chrono::steady_clock::now();
    int sent = 0;
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(3)) {
        for (const std::string& d : mix.Next()) {
            host.Send(run.Port, d);
            ++sent;
        }
        if (sent % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(corlan.Running()) << console.Tail();
    EXPECT_EQ(run.Reg(flood::kProbeSlot, IosOutL), 0);

    host.Send(run.Port, flood::Mix::Frame("CMD=CTL_OUT;SlotID=7;ChIdx=3;CTL_OUT=1;"));
    EXPECT_TRUE(CorlanRun::Until([&] { return run.Reg(flood::kProbeSlot, IosOutL) == 0x08; }))
        << "the command after " << sent << " datagrams did not run\n"
        << console.Tail();
    EXPECT_TRUE(corlan.Running());
}

} // namespace
