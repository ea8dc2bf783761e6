// The records of dorlix.h against the library, both ways: a record written
// through its struct must read back right through the exports, and what the
// exports write must read back right through the struct. A field at a wrong
// offset, of a wrong width or in a wrong order fails one of the two.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "attachedstation.h"
#include "core/lifecycle.h"
#include "dorlix.h"
#include "netsock.h"

namespace {

const vz5test::AttachedStation* const g_attached = vz5test::AttachOncePerProgram("vz5-records");

// Copies the record's bytes into the buffer at the given offset with memcpy, so the offset needs
// no alignment; the vector's size is not checked, so the caller must leave sizeof record bytes of
// room.
template <class T> void Put(std::vector<unsigned char>& pack, size_t offset, const T& record) {
    std::memcpy(pack.data() + offset, &record, sizeof record);
}
// The inverse of Put: the record starts uninitialised and every one of its bytes is overwritten
// from the buffer, which works only for trivially copyable record types.
template <class T> T Get(const std::vector<unsigned char>& pack, size_t offset) {
    T record;
    std::memcpy(&record, pack.data() + offset, sizeof record);
    return record;
}
// A field of a packed record, compared by value: gtest's checks bind their
// arguments to references, which a field at an odd address cannot give.
template <class T> T Val(T field) {
    return field;
}
// memset clears padding and every array as well, so text fields start terminated and any field a
// test leaves unset reads back as zero.
template <class T> T Zeroed() {
    T record;
    std::memset(&record, 0, sizeof record);
    return record;
}
// Clears the whole field, then copies at most N - 1 characters, so the last byte stays zero and
// longer text is cut: with N = 4, "hello" becomes "hel". Bytes after the text stay zero, so no
// leftover from an earlier value remains.
template <size_t N> void SetText(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    std::strncpy(field, text, N - 1);
}

// A packet buffer of the kind's size whose header is built through Dev_Head.
std::vector<unsigned char> PacketOf(unsigned char kind, unsigned short count, size_t recordSize,
                                    size_t buffer) {
    // The buffer starts zero-filled, so every record slot a test does not Put reads as all zero.
    std::vector<unsigned char> pack(buffer, 0);
    Dev_Head head = Zeroed<Dev_Head>();
    head.sync[0] = DORLIX_SYNC0;
    head.sync[1] = DORLIX_SYNC1;
    // Three of the four flag bytes are set to 1, the same pattern the first test expects from the
    // writers (a flag sum of 3).
    head.flags[0] = head.flags[1] = head.flags[2] = 1;
    head.count = count;
    // Header size plus one recordSize per record: two Dev_Info records give sizeof(Dev_Head) + 2 *
    // sizeof(Dev_Info), the same length the first test expects from the writers. With recordSize 0
    // the length covers only the header.
    head.length = static_cast<unsigned>(sizeof(Dev_Head) + count * recordSize);
    head.kind = kind;
    Put(pack, 0, head);
    return pack;
}
// An empty packet started by the library from a header made through Dev_Head.
std::vector<unsigned char> Started(unsigned char kind, size_t buffer) {
    // Unlike PacketOf, this leaves the sync bytes, count and length zero, so any sync value a
    // later check finds was put there by the exports.
    std::vector<unsigned char> pack(buffer, 0);
    Dev_Head head = Zeroed<Dev_Head>();
    head.flags[0] = head.flags[1] = head.flags[2] = 1;
    head.kind = kind;
    // EXPECT rather than ASSERT, because a fatal gtest assertion can only appear in a function
    // returning void; a failure is recorded and the packet is still returned.
    EXPECT_EQ(WriteStdHead(pack.data(), &head), 1);
    return pack;
}

// ---- Dev_Head and Dev_Info ----
TEST(Records, HeadAndInfoFromTheWritersReadThroughTheStructs) {
    std::vector<unsigned char> pack = Started(DORLIX_KIND_INFO, DORLIX_PACKET_BUFFER);
    // Each writer call is expected to return 2 and to append one Dev_Info after those already
    // present.
    ASSERT_EQ(WriteStdHead_Info(pack.data(), 1073, "A12345"), 2);
    ASSERT_EQ(WriteStdHead_Info(pack.data(), 1001, "Station 3"), 2);
    const Dev_Head head = Get<Dev_Head>(pack, 0);
    EXPECT_EQ(Val(head.sync[0]), DORLIX_SYNC0);
    EXPECT_EQ(Val(head.sync[1]), DORLIX_SYNC1);
    // Summing all four flag bytes checks that the writers keep three flags set and leave the
    // fourth zero.
    EXPECT_EQ(head.flags[0] + head.flags[1] + head.flags[2] + head.flags[3], 3);
    EXPECT_EQ(Val(head.count), 2);
    // The length grows by one Dev_Info per record, so two writes give header plus two records.
    EXPECT_EQ(Val(head.length), sizeof(Dev_Head) + 2 * sizeof(Dev_Info));
    EXPECT_EQ(Val(head.kind), DORLIX_KIND_INFO);
    EXPECT_EQ(head.reserved6 | head.reserved15 | head.reserved19, 0u);
    // The second record starts one Dev_Info past the end of the header.
    const Dev_Info second = Get<Dev_Info>(pack, sizeof(Dev_Head) + sizeof(Dev_Info));
    EXPECT_EQ(Val(second.id), 1001);
    EXPECT_STREQ(second.text, "Station 3");
}

TEST(Records, HeadAndInfoBuiltThroughTheStructsReadThroughTheExports) {
    std::vector<unsigned char> pack = PacketOf(DORLIX_KIND_INFO, 2, sizeof(Dev_Info), DORLIX_PACKET_BUFFER);
    Dev_Info info = Zeroed<Dev_Info>();
    info.id = 1073;
    SetText(info.text, "A12345");
    // info is reused for both records; SetText clears the whole text field each time, so nothing
    // from "A12345" is left behind.
    Put(pack, sizeof(Dev_Head), info);
    info.id = 1001;
    SetText(info.text, "Station 3");
    Put(pack, sizeof(Dev_Head) + sizeof(Dev_Info), info);

    Dev_Head head = Zeroed<Dev_Head>();
    ASSERT_EQ(ParseStdHead(pack.data(), &head), 1);
    EXPECT_EQ(Val(head.count), 2);
    EXPECT_EQ(Val(head.kind), DORLIX_KIND_INFO);
    Dev_Info found = Zeroed<Dev_Info>();
    // A lookup by id 1001 must find the record in slot 1, not the first one.
    ASSERT_EQ(ParseStdHead_Info(pack.data(), 1001, &found), 1);
    EXPECT_STREQ(found.text, "Station 3");
    ASSERT_EQ(ParseStdHead_Info_Idx(pack.data(), 0, &found), 1);
    EXPECT_EQ(Val(found.id), 1073);

    // The reader writes count and length into the caller's Dev_Head.
    Dev_Head big = Get<Dev_Head>(pack, 0);
    // 2500 records could never fit in DORLIX_PACKET_BUFFER; the test expects ParseStdHead to
    // return -3 and still write DORLIX_READ_MAX_HEAD as count and the buffer size as length into
    // head.
    big.count = 2500;
    Put(pack, 0, big);
    ASSERT_EQ(ParseStdHead(pack.data(), &head), -3);
    EXPECT_EQ(Val(head.count), DORLIX_READ_MAX_HEAD);
    EXPECT_EQ(Val(head.length), static_cast<unsigned>(DORLIX_PACKET_BUFFER));
}

// ---- Dev_Item and Dev_Item_New ----
TEST(Records, ItemsBothWays) {
    // The buffer is all zero with no header written first; the writers are still expected to put
    // the records right after a Dev_Head-sized header.
    std::vector<unsigned char> pack(DORLIX_ITEM_BUFFER, 0);
    ASSERT_EQ(WriteStdHead_Item_New(pack.data(), 201, -3, 0x41), 2);
    ASSERT_EQ(WriteStdHead_Item_New(pack.data(), 499, 7, 0x12), 2);
    const Dev_Item_New written = Get<Dev_Item_New>(pack, sizeof(Dev_Head) + sizeof(Dev_Item_New));
    EXPECT_EQ(Val(written.id), 499);
    EXPECT_EQ(Val(written.check), 7);
    EXPECT_EQ(Val(written.judge), 0x12);
    // The first record's check of -3 must keep its sign through the write.
    EXPECT_EQ(Val(Get<Dev_Item_New>(pack, sizeof(Dev_Head)).check), -3);

    pack = PacketOf(DORLIX_KIND_ITEM_NEW, 2, sizeof(Dev_Item_New), DORLIX_ITEM_BUFFER);
    // Aggregate initialisation follows declaration order (id, check, judge), so a field order that
    // differs from the library's shows up as wrong values here. Only slot 1 is filled; slot 0
    // stays zero.
    Dev_Item_New item = {202, -9, 0x21};
    Put(pack, sizeof(Dev_Head) + sizeof(Dev_Item_New), item);
    Dev_Item_New found = Zeroed<Dev_Item_New>();
    ASSERT_EQ(ParseStdHead_Item_New(pack.data(), 202, &found), 1);
    EXPECT_EQ(Val(found.check), -9);
    EXPECT_EQ(Val(found.judge), 0x21);

    pack = PacketOf(DORLIX_KIND_ITEM, 3, sizeof(Dev_Item), DORLIX_ITEM_BUFFER);
    // Only the record in slot 2 is filled, so an index lookup that lands on the wrong slot reads
    // id 0.
    const Dev_Item third = {305};
    Put(pack, sizeof(Dev_Head) + 2 * sizeof(Dev_Item), third);
    Dev_Item at = Zeroed<Dev_Item>();
    ASSERT_EQ(ParseStdHead_Item_Idx(pack.data(), 2, &at), 1);
    EXPECT_EQ(Val(at.id), 305);
    // The packet already counts 3 records, so the appended item is expected in slot 3, right after
    // the one just read.
    ASSERT_EQ(WriteStdHead_Item(pack.data(), 410), 2);
    EXPECT_EQ(Get<Dev_Item>(pack, sizeof(Dev_Head) + 3 * sizeof(Dev_Item)).id, 410);
}

// ---- Dev_Std and Dev_Std_Java ----
TEST(Records, StandardLimitsBothWays) {
    std::vector<unsigned char> pack(DORLIX_PACKET_BUFFER, 0);
    // 300.5 and 2000.25 are exact binary floats, so exact equality holds after the round trip.
    ASSERT_EQ(WriteStdHead_Std(pack.data(), 5101, 300.5f, 2000.25f), 2);
    const Dev_Std written = Get<Dev_Std>(pack, sizeof(Dev_Head));
    EXPECT_EQ(Val(written.id), 5101);
    EXPECT_EQ(Val(written.first), 300.5f);
    EXPECT_EQ(Val(written.second), 2000.25f);

    pack = PacketOf(DORLIX_KIND_STD, 1, sizeof(Dev_Std), DORLIX_PACKET_BUFFER);
    // The record is written as Dev_Std and read back as Dev_Std_Java, so the two structs must
    // agree on the offsets of id, first and second.
    const Dev_Std limits = {5102, -1.5f, 42.75f};
    Put(pack, sizeof(Dev_Head), limits);
    Dev_Std_Java java = Zeroed<Dev_Std_Java>();
    ASSERT_EQ(ParseStdHead_Std_Java(pack.data(), 5102, &java), 1);
    EXPECT_EQ(Val(java.id), 5102);
    EXPECT_EQ(Val(java.first), -1.5f);
    EXPECT_EQ(Val(java.second), 42.75f);
}

// ---- Dev_Pro and Dev_Prodata_Write ----
TEST(Records, ProcessDataBothWays) {
    auto points = std::make_unique<Dev_Prodata_Write>();
    std::memset(points.get(), 0, sizeof *points);
    points->points = 3;
    SetText(points->point[0], "0,1");
    SetText(points->point[1], "10,3");
    SetText(points->point[2], "20,2");
    std::vector<unsigned char> pack = Started(DORLIX_KIND_PRO, DORLIX_PRO_BUFFER);
    ASSERT_EQ(WriteStdHead_ProDat(pack.data(), 77, points.get()), 2);
    // The second record is written by name; the test expects its id to stay 0 and its name to be
    // "load".
    ASSERT_EQ(WriteStdHead_ProDatEx(pack.data(), "load", points.get()), 2);
    // Copies the first record out of the packet into a heap-held Dev_Pro.
    auto pro = std::make_unique<Dev_Pro>(Get<Dev_Pro>(pack, sizeof(Dev_Head)));
    EXPECT_EQ(Val(pro->id), 77u);
    EXPECT_EQ(Val(pro->points), 3);
    EXPECT_STREQ(pro->point[1], "10,3");
    *pro = Get<Dev_Pro>(pack, sizeof(Dev_Head) + sizeof(Dev_Pro));
    EXPECT_EQ(Val(pro->id), 0u);
    EXPECT_STREQ(pro->point[2], "20,2");
    EXPECT_STREQ(pro->name, "load");

    // A two-record header with only slot 1 filled, so the lookup by name has to skip the zeroed
    // first record.
    pack = PacketOf(DORLIX_KIND_PRO, 2, sizeof(Dev_Pro), DORLIX_PRO_BUFFER);
    std::memset(pro.get(), 0, sizeof *pro);
    pro->id = 9;
    pro->points = 4;
    const char* xs[] = {"1,0", "5,0", "10,7", "4,0"};
    for (int i = 0; i < 4; ++i)
        SetText(pro->point[i], xs[i]);
    SetText(pro->name, "brake");
    Put(pack, sizeof(Dev_Head) + sizeof(Dev_Pro), *pro);
    auto found = std::make_unique<Dev_Pro>();
    // The stored name is "brake" and the lookup uses "BRAKE", so the test expects the name match
    // to ignore case.
    ASSERT_EQ(ParseStdHead_ProDatEx(pack.data(), "BRAKE", found.get()), 1);
    EXPECT_EQ(Val(found->id), 9u);
    float max = 0;
    // The test expects 10, the first number of "10,7", and a return of 2, the index of that point
    // among the four.
    EXPECT_EQ(GetProDat_Max(found.get(), &max), 2);
    EXPECT_EQ(max, 10.0f);
    EXPECT_EQ(GetProDat_Pos(found.get(), 0.5f), 2);
}

// ---- Results: Dev_Result, Dev_ResultStr, Dev_Result_All, Dev_Result_Type ----
TEST(Records, ResultsFromTheWritersReadThroughTheStructs) {
    std::vector<unsigned char> pack = Started(DORLIX_KIND_RESULT, DORLIX_PACKET_BUFFER);
    // The short form is expected to be stored as a Dev_Result right after the header.
    ASSERT_EQ(WriteStdHead_Result(pack.data(), 5101, "1234.5", 0x41, DORLIX_RESULT_FORM_SHORT), 2);
    const Dev_Result shortForm = Get<Dev_Result>(pack, sizeof(Dev_Head));
    EXPECT_EQ(Val(shortForm.id), 5101);
    EXPECT_STREQ(shortForm.text, "1234.5");
    EXPECT_EQ(Val(shortForm.judge), 0x41);

    pack = Started(DORLIX_KIND_RESULT_STR, DORLIX_PACKET_BUFFER);
    // The long form is expected to be stored as a Dev_ResultStr in a packet started with the
    // string-result kind.
    ASSERT_EQ(WriteStdHead_Result(pack.data(), 5102, "a long result text", 0x12, DORLIX_RESULT_FORM_LONG), 2);
    const Dev_ResultStr longForm = Get<Dev_ResultStr>(pack, sizeof(Dev_Head));
    EXPECT_EQ(Val(longForm.id), 5102);
    EXPECT_STREQ(longForm.text, "a long result text");
    EXPECT_EQ(Val(longForm.judge), 0x12);

    // In this kind every record is framed as a Dev_Result_All, whatever its form, so the second
    // record starts one Dev_Result_All after the header.
    pack = Started(DORLIX_KIND_RESULT_ALL, DORLIX_PACKET_BUFFER);
    ASSERT_EQ(WriteStdHead_Result(pack.data(), 7100, "x", 1, DORLIX_RESULT_FORM_SHORT), 2);
    ASSERT_EQ(WriteStdHead_Result(pack.data(), 7101, "framed", 0x42, DORLIX_RESULT_FORM_LONG), 2);
    const Dev_Result_All framed = Get<Dev_Result_All>(pack, sizeof(Dev_Head) + sizeof(Dev_Result_All));
    EXPECT_EQ(Val(framed.mark[0]), DORLIX_RESULT_ALL_MARK0);
    EXPECT_EQ(Val(framed.mark[1]), DORLIX_RESULT_ALL_MARK1);
    EXPECT_EQ(Val(framed.form), DORLIX_RESULT_FORM_LONG);
    EXPECT_EQ(Val(framed.id), 7101);
    EXPECT_STREQ(framed.text, "framed");
    EXPECT_EQ(Val(framed.judge), 0x42);
    EXPECT_EQ(Val(framed.zero), 0);
    EXPECT_EQ(Val(framed.end[0]), DORLIX_RESULT_ALL_END0);
    EXPECT_EQ(Val(framed.end[1]), DORLIX_RESULT_ALL_END1);
    // The length counts two framed records even though one of them was written in short form.
    EXPECT_EQ(Val(Get<Dev_Head>(pack, 0).length), sizeof(Dev_Head) + 2 * sizeof(Dev_Result_All));
}

TEST(Records, ResultsBuiltThroughTheStructsReadThroughTheExports) {
    std::vector<unsigned char> pack =
        PacketOf(DORLIX_KIND_RESULT_ALL, 1, sizeof(Dev_Result_All), DORLIX_PACKET_BUFFER);
    Dev_Result_All framed = Zeroed<Dev_Result_All>();
    framed.mark[0] = DORLIX_RESULT_ALL_MARK0;
    framed.mark[1] = DORLIX_RESULT_ALL_MARK1;
    framed.form = DORLIX_RESULT_FORM_LONG;
    framed.id = 5103;
    SetText(framed.text, "within limits");
    framed.judge = 0x41;
    framed.end[0] = DORLIX_RESULT_ALL_END0;
    framed.end[1] = DORLIX_RESULT_ALL_END1;
    Put(pack, sizeof(Dev_Head), framed);
    char text[100] = {};
    int judge = 0, id = 0;
    // The by-id lookup returns the stored form, not 1, so the form value itself is asserted.
    ASSERT_EQ(ParseStdHead_ResultAll(pack.data(), 5103, text, &judge), DORLIX_RESULT_FORM_LONG);
    EXPECT_STREQ(text, "within limits");
    EXPECT_EQ(judge, 0x41);
    ASSERT_EQ(ParseStdHead_ResultAll_Idx(pack.data(), 0, &id, text, &judge), 1);
    EXPECT_EQ(id, 5103);

    // The old format of kind 3: a Dev_Result_Type before each record.
    pack = PacketOf(DORLIX_KIND_RESULT_ALL, 2, 0, DORLIX_PACKET_BUFFER);
    size_t at = sizeof(Dev_Head);
    const Dev_Result_Type shortType = {DORLIX_RESULT_FORM_SHORT}, longType = {DORLIX_RESULT_FORM_LONG};
    Dev_Result first = Zeroed<Dev_Result>();
    first.id = 5001;
    SetText(first.text, "12.5");
    first.judge = 1;
    Dev_ResultStr second = Zeroed<Dev_ResultStr>();
    second.id = 5002;
    SetText(second.text, "second, long");
    second.judge = 2;
    // Each += moves at past the piece just written before the next Put: type at H, first at H +
    // sizeof type, long type at H + sizeof type + sizeof(Dev_Result), second one type further.
    Put(pack, at, shortType);
    Put(pack, at += sizeof shortType, first);
    Put(pack, at += sizeof first, longType);
    Put(pack, at += sizeof longType, second);
    // Sized for the larger long form, so either form fits.
    unsigned char out[sizeof(Dev_ResultStr)] = {};
    int form = 0;
    // Index 1 must step over the type and the short record, and form reports which struct out
    // holds.
    ASSERT_EQ(ParseStdHead_Result_Idx_Old(pack.data(), 1, out, &form), 1);
    EXPECT_EQ(form, DORLIX_RESULT_FORM_LONG);
    Dev_ResultStr got;
    std::memcpy(&got, out, sizeof got);
    EXPECT_EQ(Val(got.id), 5002);
    EXPECT_STREQ(got.text, "second, long");
    EXPECT_EQ(Val(got.judge), 2);
}

// ---- SysEnvRecord and SysEnvItem ----
// Resets the environment to the factory defaults before and after each test.
class EnvRecords : public ::testing::Test {
  protected:
    // Reset runs before and after each test, so an environment saved by one test never reaches the
    // next.
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Reads the current record, replaces it with the defaults, then fixes inertia at 900 before
    // saving; the first EnvRecords test expects exactly 900 afterwards.
    static void Reset() {
        auto rec = Fresh();
        ASSERT_EQ(GetSysEnv(rec.get()), 1);
        GetDefaultSysEnv(rec.get());
        rec->inertia = 900.0f;
        ASSERT_EQ(SaveSysEnv(rec.get(), 0), 1);
    }
    static std::unique_ptr<SysEnvRecord> Fresh() {
        auto rec = std::make_unique<SysEnvRecord>();
        std::memset(rec.get(), 0, sizeof *rec);
        return rec;
    }
    const vz5test::Station& station() const { return g_attached->Get(); }
};

TEST_F(EnvRecords, TheExportsFillTheItemsTheStructNames) {
    // If the exported size differed from sizeof(SysEnvRecord), every item offset below would be
    // off as well.
    ASSERT_EQ(GetSysEnvStrSize(), static_cast<int>(sizeof(SysEnvRecord)));
    auto rec = Fresh();
    ASSERT_EQ(GetSysEnv(rec.get()), 1);
    const struct {
        int index;
        const char* key;
        int type;
    } items[] = {{0, "DevAttestationNo", DORLIX_ENV_TYPE_TEXT},
                 {DORLIX_ENV_STATION_NAME, "StationName", DORLIX_ENV_TYPE_TEXT},
                 {3, "LocalODBC", DORLIX_ENV_TYPE_DATABASE},
                 {DORLIX_ENV_NET_PATH, "NetPath", DORLIX_ENV_TYPE_FOLDER},
                 {DORLIX_ENV_SPECIAL_FUN, "SpecialFunPath", DORLIX_ENV_TYPE_SPECIAL},
                 {DORLIX_ENV_PARAM_ID_PATH, "ParamIDPath", DORLIX_ENV_TYPE_FILE},
                 {DORLIX_ENV_LANGUE_PATH, "LanguePath", DORLIX_ENV_TYPE_FILE},
                 {DORLIX_ENV_DEBUG_SET, "DebugSet", DORLIX_ENV_TYPE_TEXT},
                 {DORLIX_ENV_CAP_IP_PATH, "CapIPPath", DORLIX_ENV_TYPE_TEXT},
                 {253, "Res[00]", DORLIX_ENV_TYPE_RESERVED},
                 {DORLIX_ENV_ITEMS - 1, "Res[46]", DORLIX_ENV_TYPE_RESERVED}};
    // The index is streamed with each failure, so a mismatch names the item it came from.
    for (const auto& item : items) {
        EXPECT_STREQ(rec->items[item.index].key, item.key) << item.index;
        EXPECT_EQ(Val(rec->items[item.index].type), item.type) << item.index;
    }
    EXPECT_STREQ(rec->items[DORLIX_ENV_NET_PATH].value, "D:\\VZ5\\SYSTEM\\NETDAT");
    EXPECT_STREQ(rec->items[DORLIX_ENV_DEBUG_SET].value, "0,0");
    EXPECT_EQ(
        std::strncmp(rec->items[DORLIX_ENV_PARAM_ID_PATH].label, "\xC5\xE4\xD6\xC3\xCE\xC4\xBC\xFE_", 9), 0);
    EXPECT_EQ(Val(rec->inertia), 900.0f);
    EXPECT_EQ(Val(rec->printType), 0);

    // Only inertia is changed; a fresh GetSysEnv must see the new value.
    ASSERT_EQ(SaveSysInertia(123.5f), 1);
    ASSERT_EQ(GetSysEnv(rec.get()), 1);
    EXPECT_EQ(Val(rec->inertia), 123.5f);
}

// What a program writes into an item's value, label and type, the library
// reads from the same places.
TEST_F(EnvRecords, TheLibraryReadsWhatTheStructWrites) {
    // The file the parameter-id path will point to, mapping id 201 to a name.
    station().Write("D:\\records\\ids.ini", "[INDEX]\r\n201=Axle load\r\n");
    auto rec = Fresh();
    ASSERT_EQ(GetSysEnv(rec.get()), 1);
    SetText(rec->items[DORLIX_ENV_PARAM_ID_PATH].value, "D:\\records\\ids.ini"); // value
    SetText(rec->items[DORLIX_ENV_STATION_NAME].value, "lane 7");
    rec->items[DORLIX_ENV_STATION_NAME].type = DORLIX_ENV_TYPE_FILE; // type: upper-cased now
    SetText(rec->items[2].label, "changed");                         // label: reset to the default
    SetText(rec->items[2].value, "kept?");
    // All the changes above reach the library through one save.
    ASSERT_EQ(SaveSysEnv(rec.get(), 0), 1);

    char name[100] = {};
    // The test expects 9, the length of "Axle load".
    EXPECT_EQ(GetVZ5IDInfo(201, name), 9);
    EXPECT_STREQ(name, "Axle load");
    auto back = Fresh();
    ASSERT_EQ(GetSysEnv(back.get()), 1);
    EXPECT_STREQ(back->items[DORLIX_ENV_STATION_NAME].value, "LANE 7");
    EXPECT_EQ(Val(back->items[DORLIX_ENV_STATION_NAME].type), DORLIX_ENV_TYPE_FILE);
    // Item 2 keeps its key, while its label and value are not the ones written above.
    EXPECT_STRNE(back->items[2].label, "changed");
    EXPECT_STRNE(back->items[2].value, "kept?");
    EXPECT_STREQ(back->items[2].key, "SysAuditingNo");
}

// ---- SysEnvFileHeader ----
TEST_F(EnvRecords, TheMainFileIsTheHeaderAndTheRecord) {
    // Saving inertia writes the main file, so it holds a known value to find in the record.
    ASSERT_EQ(SaveSysInertia(77.25f), 1);
    const std::string file = vz5test::Station::ReadNative(station().MainFile());
    // The file is exactly a SysEnvFileHeader followed by a SysEnvRecord, nothing else.
    ASSERT_EQ(file.size(), static_cast<size_t>(DORLIX_ENV_FILE_SIZE));
    SysEnvFileHeader head;
    std::memcpy(&head, file.data(), sizeof head);
    EXPECT_EQ(Val(head.version), DORLIX_ENV_VERSION);
    EXPECT_STREQ(head.magic, DORLIX_ENV_MAGIC);
    EXPECT_STREQ(head.systemName, "VZ5++/LWP");
    EXPECT_STREQ(head.versionText, "423");
    EXPECT_STREQ(head.text200, "200");
    EXPECT_EQ(Val(head.zero), 0);
    EXPECT_TRUE(std::regex_match(head.writeTime, std::regex(R"(\d{4}/\d\d/\d\d, \d\d:\d\d:\d\d)")))
        << head.writeTime;
    EXPECT_TRUE(std::regex_search(head.filePath, std::regex("lwpsenvX\\.sys$", std::regex::icase)))
        << head.filePath;
    auto rec = std::make_unique<SysEnvRecord>();
    // The record starts right after the header.
    std::memcpy(rec.get(), file.data() + sizeof head, sizeof *rec);
    EXPECT_EQ(Val(rec->inertia), 77.25f);
    EXPECT_STREQ(rec->items[DORLIX_ENV_PARAM_ID_PATH].key, "ParamIDPath");
}

// Files written through the structs: the load takes the main file when its
// magic text is right, else the backup with the right one.
TEST_F(EnvRecords, TheLoadReadsFilesTheStructsWrote) {
    auto rec = Fresh();
    ASSERT_EQ(GetSysEnv(rec.get()), 1);
    SysEnvFileHeader head = Zeroed<SysEnvFileHeader>();
    head.version = DORLIX_ENV_VERSION;
    SetText(head.systemName, "VZ5++/LWP");
    // The lambda captures head and rec by reference, so each call overwrites their magic and
    // station name before serialising header then record.
    auto file = [&](const char* magic, const char* name) {
        SetText(head.magic, magic);
        SetText(rec->items[DORLIX_ENV_STATION_NAME].value, name);
        std::string bytes(reinterpret_cast<const char*>(&head), sizeof head);
        bytes.append(reinterpret_cast<const char*>(rec.get()), sizeof *rec);
        return bytes;
    };
    const struct {
        const char* mainMagic;
        const char* backupMagic;
        const char* loaded;
    } cases[] = {{DORLIX_ENV_MAGIC, "wrong", "main"}, {"wrong", DORLIX_ENV_MAGIC, "backup"}};
    for (const auto& c : cases) {
        // Detaching and attaching again makes the library load the two files just written.
        dorlix::Detach();
        vz5test::Station::WriteNative(station().MainFile(), file(c.mainMagic, "main"));
        vz5test::Station::WriteNative(station().BackupFile(), file(c.backupMagic, "backup"));
        ASSERT_TRUE(dorlix::Attach());
        // The path export hands the loaded image out; GetSysEnv would read the main file again.
        auto loaded = Fresh();
        GetSysPathEnv(loaded.get());
        EXPECT_STREQ(loaded->items[DORLIX_ENV_STATION_NAME].value, c.loaded)
            << c.mainMagic << " " << c.backupMagic;
    }
}

// ---- NetBlockHead ----
class NetBlocks : public ::testing::Test {
  protected:
    void TearDown() override {
        // Both sockets are closed whatever the test did, so the next test can open them again.
        CloseNet(1);
        CloseNet(2);
    }
    // Calls the read up to 3000 times and returns the first nonzero result, or 0 if none came.
    static int Read(int index, void* buffer, int size, bool plain) {
        for (int i = 0; i < 3000; ++i) {
            const int r = plain ? ReadNetDataDir(index, buffer, size) : ReadNetData(index, buffer, size);
            if (r != 0) return r;
        }
        return 0;
    }
};

TEST_F(NetBlocks, BlocksBothWays) {
    const int portA = nettest::FreePort(), portB = nettest::FreePort();
    ASSERT_EQ(OpenNet(1, "127.0.0.1", portA, 0), 1);
    ASSERT_EQ(OpenNet(2, "127.0.0.1", portB, 0), 1);
    const char payload[] = "packet bytes";
    // n is 13: the 12 characters plus the terminating zero, which lets the received payload be
    // compared with EXPECT_STREQ.
    const int n = static_cast<int>(sizeof payload);
    // The send is expected to report the payload plus DORLIX_NET_OVERHEAD bytes of framing.
    ASSERT_EQ(SendNetData(1, "127.0.0.1", portB, payload, n), n + DORLIX_NET_OVERHEAD);
    std::vector<char> datagram(256, 0);
    // The plain read returns the whole datagram, framing included, so its header can be inspected.
    ASSERT_EQ(Read(2, datagram.data(), static_cast<int>(datagram.size()), true), n + DORLIX_NET_OVERHEAD);
    NetBlockHead head;
    std::memcpy(&head, datagram.data(), sizeof head);
    EXPECT_EQ(std::string(head.mark, 4), DORLIX_NET_HEAD_MARK);
    EXPECT_EQ(Val(head.length), n);
    // The header carries the sender's port, portA, not the port the datagram was sent to.
    EXPECT_EQ(Val(head.port), portA);
    EXPECT_EQ(Val(head.address[15]), '\0');
    EXPECT_STREQ(datagram.data() + sizeof head, payload);
    // The tail mark follows the payload directly, with no padding in between.
    EXPECT_EQ(std::string(datagram.data() + sizeof head + n, 4), DORLIX_NET_TAIL_MARK);

    // A block built through the struct, sent plain, reads as a framed block.
    std::string block(sizeof head, '\0');
    // Reuses the received header, overwriting mark, length, address and port; the payload "hello"
    // is sent without a terminating zero.
    std::memcpy(head.mark, DORLIX_NET_HEAD_MARK, 4);
    head.length = 5;
    SetText(head.address, "127.0.0.1");
    head.port = 4242;
    std::memcpy(&block[0], &head, sizeof head);
    block += std::string("hello") + DORLIX_NET_TAIL_MARK;
    ASSERT_EQ(SendNetDataDir(1, "127.0.0.1", portB, block.data(), static_cast<int>(block.size())),
              static_cast<int>(block.size()));
    // Zero-initialised, so the five bytes read still form a terminated string.
    char got[64] = {};
    // The framed read is expected to strip header and tail and return only the 5 payload bytes.
    ASSERT_EQ(Read(2, got, sizeof got, false), 5);
    EXPECT_STREQ(got, "hello");
}

} // namespace
