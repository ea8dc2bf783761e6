// The station database: backup and restore of database VZ5 by a script that
// the SQL Server command-line client runs, and the ODBC data sources the
// station programs connect through.
#include <cstdio>
#include <string>

#include "core/export.h"
#include "dorlix.h"
#include "env/envaccess.h"
#include "platform/odbc.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace {
// Environment items the database tools read.
constexpr int kStationNameItem = 1;
constexpr int kAuxFolderItem = 8; // where the script file is written
constexpr int kSqlDataFolderItem = 42;
constexpr int kDbBaseFolderItem = 107;

constexpr int kHidden = 0; // SW_HIDE

std::string Item(int index) {
    char value[300];
    dorlix::WorkingItemValue(index, value, sizeof value);
    return value;
}

std::string BackupScript(const std::string& file) {
    return "backup database VZ5 to disk='" + file + "' \n";
}

std::string RestoreScript(const std::string& file) {
    const std::string data = Item(kSqlDataFolderItem), station = Item(kStationNameItem);
    std::string s = "use   master\n"
                    "go\n"
                    "Declare   @tblConnectedUsers   Table   (SPID   int)  \n"
                    // The comment reads "--数据库名" (database name), in GB2312.
                    "Declare   @vcSQLText   varchar(200),@iSPID   int,@dbName   varchar(20)       "
                    "--\xca\xfd\xbe\xdd\xbf\xe2\xc3\xfb  \n"
                    "set   @dbName='vz5'  \n"
                    "Insert   into     @tblConnectedUsers  \n"
                    "Select   p.spid  \n"
                    "from   master.dbo.sysprocesses   p   (nolock)  \n"
                    "join   master..sysdatabases   d   (nolock)   on   p.dbid   =   d.dbid  \n"
                    "Where   d.[name]   =   @dbName  \n"
                    "While   1   =   1  \n"
                    "Begin  \n"
                    "Select   top   1   @iSPID   =   SPID  \n"
                    "From     @tblConnectedUsers  \n"
                    "Where   SPID   >   IsNull(@iSPID,   0)\n"
                    "order   by   SPID   asc  \n"
                    "If   @@RowCount   =   0  \n"
                    "Break  \n"
                    "Set   @vcSQLText   =   'Kill   '   +   Convert(varchar(10),   @iSPID)  \n"
                    "Exec(   @vcSQLText   )  \n"
                    "End   \n";
    s += "restore database vz5 from  disk='" + file + "'  \n";
    s += "WITH FILE=1, MOVE 'VZ5_Data' TO '" + data + "\\" + station + "_VZ5.MDF', MOVE 'VZ5_Log' TO '" +
         data + "\\" + station + "_VZ5.LDF', REPLACE\n";
    return s;
}

// Writes the script as a text file in the auxiliary folder (the run goes on
// when it cannot be written), runs the client on it with its window hidden
// until it ends, and deletes it again.
void RunScript(const std::string& script) {
    const std::string winPath = Item(kAuxFolderItem) + "\\res.sql";
    const std::string path = plat::MapPath(winPath.c_str());
    if (std::FILE* f = std::fopen(path.c_str(), "wt")) {
        std::fwrite(script.data(), 1, script.size(), f);
        std::fclose(f);
    }
    // The client is given the script by the name this system knows it under
    // (on POSIX its native path, the station's paths being ours alone),
    // quoted only where blanks would cut it.
    const bool blanks = path.find_first_of(" \t") != std::string::npos;
    plat::RunAndWait("osql.exe /U sa /P /i " + (blanks ? "\"" + path + "\"" : path), kHidden);
    plat::DeleteFile(winPath.c_str());
}

// "DSN=...\0...\0\0": the attribute list of an installer request.
void AddPair(std::string& list, const std::string& key, const std::string& value) {
    list += key + "=" + value;
    list += '\0';
}

const char* const kDescription = "VZ5 station platform database";
} // namespace

extern "C" {

DORLIX_API int DORLIX_CALL BackupDB(const char* file) {
    return dorlix::Guarded(1, [&] {
        if (!file) return 1; // nothing named, nothing backed up
        // A failed backup must not leave an older file looking like this one.
        plat::DeleteFile(file);
        RunScript(BackupScript(file));
        return 1;
    });
}

DORLIX_API int DORLIX_CALL RestoreDB(const char* file) {
    return dorlix::Guarded(1, [&] {
        if (file) RunScript(RestoreScript(file));
        return 1;
    });
}

DORLIX_API int DORLIX_CALL CreateODBC(const char*, const char*, const char*, const char* server,
                                      const char* name, const char* database, int kind) {
    return dorlix::Guarded(0, [&] {
        const bool access = kind == 2;
        if (!server || !name || (!access && !database)) return 0;
        const char* driver = access      ? "Microsoft Access Driver (*.MDB)"
                             : kind == 4 ? "SQL Native Client"
                                         : "SQL Server";
        std::string source, master;
        AddPair(source, "DSN", name);
        AddPair(source, "DESCRIPTION", kDescription);
        if (access) {
            AddPair(source, "DBQ", server);
            AddPair(source, "DEFAULTDIR", Item(kDbBaseFolderItem));
            AddPair(source, "UID", "\xb9\xdc\xc0\xed\xd4\xb1"); // "管理员" (administrator), GB2312
            AddPair(source, "PWD", "!quorvail!");
        } else {
            AddPair(source, "SERVER", server);
            AddPair(source, "DataBase", database);
            AddPair(source, "Trusted_Connection", "NO");
        }
        source += '\0';
        AddPair(master, "DSN", "VZ5Master");
        AddPair(master, "DESCRIPTION", kDescription);
        AddPair(master, "SERVER", server);
        AddPair(master, "DataBase", "master");
        AddPair(master, "Trusted_Connection", "NO");
        master += '\0';

        // Whatever stood under the name before goes, system and user alike.
        plat::ConfigDataSource(plat::DataSourceRequest::kRemoveSystem, driver, source);
        plat::ConfigDataSource(plat::DataSourceRequest::kRemoveUser, driver, source);
        const bool added = plat::ConfigDataSource(plat::DataSourceRequest::kAddSystem, driver, source);
        const bool masterAdded = plat::ConfigDataSource(plat::DataSourceRequest::kAddSystem, driver, master);
        return added && masterAdded ? 1 : 0;
    });
}

} // extern "C"
