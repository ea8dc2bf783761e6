// A stand-in driver setup library for the ODBC tests: the installer hands
// it each data-source request (ConfigDSN). It appends one line per request
// to the file VZ5_ODBC_SETUP_LOG:
//   <add|remove> <system|user> <driver>|<key=value>|...
// and says no to a request whose DSN is VZ5_ODBC_SETUP_REFUSE.
#ifdef _WIN32
#include <windows.h>
#define SETUP_EXPORT extern "C" __declspec(dllexport)
#else
#define SETUP_EXPORT extern "C" __attribute__((visibility("default")))
#endif
#include <odbcinst.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

SETUP_EXPORT BOOL INSTAPI ConfigDSN(HWND, WORD request, LPCSTR driver, LPCSTR attributes) {
    UWORD mode = ODBC_BOTH_DSN;
    SQLGetConfigMode(&mode);
    std::string line;
    switch (request) {
    case ODBC_ADD_DSN:
        line = "add ";
        break;
    case ODBC_REMOVE_DSN:
        line = "remove ";
        break;
    case ODBC_ADD_SYS_DSN:
        line = "add-sys-request ";
        break;
    case ODBC_REMOVE_SYS_DSN:
        line = "remove-sys-request ";
        break;
    default:
        line = "request" + std::to_string(request) + " ";
    }
    line += mode == ODBC_SYSTEM_DSN ? "system " : mode == ODBC_USER_DSN ? "user " : "both ";
    line += driver ? driver : "(null)";
    std::string dsn;
    for (const char* p = attributes; p && *p; p += std::strlen(p) + 1) {
        line += "|";
        line += p;
        if (std::strncmp(p, "DSN=", 4) == 0) dsn = p + 4;
    }
    if (const char* log = std::getenv("VZ5_ODBC_SETUP_LOG"))
        std::ofstream(log, std::ios::app) << line << "\n";
    const char* refuse = std::getenv("VZ5_ODBC_SETUP_REFUSE");
    return !(refuse && dsn == refuse);
}
