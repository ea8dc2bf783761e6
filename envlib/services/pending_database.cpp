// PENDING: replaced by the database exports.
#include "dorlix.h"
extern "C" {
// Each of these exports ignores its arguments and returns 0; nothing is backed up or restored.
DORLIX_API int DORLIX_CALL BackupDB(const char*) { return 0; }
DORLIX_API int DORLIX_CALL RestoreDB(const char*) { return 0; }
// The ODBC arguments are likewise unread.
DORLIX_API int DORLIX_CALL CreateODBC(const char*, const char*, const char*, const char*, const char*, const char*, int) { return 0; }
}
