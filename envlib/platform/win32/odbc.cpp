// The ODBC installer on Windows: odbccp32's SQLConfigDataSource, which hands
// each request to the driver's own setup routine.
#include "platform/win32/winapi.h"

#include <odbcinst.h>

#include "platform/odbc.h"

namespace plat {

bool ConfigDataSource(DataSourceRequest request, const char* driver, const std::string& attributes) {
    WORD code = ODBC_ADD_SYS_DSN;
    if (request == DataSourceRequest::kRemoveSystem) code = ODBC_REMOVE_SYS_DSN;
    if (request == DataSourceRequest::kRemoveUser) code = ODBC_REMOVE_DSN;
    return driver && ::SQLConfigDataSource(nullptr, code, driver, attributes.c_str()) != FALSE;
}

} // namespace plat
