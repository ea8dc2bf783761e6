// The environment file and the export files, damaged or cut: reported with
// their offsets, exit 1, and the items shown all the same (the library
// restores the items cut from the file from its defaults and saves them).
#include "tooltest.h"

#include <cstdint>
#include <cstring>

namespace {

using tooltest::Case;
using tooltest::DorlixTool;

constexpr size_t FILE_SIZE = 189598;
constexpr size_t ITEMS = 688 + 4110; // the items in the file
constexpr size_t ITEM = 616;

class EnvFiles : public DorlixTool {
  protected:
    void SetUp() override {
        DorlixTool::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(Tool({"env", "get", "170"}).exitCode, 0); // makes and merges the file
        whole_ = Read(station_.MainFile());
        ASSERT_EQ(whole_.size(), FILE_SIZE);
    }
    static std::string Patched(std::string bytes, size_t at, const std::string& with) {
        bytes.replace(at, with.size(), with);
        return bytes;
    }
    static std::string Int32(int32_t v) {
        std::string b(4, '\0');
        std::memcpy(b.data(), &v, 4);
        return b;
    }
    std::string whole_;
};

// Each damaged form of the main file: reported as the tool found it before
// the library loaded it, with what the library did. A cut or foreign file is
// replaced by the good backup; damage inside a whole file stays.
TEST_F(EnvFiles, DamagedMainFileIsReportedAndItsItemsShown) {
    const std::string restored = "the library put the backup ";
    const struct {
        std::string name, bytes, message, repair;
        int afterwards; // exit code of a second get: 0 once the library wrote the file whole again
    } cases[] = {
        {"cut", whole_.substr(0, 100000),
         "damaged at offset 100000: truncated: 100000 bytes, an environment file has 189598; items 154 to "
         "299 are cut",
         restored, 0},
        {"no header", whole_.substr(0, 500),
         "damaged at offset 500: truncated: 500 bytes, the header alone has 688", restored, 0},
        {"magic", Patched(whole_, 4, "SYSWRONG"), "damaged at offset 4: the magic text is not SYSMORVANTESYS",
         restored, 0},
        {"type code", Patched(whole_, ITEMS + 5 * ITEM + 612, Int32(13)),
         "damaged at offset 8490: item 5: type code 13 is no item type (0, 1, 3-12, 14-19)", "", 1},
        {"value", Patched(whole_, ITEMS + 1 * ITEM, std::string(256, 'x')),
         "damaged at offset 5414: item 1: its value has no terminator", "", 1},
        {"version", Patched(whole_, 0, Int32(422)), "damaged at offset 0: format version 422, not 423", "",
         1},
        {"longer", whole_ + "0123456789", "damaged at offset 189598: 10 bytes after the end of the record",
         "", 1},
    };
    for (const auto& c : cases) {
        Write(station_.MainFile(), c.bytes);
        const vz5test::ProgramRun r = Tool({"env", "get", "170"});
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_NE(r.err.find("lwpsenvX.sys is " + c.message), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(r.err.find("winsenvX.pnf is damaged"), std::string::npos) << c.name << "\n" << r.err;
        if (!c.repair.empty()) {
            EXPECT_NE(r.err.find(c.repair), std::string::npos) << c.name << "\n" << r.err;
        }
        EXPECT_EQ(r.out, "D:\\VZ5\\SYSTEM\\PARAMIDX.INI\n") << c.name;
        EXPECT_EQ(Tool({"env", "get", "170"}).exitCode, c.afterwards) << c.name;
        Write(station_.MainFile(), whole_);
    }
}

// What was set survives a cut main file through the backup; with both files
// cut the library starts afresh from its defaults, and says nothing itself.
TEST_F(EnvFiles, CutFilesAndWhatTheLibraryMakesOfThem) {
    ASSERT_EQ(Tool({"env", "set", "GasPortPath", "COM9,9600,NONE,8,1"}).exitCode, 0);
    const std::string saved = Read(station_.MainFile());
    Write(station_.MainFile(), saved.substr(0, 100000));
    vz5test::ProgramRun list = Tool({"env", "list"});
    EXPECT_EQ(list.exitCode, 1);
    EXPECT_NE(list.err.find("the library put the backup "), std::string::npos) << list.err;
    const size_t line78 = list.out.find("\n 78  GasPortPath ");
    ASSERT_NE(line78, std::string::npos);
    const std::string line = list.out.substr(line78 + 1, list.out.find('\n', line78 + 1) - line78 - 1);
    EXPECT_NE(line.find("= COM9,9600,NONE,8,1"), std::string::npos) << line;
    EXPECT_EQ(Read(station_.MainFile()), saved);

    Write(station_.BackupFile(), saved.substr(0, 1000));
    vz5test::ProgramRun get = Tool({"env", "get", "GasPortPath"});
    EXPECT_EQ(get.exitCode, 1);
    EXPECT_NE(get.err.find("winsenvX.pnf is damaged at offset 1000: truncated: 1000 bytes"),
              std::string::npos)
        << get.err;
    EXPECT_NE(get.err.find("the library wrote the backup again from "), std::string::npos) << get.err;
    EXPECT_EQ(get.out, "COM9,9600,NONE,8,1\n");
    EXPECT_EQ(Read(station_.BackupFile()), saved);

    Write(station_.MainFile(), saved.substr(0, 100000));
    Write(station_.BackupFile(), saved.substr(0, 100000));
    get = Tool({"env", "get", "GasPortPath"});
    EXPECT_EQ(get.exitCode, 1);
    EXPECT_NE(get.err.find("the backup was no better: the library made a new environment of its defaults"),
              std::string::npos)
        << get.err;
    EXPECT_EQ(get.out, "COM2,9600,NONE,8,1\n");
    get = Tool({"env", "get", "GasPortPath"});
    EXPECT_EQ(get.exitCode, 0) << get.err;
    EXPECT_EQ(get.err, "");
}

TEST_F(EnvFiles, DamagedAndMissingExportFilesAreNotImported) {
    ASSERT_EQ(Tool({"env", "export", "saved"}).out, "saved.LWPENV\n");
    ASSERT_EQ(Tool({"env", "set", "VZ5SQLPath", "D:\\CHANGED"}).exitCode, 0);
    const std::string exported = Read(Scratch("saved.LWPENV"));
    ASSERT_EQ(exported.size(), 188974u);
    std::string flipped = exported;
    flipped[100] = static_cast<char>(flipped[100] ^ 0x20);
    Write(Scratch("cut.LWPENV"), exported.substr(0, 1000));
    Write(Scratch("flipped.LWPENV"), flipped);
    Write(Scratch("nodigest.LWPENV"), Patched(exported, 0, std::string(33, '\0')));
    Write(Scratch("longer.LWPENV"), exported + "x");
    ExpectCases({
        {{"env", "import", "cut.LWPENV"},
         1,
         "cut.LWPENV is damaged at offset 1000: truncated: 1000 bytes, an export file has 188974"},
        {{"env", "import", "flipped.LWPENV"},
         1,
         "flipped.LWPENV is damaged at offset 0: the digest does not match the record (bytes 64 to 188973)"},
        {{"env", "import", "nodigest.LWPENV"},
         1,
         "nodigest.LWPENV is damaged at offset 0: no digest: 32 hexadecimal digits and a terminator are "
         "missing"},
        {{"env", "import", "longer.LWPENV"},
         1,
         "longer.LWPENV is damaged at offset 188974: too long: 188975 bytes"},
        {{"env", "import", "missing.LWPENV"}, 1, "missing.LWPENV does not exist"},
        {{"env", "export", "no such folder/x"}, 1, "cannot write no such folder/x.LWPENV"},
    });
    EXPECT_EQ(Tool({"env", "get", "VZ5SQLPath"}).out, "D:\\CHANGED\n");
    EXPECT_EQ(Tool({"env", "import", "saved.LWPENV"}).exitCode, 0);
    EXPECT_EQ(Tool({"env", "get", "VZ5SQLPath"}).out, "D:\\VZ5DB\n");
}

} // namespace
