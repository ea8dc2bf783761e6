// The ODBC installer on POSIX: unixODBC's odbcinst. Its SQLConfigDataSource
// hands each request to ConfigDSN of the driver's setup library, which none
// of Debian's drivers (FreeTDS, MDB Tools, SQLite) has. For a registered
// driver without one, the installer's own calls do what Windows' drivers
// do: SQLWriteDSNToIni and one SQLWritePrivateProfileString per attribute in
// odbc.ini, or SQLRemoveDSNFromIni.
#include "platform/odbc.h"

#include <dlfcn.h>
#include <odbcinst.h>
#include <strings.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace plat {

namespace {
// The installer's configuration mode (system or user data sources) is one
// setting of the whole process.
std::mutex& InstallerLock() {
    static std::mutex lock;
    return lock;
}

// Registered in odbcinst.ini; names compare without regard to case, as
// Windows' registry keys do.
bool DriverRegistered(const char* driver) {
    std::vector<char> list(64 * 1024);
    WORD used = 0;
    if (!SQLGetInstalledDrivers(list.data(), static_cast<WORD>(list.size() - 1), &used)) return false;
    list[used] = '\0';
    for (const char* p = list.data(); *p; p += strlen(p) + 1) {
        if (strcasecmp(p, driver) == 0) return true;
    }
    return false;
}

// Whether the driver names a setup library with ConfigDSN, the routine
// SQLConfigDataSource hands the request to.
bool HasSetupRoutine(const char* driver) {
    for (const char* key : {"Setup64", "Setup"}) {
        char library[4096] = "";
        SQLGetPrivateProfileString(driver, key, "", library, sizeof library, "odbcinst.ini");
        if (!library[0]) continue;
        void* handle = dlopen(library, RTLD_LAZY | RTLD_LOCAL);
        if (!handle) continue;
        const bool has = dlsym(handle, "ConfigDSN") != nullptr;
        dlclose(handle);
        if (has) return true;
    }
    return false;
}

struct Pair {
    std::string key, value;
};
std::vector<Pair> Pairs(const std::string& attributes) {
    std::vector<Pair> pairs;
    for (size_t at = 0; at < attributes.size() && attributes[at];) {
        const std::string item = attributes.c_str() + at;
        at += item.size() + 1;
        const size_t eq = item.find('=');
        if (eq != std::string::npos) pairs.push_back({item.substr(0, eq), item.substr(eq + 1)});
    }
    return pairs;
}

std::string DataSourceName(const std::vector<Pair>& pairs) {
    for (const Pair& p : pairs) {
        if (strcasecmp(p.key.c_str(), "DSN") == 0) return p.value;
    }
    return std::string();
}

bool WriteDataSource(const char* driver, const std::vector<Pair>& pairs) {
    const std::string name = DataSourceName(pairs);
    if (name.empty() || !SQLWriteDSNToIni(name.c_str(), driver)) return false;
    for (const Pair& p : pairs) {
        if (strcasecmp(p.key.c_str(), "DSN") == 0) continue;
        if (!SQLWritePrivateProfileString(name.c_str(), p.key.c_str(), p.value.c_str(), "odbc.ini")) {
            SQLRemoveDSNFromIni(name.c_str()); // no half-written data source
            return false;
        }
    }
    return true;
}
} // namespace

bool ConfigDataSource(DataSourceRequest request, const char* driver, const std::string& attributes) {
    if (!driver) return false;
    std::lock_guard<std::mutex> lock(InstallerLock());
    if (!DriverRegistered(driver)) return false;
    WORD code = ODBC_ADD_SYS_DSN;
    if (request == DataSourceRequest::kRemoveSystem) code = ODBC_REMOVE_SYS_DSN;
    if (request == DataSourceRequest::kRemoveUser) code = ODBC_REMOVE_DSN;
    bool done = SQLConfigDataSource(nullptr, code, driver, attributes.c_str());
    // A driver's own setup that said no has the last word.
    if (!done && !HasSetupRoutine(driver)) {
        const std::vector<Pair> pairs = Pairs(attributes);
        SQLSetConfigMode(request == DataSourceRequest::kRemoveUser ? ODBC_USER_DSN : ODBC_SYSTEM_DSN);
        if (request == DataSourceRequest::kAddSystem) {
            done = WriteDataSource(driver, pairs);
        } else {
            const std::string name = DataSourceName(pairs);
            done = !name.empty() && SQLRemoveDSNFromIni(name.c_str());
        }
    }
    SQLSetConfigMode(ODBC_BOTH_DSN);
    return done;
}

} // namespace plat
