// The drive list: the record byte for byte at its offsets, the type names,
// drives whose size cannot be read; on POSIX the drive folders of the root,
// on Windows the drives the system reports.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "attachedstation.h"
#include "dorlix.h"
#include "services/drives.h"
#include "testhost.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/statvfs.h>
#endif

namespace {
const auto* station = vz5test::AttachOncePerProgram("dorlix-drives");

// The record as raw bytes: offsets as station programs read them.
int32_t IntAt(const DriveList& list, size_t offset) {
    int32_t v;
    std::memcpy(&v, reinterpret_cast<const unsigned char*>(&list) + offset, 4);
    return v;
}
std::string TextAt(const DriveList& list, size_t offset) {
    return reinterpret_cast<const char*>(&list) + offset;
}
size_t Entry(int k) { return 4 + 186 * static_cast<size_t>(k); }

TEST(DriveTypeNames, GB2312NamesOfEveryTypeCode) {
    // The GB2312 bytes of the names.
    const struct {
        uint32_t code;
        const char* name;
    } cases[] = {
        {2, "\xbf\xc9\xd2\xc6\xb6\xaf\xca\xbd\xb4\xc5\xc5\xcc"},
        {3, "\xd3\xb2\xc5\xcc"},
        {4, "\xcd\xf8\xc2\xe7\xb4\xc5\xc5\xcc"},
        {5, "\xb9\xe2\xc7\xfd"},
        {6, "\xd0\xe9\xc4\xe2RAM\xb4\xc5\xc5\xcc"},
        {0, "\xce\xb4\xd6\xaa\xc9\xe8\xb1\xb8"},
        {1, "\xce\xb4\xd6\xaa\xc9\xe8\xb1\xb8"},
        {7, "\xce\xb4\xd6\xaa\xc9\xe8\xb1\xb8"},
    };
    for (const auto& c : cases) EXPECT_STREQ(dorlix::DriveTypeName(c.code), c.name) << "type " << c.code;
}

TEST(DriveList, NullRecordGivesZero) { EXPECT_EQ(GetSysDriverInfo(nullptr), 0); }

#if !defined(_WIN32)
// A root of the test's own with drive folders c and D, a drive link x that
// leads nowhere (a card reader without its card), and entries that are no
// drives: a two-letter folder, a one-letter file, the network folder.
class PosixDrives : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = vz5test::MakeTempFolder("dorlix-drive-root");
        namespace fs = std::filesystem;
        fs::create_directories(root_ + "/c/WINDOWS");
        fs::create_directories(root_ + "/D");
        fs::create_directories(root_ + "/ab");
        fs::create_directories(root_ + "/unc/server");
        fs::create_symlink(root_ + "/card-not-inserted", root_ + "/x");
        vz5test::Station::WriteNative(root_ + "/e", "not a drive");
        oldRoot_ = std::getenv("DORLIX_ROOT") ? std::getenv("DORLIX_ROOT") : "";
        vz5test::SetEnv("DORLIX_ROOT", root_);
    }
    void TearDown() override {
        vz5test::SetEnv("DORLIX_ROOT", oldRoot_);
        vz5test::RemoveTree(root_);
    }
    std::string root_, oldRoot_;
};

TEST_F(PosixDrives, RecordAtItsOffsetsForTheDriveFoldersOfTheRoot) {
    DriveList list;
    std::memset(&list, 0x5a, sizeof list);
    ASSERT_EQ(GetSysDriverInfo(&list), 1);
    ASSERT_EQ(IntAt(list, 0), 3);
    const char letters[] = {'C', 'D', 'X'};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(letters[k]);
        const size_t e = Entry(k);
        EXPECT_EQ(TextAt(list, e), std::string(1, letters[k]));
        EXPECT_EQ(TextAt(list, e + 58), "\xd3\xb2\xc5\xcc");
        EXPECT_EQ(IntAt(list, e + 158), 3);
        EXPECT_EQ(TextAt(list, e + 162), "KB");
    }
    // The sizes of C as statvfs gives them; the free space may move a little
    // while the test runs.
    struct statvfs vfs;
    ASSERT_EQ(statvfs((root_ + "/c").c_str(), &vfs), 0);
    EXPECT_EQ(IntAt(list, Entry(0) + 182), 1);
    EXPECT_EQ(IntAt(list, Entry(0) + 50), static_cast<int32_t>(uint64_t(vfs.f_blocks) * vfs.f_frsize / 1024));
    EXPECT_NEAR(IntAt(list, Entry(0) + 54), static_cast<double>(uint64_t(vfs.f_bavail) * vfs.f_frsize / 1024), 65536);
    // The empty card reader: listed, sizes 0, flag 0.
    EXPECT_EQ(IntAt(list, Entry(2) + 50), 0);
    EXPECT_EQ(IntAt(list, Entry(2) + 54), 0);
    EXPECT_EQ(IntAt(list, Entry(2) + 182), 0);
    // Nothing written beyond the last entry.
    EXPECT_EQ(reinterpret_cast<const unsigned char*>(&list)[Entry(3)], 0x5a);
}

TEST_F(PosixDrives, RootWithoutDrivesGivesAnEmptyList) {
    vz5test::SetEnv("DORLIX_ROOT", root_ + "/unc");
    DriveList list;
    list.count = 7;
    ASSERT_EQ(GetSysDriverInfo(&list), 1);
    EXPECT_EQ(list.count, 0);
}
#else
TEST(WindowsDrives, RecordAgreesWithTheDriveCallsOfTheSystem) {
    DriveList list;
    ASSERT_EQ(GetSysDriverInfo(&list), 1);
    const DWORD mask = GetLogicalDrives();
    int k = 0;
    for (int i = 0; i < 26; ++i) {
        if (!(mask & (1u << i))) continue;
        const char letter = static_cast<char>('A' + i);
        const char root[] = {letter, ':', '\\', '\0'};
        SCOPED_TRACE(root);
        ASSERT_LT(k, IntAt(list, 0));
        const size_t e = Entry(k++);
        EXPECT_EQ(TextAt(list, e), std::string(1, letter));
        const UINT type = GetDriveTypeA(root);
        EXPECT_EQ(IntAt(list, e + 158), static_cast<int32_t>(type));
        EXPECT_EQ(TextAt(list, e + 58), dorlix::DriveTypeName(type));
        EXPECT_EQ(TextAt(list, e + 162), "KB");
        ULARGE_INTEGER avail, total, free;
        if (GetDiskFreeSpaceExA(root, &avail, &total, &free)) {
            EXPECT_EQ(IntAt(list, e + 182), 1);
            EXPECT_EQ(IntAt(list, e + 50), static_cast<int32_t>(std::min<ULONGLONG>(total.QuadPart / 1024, INT32_MAX)));
        } else {
            EXPECT_EQ(IntAt(list, e + 182), 0);
            EXPECT_EQ(IntAt(list, e + 50), 0);
        }
    }
    EXPECT_EQ(IntAt(list, 0), k);
    EXPECT_GE(k, 1);
}
#endif
} // namespace
