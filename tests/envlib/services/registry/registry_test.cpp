// The registry exports on the platform's registry: under Wine the registry
// of the test prefix, on POSIX the registry files of the test's own root.
// Another process is a host program that loads the real library. Under Wine
// every key a test makes has a name of that test run alone and is removed
// at its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "attachedstation.h"
#include "dorlix.h"
#include "hexbytes.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "station.h"
#include "testhost.h"

namespace {

using vz5test::Hex;

// The station is attached once for the whole program and shared by every test. The fixture reaches
// it through station_, whose scratch folder and entries the POSIX file tests inspect.
const vz5test::AttachedStation* const g_attached = vz5test::AttachOncePerProgram("vz5-registry");

void* const kClasses = DORLIX_HKEY_CLASSES_ROOT;
void* const kUser = DORLIX_HKEY_CURRENT_USER;
void* const kMachine = DORLIX_HKEY_LOCAL_MACHINE;

// A name of this test run alone: under Wine the tests share the prefix's registry.
std::string Unique(const std::string& stem) {
    // The process id is appended, so two test programs running at once under one prefix make
    // different keys. Tests within one run still need stems of their own, as each test below uses.
    return stem + std::to_string(plat::CurrentProcessId());
}

// The host's answer, without its line end.
std::string Host(const std::vector<std::string>& args) {
    // Runs the host once per call and takes its output. The loop strips '\n' and '\r' alike, so "1
    // 1520\r\n" compares as "1 1520".
    std::string out = vz5test::RunProgram(vz5test::BuiltProgram("test_envlib_registry_host"), args).out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

// One value as the platform layer reads it, without the library. When found is false, type and
// data stay 0 and empty, so two missing values compare equal.
struct Raw {
    bool found = false;
    uint32_t type = 0;
    std::string data;
    bool operator==(const Raw& o) const { return found == o.found && type == o.type && data == o.data; }
};
// Printed by gtest when an expectation on two Raw values fails. The data goes out as hex so that
// NULs and GB2312 bytes stay visible.
std::ostream& operator<<(std::ostream& os, const Raw& r) {
    return os << (r.found ? "type " + std::to_string(r.type) + " data " + Hex(r.data) : std::string("none"));
}

// The name may be "" for a key's default value, as the association and alias tests use it.
Raw QueryRaw(void* root, const std::string& key, const char* name) {
    Raw r;
    r.found = plat::QueryRegValue(root, key.c_str(), name, r.type, r.data);
    return r;
}

// The data must be the exact bytes stored, so a NUL the registry kept has to be part of text,
// which the callers add as nul.
Raw Text(const std::string& text) {
    return Raw{true, plat::kRegSz, text};
}

// GetQueryValueS into a buffer larger than its 100 bytes; "<0>" for result 0.
std::string QueryText(void* root, const char* key, const char* name) {
    // Twenty bytes of slack lie past the 100 the library may use, all '#', so a write beyond the
    // 100th byte shows as a changed out[100].
    char out[120];
    std::memset(out, '#', sizeof out);
    const int r = GetQueryValueS(root, key, name, out);
    EXPECT_EQ(out[100], '#') << "written beyond the caller's 100 bytes";
    // With result 1 the text runs to its first NUL. Any other result becomes a marker such as
    // "<0>" or "<2>", which none of the stored texts here equals, so a failed query never passes
    // as a text.
    return r == 1 ? std::string(out) : (r == 0 ? "<0>" : "<" + std::to_string(r) + ">");
}

class Registry : public ::testing::Test {
  protected:
    // Keys are removed in the reverse order of marking, so a key marked later, which may lie below
    // an earlier one, goes before its parent.
    void TearDown() override {
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            RemoveTree(it->first, it->second);
    }
    // Marks a key the test may make as its own: the first part of its path
    // that does not exist yet goes again, with everything below it, at the end.
    std::string Own(void* root, const std::string& path) {
        // Tries each prefix that ends before a backslash, then the whole path. For
        // "Software\Vz5RegShared1234", "Software" opens and the full path does not, so the full
        // path is recorded. If every part exists, nothing is recorded and the key stays after the
        // test.
        for (std::size_t end = path.find('\\');; end = path.find('\\', end + 1)) {
            const std::string part = path.substr(0, end);
            if (!plat::OpenRegKey(root, part.c_str())) {
                made_.emplace_back(root, part);
                break;
            }
            // With end at npos the part was the whole path. Stopping here keeps end + 1 from
            // wrapping to 0, which would start the search over.
            if (end == std::string::npos) break;
        }
        return path;
    }
    // Under Wine the prefix keeps the registry; on POSIX the test's root
    // goes with everything in it.
    static void RemoveTree(void* root, const std::string& path) {
#ifdef _WIN32
        // Only the low 32 bits of the root are kept and then sign-extended. On a 64-bit build a
        // root held as 0x80000001 becomes the handle 0xFFFFFFFF80000001, the form Windows gives
        // its predefined keys.
        const auto value = static_cast<int32_t>(reinterpret_cast<uintptr_t>(root));
        ::RegDeleteTreeA(reinterpret_cast<HKEY>(static_cast<intptr_t>(value)), path.c_str());
#else
        (void)root;
        (void)path;
#endif
    }
    const vz5test::Station& station_ = g_attached->Get();
    // Pairs of root and path for TearDown to remove; only Own adds to it.
    std::vector<std::pair<void*, std::string>> made_;
};

TEST_F(Registry, ValueWrittenByOneProcessIsReadByAnother) {
    // The host gets the root as the hex "80000001" and must reach the same key this process
    // reaches through kUser.
    const std::string key = Own(kUser, Unique("Software\\Vz5RegShared"));
    ASSERT_EQ(CreateNewKey(kUser, key.c_str()), 1);
    // The other process writes a GB2312 text, this one reads it.
    const std::string line = "\xbc\xec\xb2\xe2\xcf\xdf 2"; // 检测线 2
    // The text goes as hex so that its GB2312 bytes pass the command line unchanged. The host
    // answers with the library's result alone.
    EXPECT_EQ(Host({"sets", "80000001", key, "Line", Hex(line)}), "1");
    EXPECT_EQ(QueryText(kUser, key.c_str(), "Line"), line);
    // This one writes, the other reads: a number, a changed text, a deletion.
    ASSERT_EQ(SetValueKeyLong(kUser, key.c_str(), "Count", 1520), 1);
    // The host prints the result, then the number, so "1 1520" is a found number.
    EXPECT_EQ(Host({"getl", "80000001", key, "Count"}), "1 1520");
    ASSERT_EQ(SetValueKeyString(kUser, key.c_str(), "Line", "lane 3"), 1);
    EXPECT_EQ(Host({"gets", "80000001", key, "Line"}), "1 " + Hex("lane 3"));
    ASSERT_EQ(DeleteValue(kUser, key.c_str(), "Count"), 1);
    // A deleted value still gives result 1, with -1 as the number, as the number test below shows
    // for any missing value.
    EXPECT_EQ(Host({"getl", "80000001", key, "Count"}), "1 -1");
    // And back: the other process's change shows here at the next call.
    EXPECT_EQ(Host({"sets", "80000001", key, "Line", Hex("lane 4")}), "1");
    // This process's next query must see the host's write, "lane 4", and not the "lane 3" it wrote
    // itself.
    EXPECT_EQ(QueryText(kUser, key.c_str(), "Line"), "lane 4");
}

TEST_F(Registry, WritersInSeveralProcessesLoseNoValue) {
    const std::string key = Own(kUser, Unique("Software\\Vz5RegBusy"));
    ASSERT_EQ(CreateNewKey(kUser, key.c_str()), 1);
    // Three writers, two hosts and this process, each write 120 values under their own prefix a, b
    // and c into the one key at the same time.
    constexpr int kEach = 120;
    const std::string host = vz5test::BuiltProgram("test_envlib_registry_host");
    vz5test::Child a, b;
    ASSERT_TRUE(a.Start(host, {"fill", "80000001", key, "a", std::to_string(kEach)}));
    ASSERT_TRUE(b.Start(host, {"fill", "80000001", key, "b", std::to_string(kEach)}));
    int mine = 0;
    for (int i = 0; i < kEach; ++i)
        mine += SetValueKeyLong(kUser, key.c_str(), ("c" + std::to_string(i)).c_str(), i);
    EXPECT_EQ(mine, kEach);
    int codeA = -1, codeB = -1;
    // Each host gets up to 120000 ms. An exit code of 0 means every one of its 120 writes gave 1.
    ASSERT_TRUE(a.Wait(120000, &codeA));
    ASSERT_TRUE(b.Wait(120000, &codeB));
    EXPECT_EQ(codeA, 0);
    EXPECT_EQ(codeB, 0);
    int lost = 0;
    for (const char* prefix : {"a", "b", "c"}) {
        for (int i = 0; i < kEach; ++i) {
            int value = -1;
            // The result is not checked: a missing value leaves -1, which never equals i, so it
            // counts as lost.
            GetQueryValueL(kUser, key.c_str(), (prefix + std::to_string(i)).c_str(), &value);
            lost += value != i;
        }
    }
    EXPECT_EQ(lost, 0);
}

TEST_F(Registry, SetOnAMissingKeyGivesZeroAndCreatesNothing) {
    // Own finds the parent missing and records it, so TearDown would remove it even if a refused
    // call had made it.
    const std::string parent = Own(kUser, Unique("Software\\Vz5RegMissing"));
    const std::string key = parent + "\\Deeper";
    EXPECT_EQ(SetValueKeyString(kUser, key.c_str(), "Name", "x"), 0);
    EXPECT_EQ(SetValueKeyLong(kUser, key.c_str(), "Count", 1), 0);
    EXPECT_EQ(DeleteValue(kUser, key.c_str(), "Name"), 0);
    EXPECT_EQ(DeleteKey(kUser, key.c_str()), 0);
    // Neither the parent nor the deeper key may exist after the four refused calls.
    EXPECT_FALSE(plat::OpenRegKey(kUser, parent.c_str()));
    EXPECT_FALSE(plat::OpenRegKey(kUser, key.c_str()));
    if (!vz5test::kWindows) {
        // No registry file, nor its lock, was made for it.
        for (const std::string& entry : station_.Entries()) {
            const std::string name = std::filesystem::path(entry).filename().string();
            EXPECT_EQ(name.find(".reg"), std::string::npos) << entry;
        }
    }
}

TEST_F(Registry, NumberQueriesGiveMinusOneForAnythingButANumber) {
    const std::string key = Own(kUser, Unique("Software\\Vz5RegNumbers"));
    ASSERT_EQ(CreateNewKey(kUser, key.c_str()), 1);
    ASSERT_EQ(SetValueKeyString(kUser, key.c_str(), "Text", "12"), 1);
    ASSERT_EQ(SetValueKeyLong(kUser, key.c_str(), "Ten", 10), 1);
    ASSERT_EQ(SetValueKeyLong(kUser, key.c_str(), "Negative", -5), 1);
    // The same bytes serve two values: binary with 4 bytes, and a DWORD only 2 bytes long. The
    // number query must refuse both.
    const unsigned char bytes[4] = {1, 0, 0, 0};
    ASSERT_TRUE(plat::SetRegValue(kUser, key.c_str(), "Binary", plat::kRegBinary, bytes, 4));
    ASSERT_TRUE(plat::SetRegValue(kUser, key.c_str(), "Short", plat::kRegDword, bytes, 2));
    const std::string absent = key + "\\Absent";
    const struct {
        const char* key;
        const char* name;
        int expected;
    } cases[] = {
        {key.c_str(), "Text", -1},     {key.c_str(), "Ten", 10},    {key.c_str(), "tEN", 10},
        {key.c_str(), "Negative", -5}, {key.c_str(), "Binary", -1}, {key.c_str(), "Short", -1},
        {key.c_str(), "Missing", -1},  {absent.c_str(), "Ten", -1}, {nullptr, "Ten", -1},
    };
    for (const auto& c : cases) {
        // Preset to 12345 so that each case proves the query wrote its answer. A text holding
        // digits, a missing value, a missing key and a null key all give result 1 with -1. Only a
        // null out pointer gives 0.
        int out = 12345;
        EXPECT_EQ(GetQueryValueL(kUser, c.key, c.name, &out), 1) << c.name;
        EXPECT_EQ(out, c.expected) << (c.key ? c.key : "(null)") << " " << c.name;
    }
    EXPECT_EQ(GetQueryValueL(kUser, key.c_str(), "Ten", nullptr), 0);
}

TEST_F(Registry, TextQueriesGiveAtMost99BytesOfATextValue) {
    const std::string key = Own(kUser, Unique("Software\\Vz5RegTexts"));
    ASSERT_EQ(CreateNewKey(kUser, key.c_str()), 1);
    // Two bytes of one character. The cases below place it across, or just within, the 99-byte
    // limit.
    const std::string gb = "\xb9\xdc"; // 管
    const struct {
        const char* name;
        std::string stored;
        std::string expected;
    } cases[] = {
        {"Short", "lane 2", "lane 2"},
        {"Empty", "", ""},
        {"Exact", std::string(99, 'a'), std::string(99, 'a')},
        {"Long", std::string(150, 'b'), std::string(99, 'b')},
        // The character across the 99th byte is left out whole.
        {"Split", std::string(98, 'c') + gb + "d", std::string(98, 'c')},
        {"Fits", std::string(97, 'e') + gb + "f", std::string(97, 'e') + gb},
    };
    // In "Split" the character would take bytes 99 and 100, so it is dropped and 98 bytes remain.
    // In "Fits" it takes bytes 98 and 99, so all 99 bytes come back.
    for (const auto& c : cases) {
        ASSERT_EQ(SetValueKeyString(kUser, key.c_str(), c.name, c.stored.c_str()), 1);
        EXPECT_EQ(QueryText(kUser, key.c_str(), c.name), c.expected) << c.name;
    }
    // A text stored with its NUL, or one to be expanded, reads the same.
    ASSERT_TRUE(plat::SetRegValue(kUser, key.c_str(), "WithNul", plat::kRegSz, "abc", 4));
    EXPECT_EQ(QueryText(kUser, key.c_str(), "WithNul"), "abc");
    // The query returns an expandable text as stored, with %TEMP% kept.
    ASSERT_TRUE(plat::SetRegValue(kUser, key.c_str(), "Expand", plat::kRegExpandSz, "%TEMP%\\x", 9));
    EXPECT_EQ(QueryText(kUser, key.c_str(), "Expand"), "%TEMP%\\x");
    ASSERT_EQ(SetValueKeyLong(kUser, key.c_str(), "Number", 7), 1);
    // A DWORD read by the text query gives result 0, as do a missing value, a missing key, a null
    // key and a null buffer below.
    EXPECT_EQ(QueryText(kUser, key.c_str(), "Number"), "<0>");
    EXPECT_EQ(QueryText(kUser, key.c_str(), "Missing"), "<0>");
    EXPECT_EQ(QueryText(kUser, (key + "\\Absent").c_str(), "Short"), "<0>");
    EXPECT_EQ(QueryText(kUser, nullptr, "Short"), "<0>");
    EXPECT_EQ(GetQueryValueS(kUser, key.c_str(), "Short", nullptr), 0);
    // SetValueKeyString counts the text without its NUL; the registry stores
    // the NUL that follows, as NT-family Windows does.
    EXPECT_EQ(QueryRaw(kUser, key, "Short"), Text(std::string("lane 2", 7)));
    // Six of the seven bytes are stored, so "lane 2" lies in the registry with no NUL. The query
    // must still end the text after those six bytes.
    ASSERT_TRUE(plat::SetRegValue(kUser, key.c_str(), "Cut", plat::kRegSz, "lane 2X", 6));
    EXPECT_EQ(QueryRaw(kUser, key, "Cut"), Text("lane 2")) << "no NUL follows the count";
    EXPECT_EQ(QueryText(kUser, key.c_str(), "Cut"), "lane 2");
}

TEST_F(Registry, NamesCompareWithoutRegardToCaseAndNullNamesTheDefault) {
    const std::string key = Own(kUser, Unique("Software\\Vz5RegCase"));
    // Mixed and MIXED name one key, so the second creation gives 1. The values set through "mixed"
    // and "Mixed" land in the same key, and "NAME" replaces "Name".
    ASSERT_EQ(CreateNewKey(kUser, (key + "\\Mixed").c_str()), 1);
    EXPECT_EQ(CreateNewKey(kUser, (key + "\\MIXED").c_str()), 1) << "exists already";
    ASSERT_EQ(SetValueKeyString(kUser, (key + "\\mixed").c_str(), "Name", "one"), 1);
    ASSERT_EQ(SetValueKeyString(kUser, (key + "\\Mixed").c_str(), "NAME", "two"), 1);
    EXPECT_EQ(QueryText(kUser, (key + "\\MiXeD").c_str(), "name"), "two");
    // A null name sets the default value; "" reads it back, and a null name deletes it.
    ASSERT_EQ(SetValueKeyString(kUser, key.c_str(), nullptr, "default"), 1);
    EXPECT_EQ(QueryText(kUser, key.c_str(), ""), "default");
    EXPECT_EQ(DeleteValue(kUser, key.c_str(), nullptr), 1);
    EXPECT_EQ(QueryText(kUser, key.c_str(), nullptr), "<0>");
    EXPECT_EQ(DeleteValue(kUser, (key + "\\MIXED").c_str(), "name"), 1);
    // Deleting "name" through MIXED removed the value set as "NAME", so a second deletion finds
    // nothing.
    EXPECT_EQ(DeleteValue(kUser, (key + "\\Mixed").c_str(), "Name"), 0) << "deleted already";
}

TEST_F(Registry, DeleteKeyRefusesAKeyWithSubkeys) {
    const std::string parent = Own(kUser, Unique("Software\\Vz5RegTree"));
    const std::string child = parent + "\\Child";
    ASSERT_EQ(CreateNewKey(kUser, child.c_str()), 1); // makes the parent as well
    ASSERT_EQ(SetValueKeyString(kUser, parent.c_str(), "Keep", "yes"), 1);
    // With a subkey present the parent is refused, and both the child and the parent's value stay.
    EXPECT_EQ(DeleteKey(kUser, parent.c_str()), 0);
    EXPECT_TRUE(plat::OpenRegKey(kUser, child.c_str()));
    EXPECT_EQ(QueryText(kUser, parent.c_str(), "Keep"), "yes");
    EXPECT_EQ(DeleteKey(kUser, child.c_str()), 1);
    EXPECT_FALSE(plat::OpenRegKey(kUser, child.c_str()));
    EXPECT_EQ(DeleteKey(kUser, child.c_str()), 0) << "gone already";
    // With no subkeys left the key goes, though it still holds the value Keep.
    EXPECT_EQ(DeleteKey(kUser, parent.c_str()), 1) << "with its values";
    EXPECT_FALSE(plat::OpenRegKey(kUser, parent.c_str()));
    EXPECT_EQ(DeleteKey(kUser, nullptr), 0);
    EXPECT_EQ(DeleteKey(kUser, ""), 0) << "the root itself";
}

TEST_F(Registry, BadRootsAndNullPathsAreRefused) {
    const std::string key = Own(kUser, Unique("Software\\Vz5RegRoots"));
    for (void* root :
         {static_cast<void*>(nullptr), reinterpret_cast<void*>(static_cast<size_t>(0x12345678u))}) {
        EXPECT_EQ(CreateNewKey(root, key.c_str()), 0);
        EXPECT_EQ(SetValueKeyLong(root, key.c_str(), "n", 1), 0);
        int n = 0;
        EXPECT_EQ(GetQueryValueL(root, key.c_str(), "n", &n), 1);
        EXPECT_EQ(n, -1);
    }
    EXPECT_EQ(CreateNewKey(kUser, nullptr), 0);
    ASSERT_EQ(CreateNewKey(kUser, key.c_str()), 1);
    // A null text is refused. The text query below finds no value "n", which shows nothing was
    // stored.
    EXPECT_EQ(SetValueKeyString(kUser, key.c_str(), "n", nullptr), 0);
    EXPECT_EQ(SetValueKeyString(kUser, nullptr, "n", "x"), 0);
    EXPECT_EQ(SetValueKeyLong(kUser, nullptr, "n", 1), 0);
    EXPECT_EQ(DeleteValue(kUser, nullptr, "n"), 0);
    EXPECT_EQ(QueryText(kUser, key.c_str(), "n"), "<0>");
}

TEST_F(Registry, CreateShutKeyMakesTheFourKeysOfAnAssociation) {
    // The extension carries the process id. Own marks both ".ext" and the class key "extFile" for
    // TearDown.
    const std::string ext = Unique("vz5t");
    const std::string cls = ext + "File";
    Own(kClasses, "." + ext);
    Own(kClasses, cls);
    const std::string program = "C:\\Station\\\xb2\xe9\xbf\xb4.exe"; // 查看.exe
    // "*.ext" gives the extension key ".ext" and the class name: the extension without its dot,
    // followed by "File". The icon value is the program, a comma and the index 3. The command is
    // the program, a quoted %1 and a trailing space.
    ASSERT_EQ(CreateShutKey(("*." + ext).c_str(), program.c_str(), 3), 1);
    // Each default value with its terminating NUL, as the shell reads them.
    const std::string nul(1, '\0');
    EXPECT_EQ(QueryRaw(kClasses, "." + ext, ""), Text(cls + nul));
    EXPECT_TRUE(plat::OpenRegKey(kClasses, cls.c_str()));
    EXPECT_EQ(QueryRaw(kClasses, cls + "\\DefaultIcon", ""), Text(program + ",3" + nul));
    EXPECT_EQ(QueryRaw(kClasses, cls + "\\Shell\\open\\command", ""), Text(program + " \"%1\" " + nul));
    // A null name reads the same default value, and QueryText drops the NUL that QueryRaw showed.
    EXPECT_EQ(QueryText(kClasses, ("." + ext).c_str(), nullptr), cls);

    // Arguments that name no association make nothing.
    const std::string other = Unique("vz5u");
    Own(kClasses, "." + other);
    Own(kClasses, other + "File");
    const std::string pattern = "*." + other;
    const struct {
        const char* pattern;
        const char* program;
    } bad[] = {
        {nullptr, "x.exe"}, {pattern.c_str(), nullptr}, {"*.", "x.exe"}, {"*", "x.exe"}, {"", "x.exe"}};
    for (const auto& c : bad)
        EXPECT_EQ(CreateShutKey(c.pattern, c.program, 0), 0) << (c.pattern ? c.pattern : "(null)");
    // Not even the pattern that names an extension made a key when its program was null.
    EXPECT_FALSE(plat::OpenRegKey(kClasses, ("." + other).c_str()));
    EXPECT_FALSE(plat::OpenRegKey(kClasses, (other + "File").c_str()));
}

// Remembers what the client alias key holds before a test writes it, and
// puts it back after.
class ClientAlias {
  public:
    // The value named "." in this machine key is what SetODBC writes below.
    static constexpr const char* kKey = "SOFTWARE\\Microsoft\\MSSQLServer\\Client\\ConnectTo";
    // The value is read before the test writes. The destructor restores it with its old type and
    // bytes, or deletes it if there was none.
    ClientAlias() : before_(QueryRaw(kMachine, kKey, ".")) {}
    ~ClientAlias() {
        if (before_.found)
            plat::SetRegValue(kMachine, kKey, ".", before_.type, before_.data.data(),
                              static_cast<uint32_t>(before_.data.size()));
        else
            plat::DeleteRegValue(kMachine, kKey, ".");
    }
    const Raw& Before() const { return before_; }

  private:
    Raw before_;
};

TEST_F(Registry, SetODBCRecordsTheUserAndTheTcpAliasOfTheLocalServer) {
    const std::string name = Unique("Vz5Dsn");
    // Own marks only the first missing part of each path, so an alias key that already exists is
    // never removed.
    const std::string dsn = Own(kMachine, "Software\\ODBC\\ODBC.INI\\" + name);
    Own(kMachine, ClientAlias::kKey);
    // Made after Own, which only opens keys. It is destroyed at the end of the test body, before
    // TearDown removes any marked key.
    const ClientAlias alias;
    const struct {
        const char* name;
        const char* user;
        int result;
    } bad[] = {{nullptr, "sa", -1}, {"", "sa", -1}, {name.c_str(), nullptr, -2}, {nullptr, nullptr, -1}};
    for (const auto& c : bad) {
        EXPECT_EQ(SetODBC(c.name, c.user), c.result);
        // After each refusal there is no DSN key, and the alias value is unchanged.
        EXPECT_FALSE(plat::OpenRegKey(kMachine, dsn.c_str())) << "nothing written";
        EXPECT_EQ(QueryRaw(kMachine, ClientAlias::kKey, "."), alias.Before()) << "nothing written";
    }
    const std::string user = "\xb9\xdc\xc0\xed\xd4\xb1"; // 管理员
    ASSERT_EQ(SetODBC(name.c_str(), user.c_str()), 1);
    const std::string nul(1, '\0');
    EXPECT_EQ(QueryRaw(kMachine, dsn, "LastUser"), Text(user + nul));
    // Each text SetODBC writes keeps its NUL.
    EXPECT_EQ(QueryRaw(kMachine, ClientAlias::kKey, "."), Text("DBMSSOCN,.,1433" + nul));
}

// ---- POSIX: the registry files in the test's root ----

constexpr int64_t kEpochTicks = 116444736000000000ll;

// The file with the time of each key block put as "T" and "F", after
// checking that the two lines of a block tell the same second, one between
// from and to.
std::string WithoutTimes(const std::string& file, int64_t from, int64_t to) {
    std::string out, line;
    // seconds holds the time of the latest key line, so each "#time=" line is checked against the
    // key it follows. Before any key line it is -1.
    int64_t seconds = -1;
    // pos moves past the line and its '\n'. A last line with no '\n' ends the loop before a '\n'
    // is added, so the output ends with '\n' only where the file did.
    for (std::size_t pos = 0; pos < file.size(); pos += line.size() + 1) {
        const std::size_t end = file.find('\n', pos);
        line = file.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // A key line is "[path] seconds". rfind takes the last "] ", the one before the seconds.
        const std::size_t close = line.rfind("] ");
        if (!line.empty() && line[0] == '[' && close != std::string::npos) {
            seconds = std::stoll(line.substr(close + 2));
            EXPECT_TRUE(seconds >= from && seconds <= to) << line;
            out += line.substr(0, close + 2) + "T";
        } else if (line.rfind("#time=", 0) == 0) {
            // The ticks are hex. Less kEpochTicks and divided by 10000000, they must give the key
            // line's second. For example, 1700000000 needs ticks from kEpochTicks +
            // 17000000000000000 up to 9999999 above that.
            const int64_t ticks = static_cast<int64_t>(std::stoull(line.substr(6), nullptr, 16));
            EXPECT_EQ((ticks - kEpochTicks) / 10000000, seconds) << line;
            out += "#time=F";
        } else {
            out += line;
        }
        if (end == std::string::npos) break;
        out += '\n';
    }
    return out;
}

class RegistryFiles : public Registry {
  protected:
    // Every test of this fixture is skipped unless the registry lives in files of the POSIX layer.
    void SetUp() override { VZ5_POSIX_ONLY("the registry files of the POSIX layer"); }
    // The scratch folder serves as the registry root, holding system.reg and user.reg.
    std::string File(const char* name) const { return station_.Scratch(name); }
    std::string Read(const char* name) const { return vz5test::Station::ReadNative(File(name)); }
    void Write(const char* name, const std::string& bytes) const {
        vz5test::Station::WriteNative(File(name), bytes);
    }
};

TEST_F(RegistryFiles, WrittenInWinesFormat) {
    // from and to bracket every write, so each key line's second must lie between them.
    const int64_t from = static_cast<int64_t>(std::time(nullptr));
    ASSERT_EQ(CreateShutKey("*.dat", "D:\\VZ5\\\xb2\xe9\xbf\xb4.exe", 2), 1); // 查看.exe
    ASSERT_EQ(SetODBC("VZ5", "\xb9\xdc\xc0\xed\xd4\xb1"), 1);                 // 管理员
    const char* line = "Software\\VZ5\\Line [1]";
    ASSERT_EQ(CreateNewKey(kMachine, line), 1);
    ASSERT_EQ(SetValueKeyLong(kMachine, line, "Count", 10), 1);
    ASSERT_EQ(SetValueKeyString(kMachine, line, "Say \"hi\"", "a\\b"), 1);
    // Thirty bytes; the file breaks the hex list after 22 with a backslash and goes on after two
    // spaces.
    ASSERT_TRUE(
        plat::SetRegValue(kMachine, line, "Long", plat::kRegBinary, "0123456789abcdefghijklmnopqrst", 30));
    // Without its NUL the text is written as hex(1) with two bytes per character.
    ASSERT_TRUE(plat::SetRegValue(kMachine, line, "Cut", plat::kRegSz, "lane 2X", 6));
    // The name beyond ASCII appears as a \x escape of four hex digits, and -1 as dword:ffffffff.
    ASSERT_EQ(SetValueKeyLong(kMachine, line,
                              "\xa8\xa6"
                              "1",
                              -1),
              1); // é1
    ASSERT_EQ(CreateNewKey(kUser, "SOFTWARE\\VZ5\\Empty"), 1);
    // "Software\vz5" reaches the key first made as "SOFTWARE\VZ5", and the file keeps that first
    // spelling.
    ASSERT_EQ(SetValueKeyLong(kUser, "Software\\vz5", nullptr, 7), 1);
    const int64_t to = static_cast<int64_t>(std::time(nullptr));

    // A text without its NUL is written as bytes, as Wine writes it.
    EXPECT_EQ(WithoutTimes(Read("system.reg"), from, to),
              "WINE REGISTRY Version 2\n"
              ";; All keys relative to REGISTRY\\\\Machine\n"
              "\n"
              "#arch=win32\n"
              "\n"
              "[Software\\\\Classes\\\\.dat] T\n"
              "#time=F\n"
              "@=\"datFile\"\n"
              "\n"
              "[Software\\\\Classes\\\\datFile\\\\DefaultIcon] T\n"
              "#time=F\n"
              "@=\"D:\\\\VZ5\\\\\\x67e5\\x770b.exe,2\"\n"
              "\n"
              "[Software\\\\Classes\\\\datFile\\\\Shell\\\\open\\\\command] T\n"
              "#time=F\n"
              "@=\"D:\\\\VZ5\\\\\\x67e5\\x770b.exe \\\"%1\\\" \"\n"
              "\n"
              "[Software\\\\Microsoft\\\\MSSQLServer\\\\Client\\\\ConnectTo] T\n"
              "#time=F\n"
              "\".\"=\"DBMSSOCN,.,1433\"\n"
              "\n"
              "[Software\\\\ODBC\\\\ODBC.INI\\\\VZ5] T\n"
              "#time=F\n"
              "\"LastUser\"=\"\\x7ba1\\x7406\\x5458\"\n"
              "\n"
              "[Software\\\\VZ5\\\\Line \\[1\\]] T\n"
              "#time=F\n"
              "\"Count\"=dword:0000000a\n"
              "\"Cut\"=hex(1):6c,00,61,00,6e,00,65,00,20,00,32,00\n"
              "\"Long\"=hex:30,31,32,33,34,35,36,37,38,39,61,62,63,64,65,66,67,68,69,6a,6b,6c,\\\n"
              "  6d,6e,6f,70,71,72,73,74\n"
              "\"Say \\\"hi\\\"\"=\"a\\\\b\"\n"
              "\"\\x00e91\"=dword:ffffffff\n");
    // The user file lists "Empty", which has neither values nor subkeys. The machine file leaves
    // out the class key datFile and Software\VZ5, which have only subkeys.
    EXPECT_EQ(WithoutTimes(Read("user.reg"), from, to),
              "WINE REGISTRY Version 2\n"
              ";; All keys relative to REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000\n"
              "\n"
              "#arch=win32\n"
              "\n"
              "[SOFTWARE\\\\VZ5] T\n"
              "#time=F\n"
              "@=dword:00000007\n"
              "\n"
              "[SOFTWARE\\\\VZ5\\\\Empty] T\n"
              "#time=F\n");
    // Beside them only their locks: each new file replaced the old one.
    std::vector<std::string> names;
    // Only regular files are listed, and they are sorted so the directory order does not matter.
    for (const auto& e : std::filesystem::directory_iterator(station_.Scratch()))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"system.reg", "system.reg.lock", "user.reg", "user.reg.lock"}));
}

TEST_F(RegistryFiles, GbTextsAndNamesRoundTripThroughTheFile) {
    // A file edited by hand: an escaped key name, a value name and a raw UTF-8 text.
    Write("user.reg", "WINE REGISTRY Version 2\n"
                      "[Software\\\\\\x6570\\x636e\\x5e93] 1700000000\n"
                      "\"\\x540d\"=\"\xe6\xa3\x80\xe6\xb5\x8b\xe7\xba\xbf\"\n");
    // The key name as GB2312 bytes. The file held it as \x escapes, which must map to the same
    // characters.
    const std::string key = "Software\\\xca\xfd\xbe\xdd\xbf\xe2";                     // 数据库
    // The value's text was raw UTF-8 in the file and comes back as GB2312 bytes.
    EXPECT_EQ(QueryText(kUser, key.c_str(), "\xc3\xfb"), "\xbc\xec\xb2\xe2\xcf\xdf"); // 名 = 检测线
    // Written back, every character beyond ASCII as Wine escapes it; a GBK
    // character beyond GB2312 too.
    ASSERT_EQ(CreateNewKey(kUser, (key + "\\\xe9\x46").c_str()), 1); // 镕
    // This also writes system.reg, whose escaped DSN key line is checked below.
    ASSERT_EQ(SetODBC("\x95N", "\xbc\xec"), 1);                      // 昇, 检
    // The user file is read after both writes. The hand-written key and value must be written back
    // in escaped form, including the raw UTF-8 text.
    const std::string user = Read("user.reg");
    EXPECT_NE(user.find("[Software\\\\\\x6570\\x636e\\x5e93] "), std::string::npos) << user;
    EXPECT_NE(user.find("\"\\x540d\"=\"\\x68c0\\x6d4b\\x7ebf\"\n"), std::string::npos) << user;
    EXPECT_NE(user.find("[Software\\\\\\x6570\\x636e\\x5e93\\\\\\x9555] "), std::string::npos) << user;
    EXPECT_NE(Read("system.reg").find("[Software\\\\ODBC\\\\ODBC.INI\\\\\\x6607] "), std::string::npos);
    // The key made with the GBK byte pair opens under the same bytes.
    EXPECT_TRUE(plat::OpenRegKey(kUser, (key + "\\\xe9\x46").c_str()));
    EXPECT_EQ(QueryText(kMachine, "Software\\ODBC\\ODBC.INI\\\x95N", "LastUser"), "\xbc\xec");
}

TEST_F(RegistryFiles, BrokenFilesNeitherCrashNorGetOverwritten) {
    const struct {
        const char* what;
        std::string bytes;
        bool registryFile; // else it is never written over
        int value;         // of Software\A "v"
    } cases[] = {
        {"empty", "", false, -1},
        {"no registry file", std::string("REGEDIT4\n\0\xff[Software\\A]\n", 24), false, -1},
        {"unknown architecture", "WINE REGISTRY Version 2\n#arch=win16\n[Software\\\\A]\n\"v\"=dword:5\n",
         false, -1},
        {"broken key", "WINE REGISTRY Version 2\n[Software\\\\A\n\"v\"=dword:5\n", true, -1},
        {"broken lines",
         "WINE REGISTRY Version 2\n[Software\\\\A]\n\"v\"=dword:5\n\"w\"=hex:zz\n\xff\xfe\x01junk\n[", true,
         5},
        {"cut in a hex value", "WINE REGISTRY Version 2\n[Software\\\\A]\n\"v\"=dword:5\n\"w\"=hex:01,\\",
         true, 5},
    };
    for (const auto& c : cases) {
        // user.reg is rewritten before the calls of each case.
        Write("user.reg", c.bytes);
        int value = 0;
        // The query gives result 1 in every case, and -1 where no "v" could be read.
        EXPECT_EQ(GetQueryValueL(kUser, "Software\\A", "v", &value), 1) << c.what;
        EXPECT_EQ(value, c.value) << c.what;
        // A write into Software\A succeeds only where that key was read, that is, where v is 5.
        EXPECT_EQ(SetValueKeyLong(kUser, "Software\\A", "n", 1), c.value == -1 ? 0 : 1) << c.what;
        // Creating B succeeds only for the files marked registryFile. The empty file, the foreign
        // one and the one with an unknown #arch are never written over and must stay byte for
        // byte.
        EXPECT_EQ(CreateNewKey(kUser, "Software\\B"), c.registryFile ? 1 : 0) << c.what;
        if (c.registryFile) {
            EXPECT_TRUE(plat::OpenRegKey(kUser, "Software\\B")) << c.what;
            // After the writes rewrote the file, the 5 read from the broken file must still be
            // there.
            EXPECT_EQ(GetQueryValueL(kUser, "Software\\A", "v", &value), 1) << c.what;
            EXPECT_EQ(value, c.value) << c.what << ": kept through the writes";
        } else {
            EXPECT_EQ(Read("user.reg"), c.bytes) << c.what;
        }
    }
    // A folder where the file should be.
    std::filesystem::remove(File("user.reg"));
    // With a folder where the file should be, both creating and reading give 0.
    std::filesystem::create_directory(File("user.reg"));
    EXPECT_EQ(CreateNewKey(kUser, "Software\\A"), 0);
    EXPECT_EQ(QueryText(kUser, "Software\\A", "v"), "<0>");
}

TEST_F(RegistryFiles, ALinkInTheFilesPlaceStaysALink) {
    // The real file lies in a subfolder; user.reg in the root is a symlink to it.
    const std::string elsewhere = station_.Scratch("elsewhere/user.reg");
    vz5test::Station::WriteNative(elsewhere, "WINE REGISTRY Version 2\n");
    std::filesystem::create_symlink(elsewhere, File("user.reg"));
    ASSERT_EQ(CreateNewKey(kUser, "Software\\VZ5"), 1);
    // The write went through the link into its target, and no new file replaced the link.
    EXPECT_TRUE(std::filesystem::is_symlink(File("user.reg")));
    EXPECT_NE(vz5test::Station::ReadNative(elsewhere).find("[Software\\\\VZ5] "), std::string::npos);
}

TEST_F(RegistryFiles, TheFirstWriteMakesTheRootFolder) {
    const std::string root = station_.Scratch("new/root");
    // The root is moved to a path two levels deep that does not exist yet.
    vz5test::SetEnv("DORLIX_ROOT", root);
    EXPECT_EQ(CreateNewKey(kUser, "Software\\VZ5"), 1);
    // The root goes back to the scratch folder the other tests use.
    vz5test::SetEnv("DORLIX_ROOT", station_.Scratch());
    // The first write made both folders and the file.
    EXPECT_TRUE(std::filesystem::is_regular_file(root + "/user.reg"));
    // The users root has no file here.
    EXPECT_EQ(CreateNewKey(DORLIX_HKEY_USERS, ".Default\\Software"), 0);
}

} // namespace
