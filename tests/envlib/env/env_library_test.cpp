// The environment record through the real shared library: each test works
// on a fresh station and loads the library, so that the load sequence runs
// exactly as in a host program.
#include "env_testutil.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace envtest;

// The special-function record by the library's name for it, outside the
// test's own namespace: the library's functions are called through pointers
// of exactly their own type.
struct SpecialFunSet {
    // The first twelve comma-separated numbers of the special-function text. In the first test
    // below, element 4 keeps the value the caller set (7 stays although the text holds 0), so
    // LoadSpecialFun does not read that element from the text.
    int flags[12];
    // The number of colon-separated entries in the thirteenth field, capped at 9. For example,
    // "0:1:2" gives 3, eleven entries give 9, and "4::5" gives 1 because reading stops at the
    // empty entry.
    int dateCount;
    // The entries read from the date field. Slots past dateCount hold their own index: an empty
    // field leaves 0..8, and "4::5" leaves 4,1,2 in the first three.
    int dateOrder[9];
    int unused;
    // MakeSpecialFun fills this with the date field as text, for example "2:0:1" in the last case
    // of the special-function test.
    char dateText[100];
    // The numbers after the date field. A load fills the ones the text gives and sets the rest to
    // 0, and MakeSpecialFun writes all fourteen back after the date field.
    int further[14];
};

namespace {

// GB2312 texts of the default table.
const char* const LABEL_PARAMID = "\xC5\xE4\xD6\xC3\xCE\xC4\xBC\xFE_\xB2\xCE\xCA\xFD"
                                  "ID\xC5\xE4\xD6\xC3\xCE\xC4\xBC\xFE"; // 配置文件_参数ID配置文件
// The label of item 42, which is checked after merges and used as the key of the seed-file value.
const char* const LABEL_SQLPATH =
    "\xB9\xA4\xD7\xF7\xC2\xB7\xBE\xB6_"
    "SQL\xCA\xFD\xBE\xDD\xCE\xC4\xBC\xFE\xC2\xB7\xBE\xB6"; // 工作路径_SQL数据文件路径
// The label of item 240, a free-text item. The seed file imports values by label, not by key.
const char* const LABEL_XMLURL =
    "\xD7\xD6\xB7\xFB\xC0\xE0\xD0\xCD_XML\xC1\xAC\xBD\xD3\xB4\xAE"; // 字符类型_XML连接串
// The label of item 3, a data-source item whose value keeps its case in the working record.
const char* const LABEL_LOCALODBC =
    "\xCA\xFD_\xBE\xDD_\xBF\xE2_\xB1\xBE\xB5\xD8\xCA\xFD\xBE\xDD\xD4\xB4"; // 数_据_库_本地数据源
// The label of item 299, the last reserved row.
const char* const LABEL_RES46 = "\xB1\xA3\xC1\xF4\xCE\xC4\xBC\xFE_\xCF\xEE\xC4\xBF-46"; // 保留文件_项目-46
// The value reserved rows carry by default. Rows 254, 260, 297 and 299 are checked against it.
const char* const RESERVED_VALUE = "\xC4\xAB\xB4\xA8\xB1\xA3\xC1\xF4\xCF\xEE\xC4\xBF";   // 墨川保留项目
// Keys in the [LWPENVINFO] section of the seed file; the two that follow belong to [AuxParam].
const char* const KEY_FILE_VERSION = "\xBB\xB7\xBE\xB3\xCE\xC4\xBC\xFE\xB0\xE6\xB1\xBE"; // 环境文件版本
const char* const KEY_LIB_VERSION = "\xC9\xFA\xB3\xC9\xBF\xE2\xB0\xE6\xB1\xBE";          // 生成库版本
const char* const KEY_PRINT_TYPE = "\xB4\xF2\xD3\xA1\xC0\xE0\xD0\xCD";                   // 打印类型
const char* const KEY_INERTIA = "\xCF\xB5\xCD\xB3\xB9\xDF\xC1\xBF";                      // 系统惯量

// "YYYY/MM/DD, hh:mm:ss"
bool LooksLikeWriteTime(const std::string& t) {
    // Each 'd' must be a digit and every other character must match exactly, so a one-digit month
    // makes the text one character short and it fails the size check.
    const std::string shape = "dddd/dd/dd, dd:dd:dd";
    if (t.size() != shape.size()) return false;
    for (size_t i = 0; i < t.size(); ++i)
        if (shape[i] == 'd' ? !isdigit(static_cast<unsigned char>(t[i])) : t[i] != shape[i]) return false;
    return true;
}

// Each test gets its own station in root_ and one library handle. TearDown unloads, so the next
// test starts unloaded, which Load asserts.
class EnvLibrary : public ::testing::Test {
  protected:
    void TearDown() override { Unload(); }

    // Each load opens its own copy of the library: a loader may keep an
    // unloaded library mapped, and the attach sequence must run again on the
    // current station.
    void Load() {
        // Load without a prior Unload is a test error, not a reload.
        ASSERT_FALSE(lib_.Loaded());
        // A counter shared by every test in the process, so the copies are named stem-1.ext,
        // stem-2.ext and so on. copy_file with default options throws if the target exists, and
        // the counter prevents that.
        static int loads = 0;
        const std::string lib = vz5test::LibraryFile();
        const std::filesystem::path from(lib);
        std::string copy = root_.Scratch(from.stem().string() + "-" + std::to_string(++loads) +
                                         from.extension().string());
        std::filesystem::copy_file(from, copy);
        ASSERT_TRUE(lib_.Load(copy)) << lib_.Error();
        // Every export the tests call is looked up again on each load, because the pointers of an
        // unloaded copy no longer point into mapped code.
        Resolve(GetSysEnvStrSize, "GetSysEnvStrSize");
        Resolve(GetSysEnv, "GetSysEnv");
        Resolve(GetSysPathEnv, "GetSysPathEnv");
        Resolve(GetDefaultSysEnv, "GetDefaultSysEnv");
        Resolve(SaveSysEnv, "SaveSysEnv");
        Resolve(SaveSysInertia, "SaveSysInertia");
        Resolve(ClearAll, "ClearAll");
        Resolve(DoCheck, "DoCheck");
        Resolve(LoadSpecialFun, "LoadSpecialFun");
        Resolve(MakeSpecialFun, "MakeSpecialFun");
        Resolve(ExportLWPConfig, "ExportLWPConfig");
        Resolve(ImportLWPConfig, "ImportLWPConfig");
        Resolve(GetMD5Code, "GetMD5Code");
    }
    void Unload() { lib_.Unload(); }
    void Reload() {
        Unload();
        Load();
    }
    // F is the declared type of the member pointer, so the symbol is cast to exactly that
    // signature.
    template <class F> void Resolve(F& fn, const char* name) {
        fn = lib_.Function<F>(name);
        ASSERT_NE(fn, nullptr) << name;
    }

    // Keeps the result of GetSysEnv in last_status_ for tests that check the load status, for
    // example 0 after a missing main file.
    Bytes Record() {
        Bytes rec(RECORD_SIZE);
        last_status_ = GetSysEnv(rec.data());
        return rec;
    }
    // ItemField gives offsets within a record from GetSysEnv, and FileItemField gives offsets
    // within the file with its header, so the two cannot be swapped.
    static std::string Value(const Bytes& rec, int i) { return TextAt(rec, ItemField(i, VALUE), 256); }
    static std::string FileValue(const Bytes& file, int i) {
        return TextAt(file, FileItemField(i, VALUE), 256);
    }

    // A station whose files hold the merged defaults, then reloaded.
    void ConfiguredStation() {
        Load();
        // This first read writes the merged defaults. After Load alone, the files hold only the
        // header over empty items.
        Record();
        Reload();
    }
    // Changes one stored value through the library, so both files carry it.
    void StoreValue(int i, const std::string& value) {
        // A read-modify-save of the whole working record, so only item i differs from what was
        // loaded, and both files are rewritten.
        Bytes rec = Record();
        PutText(rec, ItemField(i, VALUE), 256, value);
        ASSERT_EQ(SaveSysEnv(rec.data(), 0), 1);
    }

    TempRoot root_;
    vz5test::Library lib_;
    // The value -99 shows that Record() has not run yet.
    int last_status_ = -99;

    // Pointers into the currently loaded copy. They are null until Load resolves them.
    int (*GetSysEnvStrSize)() = nullptr;
    int (*GetSysEnv)(void*) = nullptr;
    int (*GetSysPathEnv)(void*) = nullptr;
    int (*GetDefaultSysEnv)(void*) = nullptr;
    int (*SaveSysEnv)(const void*, int) = nullptr;
    int (*SaveSysInertia)(float) = nullptr;
    int (*ClearAll)(const char*) = nullptr;
    int (*DoCheck)() = nullptr;
    int (*LoadSpecialFun)(const char*, SpecialFunSet*) = nullptr;
    // The results seen in the tests are 1 on success, -2 when the buffer cannot hold the text and
    // its terminator, 0 for a null buffer and -1 for a null set.
    int (*MakeSpecialFun)(SpecialFunSet*, char*, unsigned) = nullptr;
    int (*ExportLWPConfig)(const char*) = nullptr;
    int (*ImportLWPConfig)(const char*) = nullptr;
    int (*GetMD5Code)(const char*, int, char*) = nullptr;
};

TEST_F(EnvLibrary, FreshSystemLoadWritesEmptyRecordAndFirstReadFillsDefaults) {
    Load();
    // The size callers use for their record buffers equals RECORD_SIZE.
    EXPECT_EQ(GetSysEnvStrSize(), 188910);

    // Before any read, both files already exist, hold the same bytes and carry the header over
    // empty items.
    Bytes file = ReadBytes(root_.MainFile());
    ASSERT_EQ(file.size(), FILE_SIZE);
    EXPECT_EQ(ReadBytes(root_.BackupFile()), file);
    // The load writes the header over an empty record.
    EXPECT_EQ(TextAt(file, 4, 100), "SYSMORVANTESYS");
    for (int i : {0, 170, 299}) {
        EXPECT_EQ(FileValue(file, i), "") << i;
        EXPECT_EQ(TextAt(file, FileItemField(i, LABEL), 256), "") << i;
    }

    // The first read merges: every stored label differs from the defaults, so the defaults fill
    // each item.
    Bytes rec = Record();
    EXPECT_EQ(last_status_, 1);
    // Non-text values upper-cased; free text and data sources keep their case.
    EXPECT_EQ(Value(rec, 97), "D:\\VZ5\\SYSTEM\\NETDAT");
    EXPECT_EQ(Value(rec, 77), "COM1,115200,NONE,8,1");
    EXPECT_EQ(Value(rec, 5), "D:\\VZ7\\SYSTEM\\BIN");
    EXPECT_EQ(Value(rec, 170), "D:\\VZ5\\SYSTEM\\PARAMIDX.INI");
    EXPECT_EQ(Value(rec, 75), "COM-1");
    EXPECT_EQ(Value(rec, 3), "VZ5,SQL Server,(local),1,VZ5,sa, ");
    EXPECT_EQ(Value(rec, 240).rfind("http://", 0), 0u) << Value(rec, 240);
    EXPECT_EQ(Value(rec, 189), "0,0");
    EXPECT_EQ(TextAt(rec, ItemField(170, LABEL), 256), LABEL_PARAMID);
    EXPECT_EQ(TextAt(rec, ItemField(170, KEY), 100), "ParamIDPath");
    EXPECT_EQ(TextAt(rec, ItemField(199, KEY), 100), "DisRunDrvPath");
    EXPECT_EQ(TextAt(rec, ItemField(225, KEY), 100), "DisRunDrvPath");
    // Reserved rows carry keys numbered from row 253: row 253 is Res[00] and row 299 is Res[46].
    EXPECT_EQ(TextAt(rec, ItemField(253, KEY), 100), "Res[00]");
    EXPECT_EQ(TextAt(rec, ItemField(299, KEY), 100), "Res[46]");
    EXPECT_EQ(TextAt(rec, ItemField(299, LABEL), 256), LABEL_RES46);
    // Type 18 is the type of the reserved row 299.
    EXPECT_EQ(ValueAt<int32_t>(rec, ItemField(299, TYPE)), 18);
    EXPECT_EQ(Value(rec, 299), RESERVED_VALUE);

    // The merge found every label different and rewrote both files.
    Bytes merged = ReadBytes(root_.MainFile());
    EXPECT_EQ(TextAt(merged, FileItemField(170, LABEL), 256), LABEL_PARAMID);
    EXPECT_EQ(ReadBytes(root_.BackupFile()), merged);
}

TEST_F(EnvLibrary, FileIsByteExactAtItsOffsets) {
    Load();
    Record();
    Bytes f = ReadBytes(root_.MainFile());
    ASSERT_EQ(f.size(), FILE_SIZE);

    // Header fields at fixed offsets: an int32 at 0, the magic at 4 padded to 104, then text
    // fields at 104, 304, 324 and 344, a path at 364, the write time at 630 and an int32 at 684.
    EXPECT_EQ(ValueAt<int32_t>(f, 0), 423);
    EXPECT_EQ(TextAt(f, 4, 100), "SYSMORVANTESYS");
    // 4 + 14 is the end of the 14-character magic. The rest of its 100-byte field must be zero.
    for (size_t i = 4 + 14; i < 104; ++i)
        ASSERT_EQ(f[i], 0) << "magic padding at " << i;
    EXPECT_EQ(TextAt(f, 104, 200), "VZ5++/LWP");
    EXPECT_EQ(TextAt(f, 304, 20), "423");
    EXPECT_EQ(TextAt(f, 324, 20), "200");
    // The field at 344 is only checked to be non-empty and shorter than its 20 bytes.
    std::string oem = TextAt(f, 344, 20);
    EXPECT_FALSE(oem.empty());
    EXPECT_LT(oem.size(), 20u);
    std::string path = TextAt(f, 364, 260);
    // The path field must end in the 13-character file name.
    EXPECT_TRUE(path.size() > 13 && path.compare(path.size() - 13, 13, "\\lwpsenvX.sys") == 0) << path;
    EXPECT_TRUE(LooksLikeWriteTime(TextAt(f, 630, 54))) << TextAt(f, 630, 54);
    EXPECT_EQ(ValueAt<int32_t>(f, 684), 0);

    // The record part: header fields and items as merged (stored values keep their case).
    EXPECT_EQ(ValueAt<int32_t>(f, HEADER_SIZE + 0), 0);
    EXPECT_EQ(ValueAt<int16_t>(f, HEADER_SIZE + PRINT_TYPE), 0);
    // A created environment takes its items from the defaults, not the record
    // header: the inertia stays as created until it is set.
    EXPECT_EQ(ValueAt<float>(f, HEADER_SIZE + INERTIA), 0.0f);
    // The file keeps the stored case. Upper-casing happens only in the copy GetSysEnv returns, as
    // the first test shows for item 170.
    EXPECT_EQ(FileValue(f, 170), "D:\\VZ5\\system\\ParamIDX.ini");
    EXPECT_EQ(TextAt(f, FileItemField(170, LABEL), 256), LABEL_PARAMID);
    EXPECT_EQ(TextAt(f, FileItemField(170, KEY), 100), "ParamIDPath");
    EXPECT_EQ(ValueAt<int32_t>(f, FileItemField(170, TYPE)), 0);
    EXPECT_EQ(TextAt(f, FileItemField(42, LABEL), 256), LABEL_SQLPATH);
    EXPECT_EQ(FileValue(f, 42), "D:\\VZ5DB");
    EXPECT_EQ(ValueAt<int32_t>(f, FileItemField(42, TYPE)), 1);
    EXPECT_EQ(ValueAt<int32_t>(f, FileItemField(3, TYPE)), 12);
    EXPECT_EQ(TextAt(f, FileItemField(0, KEY), 100), "DevAttestationNo");
    EXPECT_EQ(TextAt(f, FileItemField(299, KEY), 100), "Res[46]");

    // SaveSysInertia rewrites both files, and only then does the inertia field change from 0.
    ASSERT_EQ(SaveSysInertia(1234.5f), 1);
    f = ReadBytes(root_.MainFile());
    EXPECT_EQ(ValueAt<float>(f, HEADER_SIZE + INERTIA), 1234.5f);
    EXPECT_EQ(ReadBytes(root_.BackupFile()), f);
}

// A missing or damaged main file: the load takes the backup and repairs the main file.
TEST_F(EnvLibrary, LoadFallsBackToBackupForMissingOrDamagedMainFile) {
    struct Case {
        const char* name;
        void (*damage)(const std::string& path);
        int status; // a missing main file is reported until the next load
    };
    const Case cases[] = {
        {"missing", [](const std::string& p) { vz5test::MakeWritable(p); std::filesystem::remove(p); }, 0},
        {"wrong magic",
         [](const std::string& p) {
             Bytes b = ReadBytes(p);
             // The magic changes along with item 42. If a load used this file, it would return
             // D:\FROMDAMAGED instead of the stored value.
             PutText(b, 4, 100, "SYSOTHERSYS");
             PutText(b, FileItemField(42, VALUE), 256, "D:\\FROMDAMAGED");
             WriteBytes(p, b);
         },
         1},
        {"truncated",
         [](const std::string& p) {
             Bytes b = ReadBytes(p);
             // 100000 bytes is shorter than FILE_SIZE.
             b.resize(100000);
             WriteBytes(p, b);
         },
         1},
        {"empty", [](const std::string& p) { WriteBytes(p, Bytes()); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempRoot root;
        Load();
        StoreValue(42, "D:\\STATIONDB");
        // Load asserts that nothing is loaded, and the damage must be in place before the load
        // sequence reads the files.
        Unload();
        c.damage(root.MainFile());

        Load();
        Bytes rec = Record();
        // Only the missing case reports 0; damaged main files still give 1.
        EXPECT_EQ(last_status_, c.status);
        // The value stored before the damage comes back, so it came from the backup.
        EXPECT_EQ(Value(rec, 42), "D:\\STATIONDB");
        Bytes f = ReadBytes(root.MainFile());
        ASSERT_EQ(f.size(), FILE_SIZE);
        EXPECT_EQ(TextAt(f, 4, 100), "SYSMORVANTESYS");
        EXPECT_EQ(FileValue(f, 42), "D:\\STATIONDB");
        Unload();
    }
}

TEST_F(EnvLibrary, BothFilesDamagedRecreatesFromDefaults) {
    Load();
    StoreValue(42, "D:\\STATIONDB");
    Unload();
    // With both magics changed, no file matches the expected magic.
    for (const std::string& p : {root_.MainFile(), root_.BackupFile()}) {
        Bytes b = ReadBytes(p);
        PutText(b, 4, 100, "NOTANENVFILE");
        WriteBytes(p, b);
    }
    Load();
    Bytes rec = Record();
    EXPECT_EQ(last_status_, 1);
    // The stored value is lost, and the default returns.
    EXPECT_EQ(Value(rec, 42), "D:\\VZ5DB");
    Bytes f = ReadBytes(root_.MainFile());
    EXPECT_EQ(TextAt(f, 4, 100), "SYSMORVANTESYS");
    EXPECT_EQ(ReadBytes(root_.BackupFile()), f);
}

TEST_F(EnvLibrary, MergeResetsItemsWhoseLabelChanged) {
    ConfiguredStation();
    Unload();
    Bytes f = ReadBytes(root_.MainFile());
    // Item 42: a label from an older release, reset with its value.
    PutText(f, FileItemField(42, LABEL), 256, "OLD_LABEL");
    PutText(f, FileItemField(42, VALUE), 256, "D:\\OLD");
    // Item 107: the label matches (in another case), so value, key and type stay.
    PutText(f, FileItemField(170, VALUE), 256, "d:\\mine\\ids.ini");
    PutText(f, FileItemField(170, KEY), 100, "OtherKey");
    // Type 4 is set here. The later check shows the value returned without upper-casing under this
    // type.
    PutValue<int32_t>(f, FileItemField(170, TYPE), 4);
    std::string lowerLabel = LABEL_PARAMID;
    // Only the letters ID change case, so the label differs from the default only in case, which
    // the merge accepts as matching.
    lowerLabel.replace(lowerLabel.find("ID"), 2, "id");
    PutText(f, FileItemField(170, LABEL), 256, lowerLabel);
    // Reserved row 260 always takes the default in the working copy.
    PutText(f, FileItemField(260, VALUE), 256, "stored");
    WriteBytes(root_.MainFile(), f);

    Load();
    Bytes rec = Record();
    EXPECT_EQ(Value(rec, 42), "D:\\VZ5DB");
    EXPECT_EQ(TextAt(rec, ItemField(42, LABEL), 256), LABEL_SQLPATH);
    EXPECT_EQ(Value(rec, 170), "d:\\mine\\ids.ini"); // type 4 now: kept as stored
    EXPECT_EQ(TextAt(rec, ItemField(170, KEY), 100), "OtherKey");
    // Item 42 forced a merge, and the merge puts the default into row 260.
    EXPECT_EQ(Value(rec, 260), RESERVED_VALUE);

    Bytes saved = ReadBytes(root_.MainFile());
    EXPECT_EQ(FileValue(saved, 42), "D:\\VZ5DB");
    EXPECT_EQ(TextAt(saved, FileItemField(42, LABEL), 256), LABEL_SQLPATH);
    EXPECT_EQ(FileValue(saved, 170), "d:\\mine\\ids.ini");
    EXPECT_EQ(ReadBytes(root_.BackupFile()), saved);
}

TEST_F(EnvLibrary, ReservedRowsKeepStoredValuesWhileNothingElseChanges) {
    ConfiguredStation();
    Unload();
    Bytes f = ReadBytes(root_.MainFile());
    PutText(f, FileItemField(260, VALUE), 256, "stored");
    WriteBytes(root_.MainFile(), f);

    Load();
    Bytes rec = Record();
    EXPECT_EQ(Value(rec, 260), "stored");
    // No label differs, so the load writes nothing and row 260 keeps "stored".
    EXPECT_EQ(ReadBytes(root_.MainFile()), f); // nothing merged, nothing written
}

TEST_F(EnvLibrary, ValuesAreNormalisedByType) {
    struct Case {
        int item;
        const char* stored;
        const char* returned;
    };
    const Case cases[] = {
        {78, "com2,9600,none,8,1", "COM2,9600,NONE,8,1"}, // port
        {240, "http://host:81/Services/jcxService.asmx",
         "http://host:81/Services/jcxService.asmx"},                                   // free text
        {3, "Vz5,SQL Server,(local),1,vz5,sa, ", "Vz5,SQL Server,(local),1,vz5,sa, "}, // data source
        {170, "d:\\vz5\\\xB2\xE2x.ini", "D:\\VZ5\\\xB2\xE2X.INI"}, // double-byte characters untouched
        {236, "1.5e", "1.5E"},
    };
    ConfiguredStation();
    Unload();
    Bytes f = ReadBytes(root_.MainFile());
    for (const Case& c : cases)
        PutText(f, FileItemField(c.item, VALUE), 256, c.stored);
    WriteBytes(root_.MainFile(), f);

    Load();
    Bytes rec = Record();
    for (const Case& c : cases)
        EXPECT_EQ(Value(rec, c.item), c.returned) << c.item;
    // The stored path record is handed out as stored.
    Bytes raw(RECORD_SIZE);
    // GetSysPathEnv hands out the values as stored, without normalisation.
    EXPECT_EQ(GetSysPathEnv(raw.data()), 1);
    for (const Case& c : cases)
        EXPECT_EQ(Value(raw, c.item), c.stored) << c.item;

    // A save stores normalised values.
    PutText(rec, ItemField(79, VALUE), 256, "com9,4800,even,7,2");
    ASSERT_EQ(SaveSysEnv(rec.data(), 0), 1);
    EXPECT_EQ(FileValue(ReadBytes(root_.MainFile()), 79), "COM9,4800,EVEN,7,2");
}

TEST_F(EnvLibrary, PathRecordBecomesTheDefaultsUntilTheNextLoad) {
    Load();
    StoreValue(42, "D:\\MYDB");
    Bytes raw(RECORD_SIZE);
    EXPECT_EQ(GetSysPathEnv(raw.data()), 1);
    EXPECT_EQ(Value(raw, 42), "D:\\MYDB");

    Bytes def(RECORD_SIZE);
    // After a save, the default record carries the saved value.
    EXPECT_EQ(GetDefaultSysEnv(def.data()), 1);
    EXPECT_EQ(Value(def, 42), "D:\\MYDB");

    // A reload brings back the built-in default for item 42.
    Reload();
    EXPECT_EQ(GetDefaultSysEnv(def.data()), 1);
    EXPECT_EQ(Value(def, 42), "D:\\VZ5DB");
}

TEST_F(EnvLibrary, DefaultRecordKeepsCallersReservedRows) {
    Load();
    Bytes rec = Record();
    for (int i : {215, 216, 217, 218})
        PutText(rec, ItemField(i, VALUE), 256, "mine" + std::to_string(i));
    PutText(rec, ItemField(42, VALUE), 256, "D:\\CHANGED");
    PutText(rec, ItemField(5, VALUE), 256, "x");
    // Rows 215, 217 and 218 keep the caller's text. Row 216 and the ordinary items take defaults.
    EXPECT_EQ(GetDefaultSysEnv(rec.data()), 1);
    EXPECT_EQ(Value(rec, 215), "mine215");
    EXPECT_EQ(Value(rec, 217), "mine217");
    EXPECT_EQ(Value(rec, 218), "mine218");
    EXPECT_NE(Value(rec, 216), "mine216");
    EXPECT_EQ(Value(rec, 42), "D:\\VZ5DB");
    EXPECT_EQ(Value(rec, 5), "D:\\VZ7\\SYSTEM\\BIN");
}

TEST_F(EnvLibrary, ExportImportRoundTripAndDigestCheck) {
    Load();
    StoreValue(42, "D:\\EXPORTED");
    Bytes before = Record();
    // ExportLWPConfig appends .LWPENV to the base name it is given.
    std::string base = root_.Path() + "/station";
    std::string file = base + ".LWPENV";
    ASSERT_EQ(ExportLWPConfig(base.c_str()), 1);
    Bytes exported = ReadBytes(file);
    // The export layout is a 64-byte header that begins with the hex digest, followed by the
    // record exactly as GetSysEnv returns it.
    ASSERT_EQ(exported.size(), 64 + RECORD_SIZE);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), exported.begin() + 64));
    // The buffer holds 32 hex digits and a terminator.
    char digest[33];
    // The digest covers only the record bytes after the 64-byte header.
    ASSERT_EQ(GetMD5Code(reinterpret_cast<const char*>(exported.data() + 64), int(RECORD_SIZE), digest), 1);
    EXPECT_EQ(TextAt(exported, 0, 64), digest);

    // Import of an unchanged export is accepted and leaves the environment as it was.
    EXPECT_EQ(ImportLWPConfig(file.c_str()), 1);
    EXPECT_EQ(Record(), before);

    // The import restores the exported values.
    StoreValue(42, "D:\\LATER");
    EXPECT_EQ(ImportLWPConfig(file.c_str()), 1);
    EXPECT_EQ(Value(Record(), 42), "D:\\EXPORTED");

    // Any one changed byte after the digest is refused and stores nothing.
    StoreValue(42, "D:\\LATER");
    // The first record byte, a byte inside item 42's value and the last byte: each single-bit flip
    // must fail the digest.
    for (size_t off : {size_t(64), 64 + ItemField(42, VALUE) + 3, 64 + RECORD_SIZE - 1}) {
        Bytes bad = exported;
        bad[off] ^= 0x01;
        std::string badFile = root_.Path() + "/bad.LWPENV";
        WriteBytes(badFile, bad);
        EXPECT_EQ(ImportLWPConfig(badFile.c_str()), 0) << off;
        // A refused import leaves the stored value as it was.
        EXPECT_EQ(Value(Record(), 42), "D:\\LATER") << off;
    }

    // A digest in upper case is accepted.
    Bytes upper = exported;
    // Only the 32 digest characters are upper-cased.
    for (int i = 0; i < 32; ++i)
        upper[i] = static_cast<uint8_t>(toupper(upper[i]));
    std::string upperFile = root_.Path() + "/upper.LWPENV";
    WriteBytes(upperFile, upper);
    EXPECT_EQ(ImportLWPConfig(upperFile.c_str()), 1);

    // A cut file fails the digest; a missing one cannot be opened.
    Bytes cut(exported.begin(), exported.end() - 1);
    std::string cutFile = root_.Path() + "/cut.LWPENV";
    WriteBytes(cutFile, cut);
    // A record one byte short fails the digest and gives 0. A file that cannot be opened gives -1.
    EXPECT_EQ(ImportLWPConfig(cutFile.c_str()), 0);
    EXPECT_EQ(ImportLWPConfig((root_.Path() + "/none.LWPENV").c_str()), -1);
    // The export creates no folders, so a missing folder gives -1.
    EXPECT_EQ(ExportLWPConfig((root_.Path() + "/no/such/folder/x").c_str()), -1);
}

// Reads "key=value" of a section of a GB2312 INI file, without the library.
std::string IniValue(const std::string& path, const std::string& section, const std::string& key) {
    std::ifstream in(path);
    std::string line, current;
    while (std::getline(in, line)) {
        // The seed files use CRLF line ends, and getline leaves the '\r'.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // The section name is the text between '[' and ']'.
            current = line.substr(1, line.find(']') - 1);
            continue;
        }
        size_t eq = line.find('=');
        if (current == section && eq != std::string::npos) {
            std::string k = line.substr(0, eq);
            // Trailing spaces of the key and leading spaces of the value are dropped, so "k = v"
            // matches key k with value v.
            while (!k.empty() && k.back() == ' ')
                k.pop_back();
            if (k == key) {
                std::string v = line.substr(eq + 1);
                v.erase(0, v.find_first_not_of(' '));
                return v;
            }
        }
    }
    // "<absent>" tells a missing key apart from an empty value.
    return "<absent>";
}

void WriteText(const std::string& path, const std::string& text) {
    // Binary mode keeps the "\r\n" line ends exactly as written.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST_F(EnvLibrary, SeedFileWithOnlyAVersionGetsItsKeysWrittenBack) {
    // The seed holds only a file version of 100.
    WriteText(root_.SeedFile(), std::string("[LWPENVINFO]\r\n") + KEY_FILE_VERSION + "=100\r\n");
    Load();
    std::string seed = root_.SeedFile();
    // The load rewrites the version as 200 and adds the other keys, with the inertia in
    // three-decimal form.
    EXPECT_EQ(IniValue(seed, "LWPENVINFO", KEY_FILE_VERSION), "200");
    EXPECT_EQ(IniValue(seed, "LWPENVINFO", KEY_LIB_VERSION), "423");
    EXPECT_EQ(IniValue(seed, "AuxParam", KEY_PRINT_TYPE), "0");
    EXPECT_EQ(IniValue(seed, "AuxParam", KEY_INERTIA), "900.000");
    EXPECT_TRUE(vz5test::IsReadOnly(seed)) << "seed file left writable";

    Bytes f = ReadBytes(root_.MainFile());
    EXPECT_EQ(TextAt(f, 4, 100), "SYSMORVANTESYS");
    // Items the seed does not name stay empty, reserved rows from 254 on take the reserved value,
    // and row 253 stays empty.
    EXPECT_EQ(FileValue(f, 42), "");
    EXPECT_EQ(TextAt(f, FileItemField(42, LABEL), 256), LABEL_SQLPATH);
    EXPECT_EQ(FileValue(f, 254), RESERVED_VALUE);
    EXPECT_EQ(FileValue(f, 297), RESERVED_VALUE);
    EXPECT_EQ(FileValue(f, 253), "");

    // Labels match, so the empty values survive the first read.
    Bytes rec = Record();
    // The empty value survives the first read.
    EXPECT_EQ(Value(rec, 42), "");
    EXPECT_EQ(Value(rec, 77), "");
    EXPECT_EQ(Value(rec, 260), RESERVED_VALUE);
}

TEST_F(EnvLibrary, SeedFileValuesAreImportedByLabel) {
    std::string ini = std::string("[File&Path]\r\n") + LABEL_SQLPATH + "=d:\\seeddb\r\n" + LABEL_XMLURL +
                      " = \"http://seed/x\"\r\n" + LABEL_LOCALODBC + "=Vz5,Srv,(local),1,db,sa, \r\n" +
                      "[LWPENVINFO]\r\n" + KEY_FILE_VERSION + "=200\r\n" + KEY_LIB_VERSION + "=423\r\n" +
                      "[AuxParam]\r\n" + KEY_PRINT_TYPE + "=3\r\n" + KEY_INERTIA + "=1234.5\r\n";
    WriteText(root_.SeedFile(), ini);
    // The seed is read-only before the load, and its values are still imported.
    vz5test::MakeReadOnly(root_.SeedFile());
    Load();

    Bytes f = ReadBytes(root_.MainFile());
    EXPECT_EQ(FileValue(f, 42), "D:\\SEEDDB");
    EXPECT_EQ(FileValue(f, 240), "HTTP://SEED/X"); // the seed upper-cases free text too
    // The trailing space of the data-source value in the seed is dropped here.
    EXPECT_EQ(FileValue(f, 3), "Vz5,Srv,(local),1,db,sa,");
    EXPECT_EQ(ValueAt<int16_t>(f, HEADER_SIZE + PRINT_TYPE), 3);
    EXPECT_EQ(ValueAt<float>(f, HEADER_SIZE + INERTIA), 1234.5f);
    EXPECT_EQ(Value(Record(), 42), "D:\\SEEDDB");
    // The inertia key keeps its text "1234.5" rather than a three-decimal rewrite.
    EXPECT_EQ(IniValue(root_.SeedFile(), "AuxParam", KEY_INERTIA), "1234.5");
}

TEST_F(EnvLibrary, ClearAllAndDoCheckRemoveBothFiles) {
    Load();
    Record();
    // Null and wrong arguments give 0 and leave both files. Only the argument used below removes
    // them.
    EXPECT_EQ(ClearAll(nullptr), 0);
    EXPECT_EQ(ClearAll("wrong"), 0);
    EXPECT_TRUE(Exists(root_.MainFile()) && Exists(root_.BackupFile()));

    EXPECT_EQ(ClearAll("QZKM"), 1);
    EXPECT_FALSE(Exists(root_.MainFile()) || Exists(root_.BackupFile()));
    // The in-memory record survives and the next save writes both files again.
    EXPECT_EQ(Value(Record(), 42), "D:\\VZ5DB");
    ASSERT_EQ(SaveSysInertia(12.5f), 1);
    Bytes f = ReadBytes(root_.MainFile());
    EXPECT_EQ(ValueAt<float>(f, HEADER_SIZE + INERTIA), 12.5f);
    EXPECT_EQ(FileValue(f, 42), "D:\\VZ5DB");
    EXPECT_EQ(ReadBytes(root_.BackupFile()), f);

    // DoCheck also removes both files and returns 1.
    EXPECT_EQ(DoCheck(), 1);
    EXPECT_FALSE(Exists(root_.MainFile()) || Exists(root_.BackupFile()));
}

TEST_F(EnvLibrary, BadArgumentsAreRefusedWithoutTouchingMemory) {
    Load();
    // Null buffers give 0. Null names give -1, as do names too long, below.
    EXPECT_EQ(GetSysEnv(nullptr), 0);
    EXPECT_EQ(GetSysPathEnv(nullptr), 0);
    EXPECT_EQ(GetDefaultSysEnv(nullptr), 0);
    EXPECT_EQ(SaveSysEnv(nullptr, 0), 0);
    EXPECT_EQ(ExportLWPConfig(nullptr), -1);
    EXPECT_EQ(ImportLWPConfig(nullptr), -1);
    EXPECT_EQ(LoadSpecialFun(nullptr, nullptr), 0);
    char out[64];
    EXPECT_EQ(GetMD5Code(nullptr, 3, out), 0);

    std::string longName(5000, 'x');
    EXPECT_EQ(ExportLWPConfig(longName.c_str()), -1);
    EXPECT_EQ(ImportLWPConfig(longName.c_str()), -1);

    // A record without a single terminator: values are normalised within their
    // fields, and the foreign labels are reset by the next read.
    Bytes junk(RECORD_SIZE, 'a');
    // A record of all 'a' with no terminators is still saved.
    ASSERT_EQ(SaveSysEnv(junk.data(), 0), 1);
    Bytes f = ReadBytes(root_.MainFile());
    // Item 7 holds 256 'A': it is upper-cased within its field, and the text does not run into the
    // next field.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&f[FileItemField(7, VALUE)]), 256),
              std::string(256, 'A'));
    // Labels of 'a' differ from the defaults, so the next read resets item 42.
    EXPECT_EQ(Value(Record(), 42), "D:\\VZ5DB");
}

TEST_F(EnvLibrary, SpecialFunctionTextAndSettings) {
    Load();
    SpecialFunSet set;
    // Filling with 0x55 makes visible any field the load leaves untouched.
    memset(&set, 0x55, sizeof set);
    set.flags[4] = 7;
    // The text is twelve flags, the date field "0:1:2", and three further numbers.
    ASSERT_EQ(LoadSpecialFun("1,1,0,0,0,1,0,0,0,0,0,0,0:1:2,0,0,0", &set), 1);
    const int flags[12] = {1, 1, 0, 0, 7, 1, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(set.flags[i], flags[i]) << i;
    EXPECT_EQ(set.dateCount, 3);
    EXPECT_EQ(set.dateOrder[0], 0);
    EXPECT_EQ(set.dateOrder[2], 2);
    // Slot 8 holds 8 although the text gave three entries, because unfilled slots hold their
    // index.
    EXPECT_EQ(set.dateOrder[8], 8);
    for (int v : set.further)
        EXPECT_EQ(v, 0);

    struct OrderCase {
        const char* text;
        int count;
        int order[3];
    };
    const OrderCase orders[] = {
        {"0,0,0,0,0,0,0,0,0,0,0,0, 2 : 0 :1 ,5", 3, {2, 0, 1}},
        {"0,0,0,0,0,0,0,0,0,0,0,0,4::5", 1, {4, 1, 2}},
        {"0,0,0,0,0,0,0,0,0,0,0,0", 0, {0, 1, 2}},
        {"0,0,0,0,0,0,0,0,0,0,0,0,1:2:3:4:5:6:7:8:9:10:11", 9, {1, 2, 3}},
    };
    for (const OrderCase& c : orders) {
        ASSERT_EQ(LoadSpecialFun(c.text, &set), 1);
        EXPECT_EQ(set.dateCount, c.count) << c.text;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(set.dateOrder[k], c.order[k]) << c.text;
    }

    ASSERT_EQ(
        LoadSpecialFun("1,2,3,4,5,6,7,8,9,10,11,12,2:0:1,13,14,15,16,17,18,19,20,21,22,23,24,25,26x", &set),
        1);
    set.flags[4] = 5;
    const std::string expected = "1,2,3,4,5,6,7,8,9,10,11,12,2:0:1,13,14,15,16,17,18,19,20,21,22,23,24,25,26";
    char out[256];
    memset(out, '#', sizeof out);
    // The text must fit with its terminator: nothing is written otherwise.
    EXPECT_EQ(MakeSpecialFun(&set, out, unsigned(expected.size())), -2);
    EXPECT_EQ(out[0], '#');
    EXPECT_EQ(MakeSpecialFun(&set, out, unsigned(expected.size() + 1)), 1);
    EXPECT_EQ(std::string(out), expected);
    // Nothing is written past the terminator.
    EXPECT_EQ(out[expected.size() + 1], '#');
    EXPECT_STREQ(set.dateText, "2:0:1");
    EXPECT_EQ(MakeSpecialFun(&set, nullptr, 100), 0);
    EXPECT_EQ(MakeSpecialFun(nullptr, out, 100), -1);
}

TEST_F(EnvLibrary, MD5DigestMatchesReferenceVectors) {
    Load();
    struct Case {
        std::string data, digest;
    };
    // Known digests, in lower-case hex. The 55- and 56-byte inputs sit on either side of the point
    // where the length no longer fits in the same 64-byte block.
    const Case cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
        // Lengths around the padding boundary of a block.
        {std::string(55, 'x'), "04364420e25c512fd958a70738aa8f72"},
        {std::string(56, 'x'), "668a72d5ba17f08e62dabcafad6db14b"},
        {std::string(64, 'x'), "c1bb4f81d892b2d57947682aeb252456"},
    };
    for (const Case& c : cases) {
        char out[40];
        memset(out, '#', sizeof out);
        ASSERT_EQ(GetMD5Code(c.data.data(), int(c.data.size()), out), 1);
        EXPECT_EQ(std::string(out), c.digest) << c.data.size() << " bytes";
        // Exactly 32 digits and a terminator are written, so byte 33 keeps '#'.
        EXPECT_EQ(out[33], '#');
    }
}

} // namespace
