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
