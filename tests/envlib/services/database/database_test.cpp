// The database tools. Backup and restore run a stand-in SQL Server client,
// put first on the PATH as osql.exe, which records its arguments and a copy
// of the script it was given. CreateODBC goes through the real ODBC
// installer: on POSIX unixODBC in a scratch ODBCSYSINI, on both platforms
// with a stand-in driver setup library that records each request.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "attachedstation.h"
#include "dorlix.h"
#include "env/envrecord.h"
#include "station.h"
#include "testhost.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

const vz5test::AttachedStation* const g_attached = vz5test::AttachOncePerProgram("vz5-database-attach");

#ifdef _WIN32
const char kPathSeparator = ';';
#else
const char kPathSeparator = ':';
#endif

// The station name "检测站A7" in GB2312.
const std::string kStation = "\xbc\xec\xb2\xe2\xd5\xbe"
                             "A7";

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Stores environment items through the library, as the set-up tool does.
void SetItems(const std::vector<std::pair<int, std::string>>& items) {
    std::vector<char> rec(static_cast<size_t>(GetSysEnvStrSize()));
    GetSysEnv(rec.data());
    auto* record = reinterpret_cast<dorlix::SysEnvRecord*>(rec.data());
    for (const auto& [index, value] : items) {
        std::memset(record->items[index].value, 0, sizeof record->items[index].value);
        std::memcpy(record->items[index].value, value.data(), value.size());
    }
    ASSERT_EQ(SaveSysEnv(rec.data(), 0), 1);
}

std::string ReadFile(const std::string& path) {
    return vz5test::Station::ReadNative(path);
}

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The script is written as a text file: line feeds become CR LF on Windows.
std::string TextFile(const std::string& text) {
    if (!vz5test::kWindows) return text;
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// ---- Backup and restore ----

class DatabaseScripts : public ::testing::Test {
  protected:
    void SetUp() override {
        tools_ = vz5test::MakeTempFolder("vz5-osql-tools");
        record_ = vz5test::MakeTempFolder("vz5-osql-record");
        ASSERT_FALSE(tools_.empty() || record_.empty());
        const std::string client = vz5test::Join(tools_, "osql.exe");
        std::filesystem::copy_file(vz5test::BuiltProgram("test_envlib_osql_standin"), client);
        std::filesystem::permissions(client, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        oldPath_ = Env("PATH");
        vz5test::SetEnv("PATH", tools_ + kPathSeparator + oldPath_);
        vz5test::SetEnv("VZ5_OSQL_RECORD", record_);
        UseAuxFolder("D:\\VZ5\\PSDDAT");
    }
    void TearDown() override {
        vz5test::SetEnv("PATH", oldPath_);
        vz5test::UnsetEnv("VZ5_OSQL_RECORD");
        vz5test::UnsetEnv("VZ5_OSQL_WATCH");
        vz5test::RemoveTree(tools_);
        vz5test::RemoveTree(record_);
        vz5test::RemoveTree(Station().Native("D:\\VZ5"));
        vz5test::RemoveTree(Station().Native("D:\\BAK"));
    }
    const vz5test::Station& Station() const { return g_attached->Get(); }
    void UseAuxFolder(const std::string& folder) {
        aux_ = folder;
        SetItems({{1, kStation}, {8, aux_}, {42, "D:\\VZ5DB"}});
        Station().MakeFolder(aux_);
    }
    std::string ScriptFile() const { return Station().Native(aux_ + "\\res.sql"); }
    // A backup file that exists, watched by the client.
    std::string OldBackup(const std::string& winPath) {
        Station().Write(winPath, "old backup");
        vz5test::SetEnv("VZ5_OSQL_WATCH", Station().Native(winPath));
        return Station().Native(winPath);
    }
    std::string Recorded(const std::string& name) const { return vz5test::Join(record_, name); }

    std::string tools_, record_, oldPath_, aux_;
};

TEST_F(DatabaseScripts, BackupDeletesTheOldFileThenRunsTheClientOnItsScript) {
    // A folder with a blank is quoted on the command line, else the client
    // would be given half a path.
    for (const std::string aux : {"D:\\VZ5\\PSDDAT", "D:\\VZ5\\PSD DAT"}) {
        SCOPED_TRACE(aux);
        UseAuxFolder(aux);
        const std::string backup = OldBackup("D:\\BAK\\VZ5.BAK");
        std::filesystem::remove(Recorded("script.sql"));

        EXPECT_EQ(BackupDB("D:\\BAK\\VZ5.BAK"), 1);
        EXPECT_EQ(ReadFile(Recorded("watched.txt")), "absent") << "deleted before the client ran";
        EXPECT_FALSE(std::filesystem::exists(backup));
        EXPECT_EQ(ReadFile(Recorded("script.sql")),
                  TextFile("backup database VZ5 to disk='D:\\BAK\\VZ5.BAK' \n"));
        EXPECT_EQ(Lines(Recorded("args.txt")),
                  (std::vector<std::string>{"/U", "sa", "/P", "/i", ScriptFile()}));
        if (vz5test::kWindows) {
            const bool blank = aux.find(' ') != std::string::npos;
            EXPECT_EQ(ReadFile(Recorded("cmdline.txt")), "osql.exe /U sa /P /i " +
                                                             std::string(blank ? "\"" : "") + aux +
                                                             "\\res.sql" + (blank ? "\"" : ""));
        }
        EXPECT_FALSE(std::filesystem::exists(ScriptFile())) << "the script is deleted after use";
    }
}

TEST_F(DatabaseScripts, RestoreScriptByteForByteAndTheBackupKept) {
    const std::string backup = OldBackup("D:\\BAK\\VZ5.BAK");
    EXPECT_EQ(RestoreDB("D:\\BAK\\VZ5.BAK"), 1);
    // The comment of the fourth line reads "--数据库名" in GB2312.
    const std::string image =
        "use   master\n"
        "go\n"
        "Declare   @tblConnectedUsers   Table   (SPID   int)  \n"
        "Declare   @vcSQLText   varchar(200),@iSPID   int,@dbName   varchar(20)       --"
        "\xca\xfd\xbe\xdd\xbf\xe2\xc3\xfb  \n"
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
        "End   \n"
        "restore database vz5 from  disk='D:\\BAK\\VZ5.BAK'  \n"
        "WITH FILE=1, MOVE 'VZ5_Data' TO 'D:\\VZ5DB\\" +
        kStation + "_VZ5.MDF', MOVE 'VZ5_Log' TO 'D:\\VZ5DB\\" + kStation + "_VZ5.LDF', REPLACE\n";
    EXPECT_EQ(ReadFile(Recorded("script.sql")), TextFile(image));
    EXPECT_EQ(Lines(Recorded("args.txt")), (std::vector<std::string>{"/U", "sa", "/P", "/i", ScriptFile()}));
    EXPECT_EQ(ReadFile(Recorded("watched.txt")), "present");
    EXPECT_EQ(ReadFile(backup), "old backup");
    EXPECT_FALSE(std::filesystem::exists(ScriptFile()));
}

TEST_F(DatabaseScripts, ClientThatCannotStartLeavesTheScriptDeletedAndNothingElse) {
    const std::string empty = vz5test::MakeTempFolder("vz5-osql-none");
    vz5test::SetEnv("PATH", empty);
    const std::string backup = OldBackup("D:\\BAK\\VZ5.BAK");
    const std::vector<std::string> before = Station().Entries();
    EXPECT_EQ(RestoreDB("D:\\BAK\\VZ5.BAK"), 1);
    EXPECT_EQ(Station().Entries(), before);
    EXPECT_EQ(ReadFile(backup), "old backup");

    EXPECT_EQ(BackupDB("D:\\BAK\\VZ5.BAK"), 1);
    EXPECT_FALSE(std::filesystem::exists(backup)) << "the old backup goes first in any case";
    EXPECT_FALSE(std::filesystem::exists(ScriptFile()));
    EXPECT_FALSE(std::filesystem::exists(Recorded("args.txt"))) << "no client ran";
    vz5test::RemoveTree(empty);
}

TEST_F(DatabaseScripts, NullFileRunsNothing) {
    EXPECT_EQ(BackupDB(nullptr), 1);
    EXPECT_EQ(RestoreDB(nullptr), 1);
    EXPECT_FALSE(std::filesystem::exists(Recorded("args.txt")));
    EXPECT_FALSE(std::filesystem::exists(ScriptFile()));
}

// ---- ODBC data sources ----

const char* const kAccess = "Microsoft Access Driver (*.MDB)";
const char* const kDescription = "DESCRIPTION=VZ5 station platform database";
const char* const kAdministrator = "\xb9\xdc\xc0\xed\xd4\xb1"; // "管理员" in GB2312

// Drivers registered with the installer for one test: on POSIX in the
// odbcinst.ini of a scratch ODBCSYSINI (with the user data sources in a
// scratch ODBCINI), on Windows in the registry of the prefix. A driver with
// the stand-in setup library gets every request; on POSIX one without a
// setup library is served by unixODBC's own odbc.ini writes.
class DataSources : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = vz5test::MakeTempFolder("vz5-odbc");
        ASSERT_FALSE(dir_.empty());
        log_ = vz5test::Join(dir_, "setup.log");
        vz5test::SetEnv("VZ5_ODBC_SETUP_LOG", log_);
#ifndef _WIN32
        vz5test::SetEnv("ODBCSYSINI", dir_);
        vz5test::SetEnv("ODBCINI", vz5test::Join(dir_, "user.ini"));
        // As on a Debian system, where unixodbc-common installs it empty.
        std::ofstream(vz5test::Join(dir_, "odbc.ini")).flush();
#endif
        SetItems({{107, "D:\\VZ5\\DBBASE"}});
    }
    void TearDown() override {
#ifdef _WIN32
        for (const std::string& d : registered_)
            RegDeleteKeyA(HKEY_LOCAL_MACHINE, DriverKey(d).c_str());
#else
        vz5test::UnsetEnv("ODBCSYSINI");
        vz5test::UnsetEnv("ODBCINI");
#endif
        vz5test::UnsetEnv("VZ5_ODBC_SETUP_LOG");
        vz5test::UnsetEnv("VZ5_ODBC_SETUP_REFUSE");
        vz5test::RemoveTree(dir_);
    }

    // Registers a driver; withSetup: the stand-in setup library is its setup.
    void Register(const std::string& driver, bool withSetup) {
#ifdef _WIN32
        ASSERT_TRUE(withSetup) << "Windows drivers come with their setup";
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, DriverKey(driver).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        const std::string setup = VZ5_ODBC_SETUP;
        for (const char* name : {"Driver", "Setup"})
            RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(setup.c_str()),
                           static_cast<DWORD>(setup.size() + 1));
        RegCloseKey(key);
        registered_.push_back(driver);
#else
        std::ofstream ini(vz5test::Join(dir_, "odbcinst.ini"), std::ios::app);
        ini << "[" << driver << "]\nDriver=/usr/lib/vz5-test/no-such-driver.so\n";
        if (withSetup) ini << "Setup=" << VZ5_ODBC_SETUP << "\n";
        ini << "\n";
#endif
    }
    std::vector<std::string> SetupLog() const {
        return Lines(log_);
    }

#ifdef _WIN32
    static std::string DriverKey(const std::string& driver) {
        return "SOFTWARE\\ODBC\\ODBCINST.INI\\" + driver;
    }
    std::vector<std::string> registered_;
#endif
    std::string dir_, log_;
};

// The requests the setup of the driver gets, in order: the data source
// removed as a system and as a user data source, added as a system one,
// then the master database's data source added.
std::vector<std::string> Requests(const std::string& driver, const std::string& source,
                                  const std::string& master) {
    return {"remove system " + driver + source, "remove user " + driver + source,
            "add system " + driver + source, "add system " + driver + master};
}

TEST_F(DataSources, EachKindGivesItsDriverAndAttributes) {
    const std::string sqlMaster = std::string("|DSN=VZ5Master|") + kDescription +
                                  "|SERVER=DBHOST|DataBase=master|Trusted_Connection=NO";
    const struct {
        int kind;
        const char* driver;
        std::string source, master;
    } cases[] = {
        {2, kAccess,
         std::string("|DSN=VZ5Local|") + kDescription +
             "|DBQ=DBHOST|DEFAULTDIR=D:\\VZ5\\DBBASE|UID=" + kAdministrator + "|PWD=!quorvail!",
         std::string("|DSN=VZ5Master|") + kDescription +
             "|SERVER=DBHOST|DataBase=master|Trusted_Connection=NO"},
        {4, "SQL Native Client",
         std::string("|DSN=VZ5Local|") + kDescription + "|SERVER=DBHOST|DataBase=VZ5|Trusted_Connection=NO",
         sqlMaster},
        {3, "SQL Server",
         std::string("|DSN=VZ5Local|") + kDescription + "|SERVER=DBHOST|DataBase=VZ5|Trusted_Connection=NO",
         sqlMaster},
    };
    for (const char* d : {kAccess, "SQL Native Client", "SQL Server"})
        Register(d, true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        std::filesystem::remove(log_);
        EXPECT_EQ(CreateODBC("x", "y", "z", "DBHOST", "VZ5Local", "VZ5", c.kind), 1);
        EXPECT_EQ(SetupLog(), Requests(c.driver, c.source, c.master));
    }
}

TEST_F(DataSources, RefusalsGiveZero) {
    Register("SQL Server", true);
    // No driver of that name: nothing reaches any setup.
    EXPECT_EQ(CreateODBC("x", "y", "z", "DBHOST", "VZ5Local", "VZ5", 4), 0);
    EXPECT_TRUE(SetupLog().empty());
    // The setup says no to the master data source: the first add alone is not enough.
    vz5test::SetEnv("VZ5_ODBC_SETUP_REFUSE", "VZ5Master");
    EXPECT_EQ(CreateODBC("x", "y", "z", "DBHOST", "VZ5Local", "VZ5", 3), 0);
    EXPECT_EQ(SetupLog().size(), 4u);
    // ... and to the data source itself: the master is still asked for.
    std::filesystem::remove(log_);
    vz5test::SetEnv("VZ5_ODBC_SETUP_REFUSE", "VZ5Local");
    EXPECT_EQ(CreateODBC("x", "y", "z", "DBHOST", "VZ5Local", "VZ5", 3), 0);
    EXPECT_EQ(SetupLog().size(), 4u);
    // Missing names: nothing asked.
    std::filesystem::remove(log_);
    EXPECT_EQ(CreateODBC("x", "y", "z", "DBHOST", nullptr, "VZ5", 3), 0);
    EXPECT_EQ(CreateODBC("x", "y", "z", nullptr, "VZ5Local", "VZ5", 3), 0);
    EXPECT_EQ(CreateODBC("x", "y", "z", "DBHOST", "VZ5Local", nullptr, 3), 0);
    EXPECT_TRUE(SetupLog().empty());
}

// odbc.ini as sections of key/value pairs, as unixODBC writes it.
using IniFile = std::map<std::string, std::map<std::string, std::string>>;
IniFile ReadIni(const std::string& path) {
    IniFile ini;
    std::string section;
    auto trim = [](std::string s) {
        s.erase(0, s.find_first_not_of(" \t"));
        s.erase(s.find_last_not_of(" \t\r") + 1);
        return s;
    };
    for (const std::string& raw : Lines(path)) {
        const std::string line = trim(raw);
        if (line.size() > 1 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            ini[section];
        } else if (const size_t eq = line.find('='); eq != std::string::npos && !section.empty()) {
            ini[section][trim(line.substr(0, eq))] = trim(line.substr(eq + 1));
        }
    }
    return ini;
}

TEST_F(DataSources, AccessFileSourceRegisteredThroughUnixOdbc) {
    VZ5_POSIX_ONLY("unixODBC's own odbc.ini writes serve drivers without a setup library");
    Register(kAccess, false); // as Debian's MDB Tools driver: no setup library
    // Old entries under the name: a system one with a stale key, a user one.
    std::ofstream(vz5test::Join(dir_, "odbc.ini")) << "[VZ5Local]\nDriver=" << kAccess << "\nStale=yes\n";
    std::ofstream(vz5test::Join(dir_, "user.ini")) << "[VZ5Local]\nDriver=" << kAccess << "\n";

    EXPECT_EQ(CreateODBC("x", "y", "z", "D:\\DB\\VZ5.MDB", "VZ5Local", "unused", 2), 1);

    const IniFile system = ReadIni(vz5test::Join(dir_, "odbc.ini"));
    const std::map<std::string, std::string> local = {
        {"Driver", kAccess},        {"DESCRIPTION", "VZ5 station platform database"},
        {"DBQ", "D:\\DB\\VZ5.MDB"}, {"DEFAULTDIR", "D:\\VZ5\\DBBASE"},
        {"UID", kAdministrator},    {"PWD", "!quorvail!"},
    };
    const std::map<std::string, std::string> master = {
        {"Driver", kAccess},           {"DESCRIPTION", "VZ5 station platform database"},
        {"SERVER", "D:\\DB\\VZ5.MDB"}, {"DataBase", "master"},
        {"Trusted_Connection", "NO"},
    };
    EXPECT_EQ(system, (IniFile{{"VZ5Local", local}, {"VZ5Master", master}}));
    EXPECT_EQ(ReadIni(vz5test::Join(dir_, "user.ini")).count("VZ5Local"), 0u);

    // unixODBC's own tool lists both system data sources.
    const vz5test::ProgramRun listed = vz5test::RunProgram("/usr/bin/odbcinst", {"-q", "-s"});
    EXPECT_EQ(listed.exitCode, 0);
    EXPECT_NE(listed.out.find("[VZ5Local]"), std::string::npos) << listed.out;
    EXPECT_NE(listed.out.find("[VZ5Master]"), std::string::npos) << listed.out;
}

TEST_F(DataSources, UnregisteredDriverWritesNothing) {
    VZ5_POSIX_ONLY("unixODBC's odbc.ini is read back here");
    Register(kAccess, false);
    EXPECT_EQ(CreateODBC("x", "y", "z", "DBHOST", "VZ5Local", "VZ5", 4), 0);
    EXPECT_TRUE(ReadIni(vz5test::Join(dir_, "odbc.ini")).empty());
}

} // namespace
