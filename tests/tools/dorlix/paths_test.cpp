// zip and unzip on every form of path: station paths (below DORLIX_ROOT on
// POSIX), the machine's own absolute paths and relative ones; unzip makes
// its missing destination, and a folder with subfolders is never packed
// without a word.
#include "tooltest.h"

namespace {

using tooltest::Case;
using tooltest::DorlixTool;

// SetUp gives every test a flat folder src with one text and one binary file, and a folder tree
// with a subfolder for the subfolder refusal.
class ZipPaths : public DorlixTool {
  protected:
    void SetUp() override {
        DorlixTool::SetUp();
        // When the base SetUp skipped because the tool is not built, the scratch files are not
        // written.
        if (IsSkipped()) return;
        Write(Scratch("src/a.txt"), "first file\n");
        // The length 10 is given explicitly so the leading NUL byte and the control bytes stay in
        // the file instead of ending the string.
        Write(Scratch("src/b.bin"), std::string("\0\x01\x02 second", 10));
        Write(Scratch("tree/top.txt"), "top\n");
        Write(Scratch("tree/sub/inner.txt"), "inner\n");
    }
    // Both files must land directly in native, by their bare names.
    void ExpectUnpacked(const std::string& native, const std::string& label) {
        EXPECT_EQ(Read(vz5test::Join(native, "a.txt")), "first file\n") << label;
        EXPECT_EQ(Read(vz5test::Join(native, "b.bin")), std::string("\0\x01\x02 second", 10)) << label;
    }
};

TEST_F(ZipPaths, EveryFormOfPathPacksAndUnpacks) {
    vz5test::ProgramRun r = Tool({"zip", "src", "two.zip"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Progress goes to standard output and ends at "zip: 100%".
    EXPECT_NE(r.out.find("zip: 100%"), std::string::npos) << r.out;
    ASSERT_EQ(Tool({"zip", Scratch("src"), Scratch("native.zip")}).exitCode, 0);
    // A zip archive begins with the signature "PK".
    ASSERT_EQ(Read(Scratch("native.zip")).substr(0, 2), "PK");

    // "existing folder" repeats the first destination, which the first case has made, so it checks
    // unpacking into a folder that already exists; D: is mapped through the station to its native
    // folder.
    const struct {
        std::string label, archive, folder, native; // native: where the files land
    } cases[] = {
        {"relative", "two.zip", "out/deep/er", Scratch("out/deep/er")},
        {"relative, Windows separators", "two.zip", "out2\\deep", Scratch("out2/deep")},
        {"native", Scratch("native.zip"), Scratch("native-out/x"), Scratch("native-out/x")},
        {"station drive D:", "two.zip", "D:\\dest\\new", station_.Native("D:\\dest\\new")},
        {"existing folder", "two.zip", "out/deep/er", Scratch("out/deep/er")},
        {"final separator", "two.zip", "sep-out/", Scratch("sep-out")},
    };
    for (const auto& c : cases) {
        r = Tool({"unzip", c.archive, c.folder});
        EXPECT_EQ(r.exitCode, 0) << c.label << "\n" << r.err;
        EXPECT_NE(r.out.find("unzip: 100%"), std::string::npos) << c.label;
        ExpectUnpacked(c.native, c.label);
    }

    // One file packs alone, under its bare name.
    ASSERT_EQ(Tool({"zip", "src/a.txt", "one.zip"}).exitCode, 0);
    r = Tool({"unzip", "one.zip", "one-out"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("unzip: 100%"), std::string::npos) << r.out;
    EXPECT_EQ(Read(Scratch("one-out/a.txt")), "first file\n");

    // A plain file in the way of the destination makes unzip fail both on the file itself and on a
    // folder beneath it.
    Write(Scratch("blocker"), "a file where the folder would be");
    ExpectCases({
        {{"unzip", "two.zip", "blocker"}, 1, "dorlix unzip: blocker is not a folder"},
        {{"unzip", "two.zip", "blocker/under"}, 1, "dorlix unzip: blocker/under cannot be made"},
        {{"zip", "src", "no such folder/x.zip"}, 1, "dorlix zip: no such folder/x.zip cannot be written"},
    });
}

TEST_F(ZipPaths, FolderWithSubfoldersIsRefusedUnlessFilesOnly) {
    ExpectCases({{{"zip", "tree", "tree.zip"},
                  1,
                  "dorlix zip: tree has subfolders (sub), which an archive of the library cannot hold"}});
    // The refusal leaves no archive behind.
    EXPECT_FALSE(std::filesystem::exists(Scratch("tree.zip")));
    const vz5test::ProgramRun r = Tool({"zip", "--files-only", "tree", "tree.zip"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_EQ(Tool({"unzip", "tree.zip", "tree-out"}).exitCode, 0);
    EXPECT_EQ(Read(Scratch("tree-out/top.txt")), "top\n");
    // With --files-only only the top-level files are packed, so unpacking makes no sub folder.
    EXPECT_FALSE(std::filesystem::exists(Scratch("tree-out/sub")));
}

} // namespace
