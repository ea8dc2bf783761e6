// PENDING: replaced by the registry exports.
#include "dorlix.h"
extern "C" {
// Every export here returns 0 without using the root handle or any of the texts.
DORLIX_API int DORLIX_CALL CreateNewKey(void*, const char*) { return 0; }
DORLIX_API int DORLIX_CALL DeleteKey(void*, const char*) { return 0; }
DORLIX_API int DORLIX_CALL DeleteValue(void*, const char*, const char*) { return 0; }
// The caller's int is left as it was, so it holds no answer after the call.
DORLIX_API int DORLIX_CALL GetQueryValueL(void*, const char*, const char*, int*) { return 0; }
// The caller's text buffer is likewise never written.
DORLIX_API int DORLIX_CALL GetQueryValueS(void*, const char*, const char*, char*) { return 0; }
DORLIX_API int DORLIX_CALL SetValueKeyLong(void*, const char*, const char*, int) { return 0; }
DORLIX_API int DORLIX_CALL SetValueKeyString(void*, const char*, const char*, const char*) { return 0; }
DORLIX_API int DORLIX_CALL CreateShutKey(const char*, const char*, int) { return 0; }
// Returns 0 like the rest; nothing is set.
DORLIX_API int DORLIX_CALL SetODBC(const char*, const char*) { return 0; }
}
