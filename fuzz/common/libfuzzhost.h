// The station library attached on a station in the target's scratch folder.
#pragma once
#include <cstdlib>

#include "core/lifecycle.h"
#include "fuzzhost.h"

namespace vz5fuzz {

inline void AttachLibrary() {
    QuietStdout();
    StationEnvironment();
    if (!dorlix::Attach()) abort();
}

} // namespace vz5fuzz

// libFuzzer's start of a target that needs nothing but the attached library.
#define VZ5_FUZZ_ATTACHED_LIBRARY                                                                            \
    extern "C" int LLVMFuzzerInitialize(int*, char***) {                                                     \
        vz5fuzz::AttachLibrary();                                                                            \
        return 0;                                                                                            \
    }
