// The ODBC installer: data sources added and removed through
// SQLConfigDataSource (odbccp32 on Windows, unixODBC's odbcinst on POSIX).
#pragma once
#include <string>

namespace plat {

enum class DataSourceRequest { kAddSystem, kRemoveSystem, kRemoveUser };
// One installer request for a data source of the driver. attributes holds
// "key=value" pairs, each ended by a NUL, the list by one more NUL. false
// when the installer refuses (an unknown driver, a driver's setup that says
// no). On POSIX a registered driver whose setup library has no ConfigDSN
// (none of Debian's drivers has one) is served by the installer's own
// odbc.ini writes instead (docs/dorlix-database.md).
bool ConfigDataSource(DataSourceRequest request, const char* driver, const std::string& attributes);

} // namespace plat
