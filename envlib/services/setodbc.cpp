// SetODBC: the last user of a data source, and the SQL Server client's
// alias that reaches the local server over TCP/IP, in the local machine's
// registry.
#include <string>

#include "core/export.h"
#include "dorlix.h"
#include "services/registry.h"

extern "C" DORLIX_API int DORLIX_CALL SetODBC(const char* name, const char* user) {
    return dorlix::Guarded(-3, [&] {
        // An empty name would put the user on the list of data sources itself.
        if (!name || !*name) return -1;
        if (!user) return -2;
        void* const machine = DORLIX_HKEY_LOCAL_MACHINE;
        if (!dorlix::WriteRegText(machine, std::string("Software\\ODBC\\ODBC.INI\\") + name, "LastUser",
                                  user))
            return -3;
        if (!dorlix::WriteRegText(machine, "SOFTWARE\\Microsoft\\MSSQLServer\\Client\\ConnectTo", ".",
                                  "DBMSSOCN,.,1433"))
            return -4;
        return 1;
    });
}
