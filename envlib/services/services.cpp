// Starting, stopping and querying the system's services, and shutting the
// PC down or restarting it.
#include <cstdio>
#include <cstdlib>

#include "core/export.h"
#include "dorlix.h"
#include "platform/services.h"

namespace {
int ServiceResultCode(plat::ServiceResult r) {
    switch (r) {
    case plat::ServiceResult::kDone:
        return 1;
    case plat::ServiceResult::kFailed:
        return -1;
    case plat::ServiceResult::kNoService:
        return 0;
    }
    return 0;
}

// With DORLIX_POWER_DRYRUN set (to anything), the machine stays on: one line
// on standard error says what would have happened. Every test runs with it.
int PowerOff(const char* exportName, plat::PowerAction action) {
    if (std::getenv("DORLIX_POWER_DRYRUN")) {
        std::fprintf(stderr, "%s: DORLIX_POWER_DRYRUN is set; would %s\n", exportName,
                     plat::DescribePowerOff(action).c_str());
        std::fflush(stderr);
        return 1;
    }
    plat::PowerOff(action);
    return 1;
}
} // namespace

extern "C" {

DORLIX_API int DORLIX_CALL Open_Services(const char* name) {
    return dorlix::Guarded(0, [&] { return name ? ServiceResultCode(plat::ServiceStart(name)) : 0; });
}

DORLIX_API int DORLIX_CALL Stop_Services(const char* name) {
    return dorlix::Guarded(0, [&] { return name ? ServiceResultCode(plat::ServiceStop(name)) : 0; });
}

DORLIX_API int DORLIX_CALL GetServicesState(const char* name) {
    return dorlix::Guarded(0, [&] { return name ? plat::ServiceState(name) : 0; });
}

DORLIX_API int DORLIX_CALL CloseComputer(void) {
    return dorlix::Guarded(1, [] { return PowerOff("CloseComputer", plat::PowerAction::kShutDown); });
}

DORLIX_API int DORLIX_CALL ResetComputer(void) {
    return dorlix::Guarded(1, [] { return PowerOff("ResetComputer", plat::PowerAction::kRestart); });
}

} // extern "C"
