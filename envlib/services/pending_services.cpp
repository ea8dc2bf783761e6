// PENDING: replaced by the service and power exports.
#include "dorlix.h"
extern "C" {
DORLIX_API int DORLIX_CALL Open_Services(const char*) { return 0; }
DORLIX_API int DORLIX_CALL Stop_Services(const char*) { return 0; }
DORLIX_API int DORLIX_CALL GetServicesState(const char*) { return 0; }
DORLIX_API int DORLIX_CALL CloseComputer(void) { return 0; }
DORLIX_API int DORLIX_CALL ResetComputer(void) { return 0; }
}
