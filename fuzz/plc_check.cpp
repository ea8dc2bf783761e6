// corlan-check over a run directory made of the input: the reset program, the
// flow, a function file, CalibTab.ini and userinfo.txt of task 1, the rest as a
// second function file; with or without a rack, and every report form written.
#include <fuzzer/FuzzedDataProvider.h>

#include <sstream>
#include <string>

#include "checker.h"
#include "fuzzhost.h"
#include "report.h"

namespace {

const char* const FILES[] = {"plc1/RESET.PLC", "plc1/FLOW.PLC", "plc1/A.F", "CalibTab.ini", "userinfo.txt"};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vz5fuzz::QuietStdout();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const uint8_t flags = in.ConsumeIntegral<uint8_t>();
    // The same run directory each time: every file of it is written anew.
    const std::string run = vz5fuzz::ScratchPath("run");
    for (const char* name : FILES) {
        std::string text = in.ConsumeRandomLengthString(4096);
        vz5fuzz::WriteFile(run + "/" + name, text.data(), text.size());
    }
    std::string rest = in.ConsumeRemainingBytesAsString();
    vz5fuzz::WriteFile(run + "/plc1/B.F", rest.data(), rest.size());

    corlancheck::Options o;
    o.Paths = {run};
    if (flags & 1) o.Slots = "1=0x81,2=0x83,3=0x82,4=0x84,5=0x85,6=0x70";
    if (flags & 2) o.Tasks = 2;
    corlancheck::Result r;
    std::string error;
    vz5fuzz::Expect(corlancheck::Check(o, r, error), "the checker runs on any run directory: " + error);
    std::ostringstream out;
    corlancheck::WriteGcc(out, r);
    corlancheck::WriteJson(out, r);
    corlancheck::WriteSarif(out, r, 0);
    return 0;
}
