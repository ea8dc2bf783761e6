// The host's datagrams: a run of datagrams fed into the receive stream as the
// network task feeds them, the commands they queue executed by the command
// step on a simulated rack with a card of every model, and the stream and
// queue also driven directly (frames taken into buffers of any size, frame
// texts queued as they arrive).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bytebuffer.h"
#include "fuzzhost.h"
#include "hardware.h"
#include "nettask.h"
#include "protocol.h"
#include "public.h"

namespace {

// One card of every model, as in the example rack of all cards.
const char* kRack = "[board]\nkind = 0xA3\ntasks = 1\n[slots]\n"
                    "1 = 0x81\n2 = 0x83\n3 = 0x82\n4 = 0x84\n5 = 0x85\n6 = 0x70\n";

void DrainQueue() {
    std::vector<char> body(NETTASKSTR);
    while (NetTask.GetTask(body.data()) != 0) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vz5fuzz::QuietStdout();
    const std::string rack = vz5fuzz::ScratchPath("rack.ini");
    vz5fuzz::WriteFile(rack, kRack, strlen(kRack));
    setenv("CORLAN_BUS", ("sim:" + rack).c_str(), 1);
    unsetenv("CORLAN_SIM_PORT");
    // Calibration tables and position files land in the scratch folder.
    if (chdir(vz5fuzz::Scratch().c_str()) != 0) abort();
    if (!Hardware.OpenHard()) abort();
    Hardware.ScanCard(&GlobeCardInfo);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    // Every input starts from an empty stream and queue.
    m_RecvBuffer.clear();
    DrainQueue();

    // Datagrams until the input runs out; a command step after some of them.
    std::vector<std::string> grams;
    while (in.remaining_bytes() > 0 && grams.size() < 64) {
        const size_t len = in.ConsumeIntegralInRange<size_t>(0, 4096);
        const bool step = in.ConsumeBool();
        grams.push_back(in.ConsumeBytesAsString(len));
        const std::string& g = grams.back();
        NetFeed(g.data(), static_cast<int>(g.size()));
        if (step) {
            std::vector<char> body(NETTASKSTR);
            NetCmdStep(body.data());
        }
    }
    while (NetCmdStep(nullptr) != 0) {
    }

    // The same datagrams on a stream of its own, frames taken into a small
    // buffer of exactly the offered size, and every frame text queued.
    ByteBuffer stream;
    const size_t room = 1 + (grams.empty() ? 0 : grams[0].size() % 64);
    std::unique_ptr<char[]> frame(new char[room]);
    for (const std::string& g : grams) {
        stream.append(g.data(), g.size());
        while (stream.Take(frame.get(), room) > 0) {
        }
        // A datagram may also be taken as a frame text whole.
        NetTask.AddTask(g.c_str());
    }
    stream.backpos(stream.rpos() / 2);
    while (stream.Take(frame.get(), room) > 0) {
    }
    char word[64];
    for (const std::string& g : grams)
        FindKey(g.c_str(), "CMD", word, sizeof word);
    while (NetCmdStep(nullptr) != 0) {
    }
    return 0;
}
