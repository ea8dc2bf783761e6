// Packet files as the tool builds, reads and refuses them: a good packet
// round trip, and damaged and cut files reported with the offset of each
// fault while the records that can be read are still shown.
#include "tooltest.h"

#include <cstring>

namespace {

using tooltest::Case;
using tooltest::DorlixTool;

// Builds its packets by running the tool itself in the scratch folder, so each helper leaves its
// file there and returns its bytes for a case to patch.
class PacketFiles : public DorlixTool {
  protected:
    // The tool's own packet of three information records, as bytes.
    std::string InfoPacket() {
        // Kind 40 is the information kind: the "count above the readers" case below calls a kind
        // 40 packet one that holds 2884 records.
        EXPECT_EQ(Tool({"packet", "new", "40", "info.pk"}).exitCode, 0);
        // Each put adds one record whose text is "text " and its id, so the damaged-file test can
        // expect three 52-byte records after the 21-byte header, ending at offset 177.
        for (const char* id : {"1001", "1002", "1003"})
            EXPECT_EQ(Tool({"packet", "put", "info.pk", "info", id, std::string("text ") + id}).exitCode, 0);
        // The bytes are returned as a string so that cases can patch copies of them while the file
        // on disk stays as the tool wrote it.
        return Read(Scratch("info.pk"));
    }
    // Two framed results, the first long, the second short.
    std::string ResultPacket() {
        EXPECT_EQ(Tool({"packet", "new", "3", "results.pk"}).exitCode, 0);
        EXPECT_EQ(Tool({"packet", "put", "results.pk", "result", "7100", "合格值", "0x41", "2"}).out,
                  "2 appended\n");
        EXPECT_EQ(Tool({"packet", "put", "results.pk", "result", "7101", "x", "0x12", "1"}).out,
                  "2 appended\n");
        return Read(Scratch("results.pk"));
    }
    // Overwrites with.size() bytes starting at at, so a patch that fits inside keeps the length
    // unchanged; only the copy taken by value is changed.
    static std::string Patched(std::string bytes, size_t at, const std::string& with) {
        bytes.replace(at, with.size(), with);
        return bytes;
    }
};

TEST_F(PacketFiles, BuiltPacketsDumpAsWritten) {
    // 21 header bytes plus two records of 211 bytes each gives 443, the length that dump prints
    // below.
    ASSERT_EQ(ResultPacket().size(), 21u + 2 * 211);
    vz5test::ProgramRun r = Tool({"packet", "dump", "results.pk"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "sync 55 AA  flags 1 1 1 0  length 443  count 2  kind 3 (results, framed form)\n"
                     "0: id 7100  form 2  judge 0x41 (合格/合格)  text \"合格值\"\n"
                     "1: id 7101  form 1  judge 0x12 (否决/一级)  text \"x\"\n");
    // A put with an id already present replaces that record instead of appending one, and here it
    // is given without the fourth (form) argument.
    EXPECT_EQ(Tool({"packet", "put", "results.pk", "result", "7101", "y", "0x21"}).out, "1 replaced\n");

    // A missing file of a record kind is started by put; std takes float32 limits whole.
    EXPECT_EQ(Tool({"packet", "put", "std.pk", "std", "81", "-1.5", "2e3"}).exitCode, 0);
    // 0xFA is item 250, which dump prints in decimal; the file is 26 bytes long, so the one record
    // after the 21-byte header takes 5 bytes.
    EXPECT_EQ(Tool({"packet", "put", "items.pk", "itemnew", "0xFA", "-7", "0x41"}).exitCode, 0);
    // Points are written as "x,y" pairs; a curve written by name dumps with id 0, and its one
    // record fills 10049 - 21 = 10028 bytes.
    EXPECT_EQ(Tool({"packet", "put", "curve.pk", "prodat", "name=rpm", "0,1", "10,3.5"}).exitCode, 0);
    EXPECT_EQ(Tool({"packet", "dump", "std.pk"}).out,
              "sync 55 AA  flags 1 1 1 0  length 31  count 1  kind 80 (standard limits)\n"
              "0: id 81  first -1.5  second 2000\n");
    EXPECT_EQ(Tool({"packet", "dump", "items.pk"}).out,
              "sync 55 AA  flags 1 1 1 0  length 26  count 1  kind 100 (test items with check number and "
              "judgement)\n0: item 250  check -7  judge 0x41 (合格/合格)\n");
    EXPECT_EQ(Tool({"packet", "dump", "curve.pk"}).out,
              "sync 55 AA  flags 1 1 1 0  length 10049  count 1  kind 4 (process data)\n"
              "0: id 0  name \"rpm\"  points 2: 0,1 10,3.5\n");

    // Removing record 7100 after the replace above prints "1 removed" and exits 0.
    r = Tool({"packet", "remove", "results.pk", "result", "7100"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1 removed\n");
}

// Each damaged form of a good file: what dump reports on standard error, and
// the records it still shows.
TEST_F(PacketFiles, DamagedAndCutFilesAreReportedWithTheReadableRecords) {
    const std::string info = InfoPacket();
    // 21 + 3 * 52 = 177; records start at 21, 73 and 125, which are the offsets the cases below
    // expect.
    ASSERT_EQ(info.size(), 21u + 3 * 52);
    const std::string results = ResultPacket();
    // items.pk does not exist yet, so this put starts the file; its record at offset 21 is the one
    // the "item identifier" case damages.
    ASSERT_EQ(Tool({"packet", "put", "items.pk", "item", "250"}).exitCode, 0);
    const std::string items = Read(Scratch("items.pk"));
    // Old-format results: a type byte before each record; the second one's is wrong.
    std::string old = std::string("\x55\xAA\x01\x01\x01\0\0\0", 8) + std::string("\x30\0\0\0\x02\0\x03", 7) +
                      std::string(6, '\0') +
                      std::string("\x01\xBC\x1B"
                                  "ok\0\0\0\0\0\0\0\0\x41",
                                  14) +
                      std::string("\x07", 1) + std::string(13, '\0');
    // Expected dump lines of the three good info records, joined below into each case's expected
    // standard output.
    const std::string record0 = "0: id 1001  text \"text 1001\"\n";
    const std::string record1 = "1: id 1002  text \"text 1002\"\n";
    const std::string record2 = "2: id 1003  text \"text 1003\"\n";
    // Cut files: 135 bytes leaves record 2 (at 125) with 10 of its 52 bytes. The little-endian
    // patches give count 3000 (B8 0B) and length 500 (F4 01). Record 1 of the results starts at 21
    // + 211 = 232, so its last two bytes sit at 441. Offset 23 lies inside record 0. Writing 50
    // bytes at 23 fills record 0 up to 73, so its text has no terminator.
    struct Damaged {
        std::string name, bytes, message, shown; // shown: records on standard output
    } cases[] = {
        {"count 255", Patched(info, 12, "\xFF"),
         "damaged at offset 177: truncated: the count at offset 12 says 255 records, the file holds 3 whole; "
         "record 3 at offset 177 is missing",
         record0 + record1 + record2 + "(3 of 255 records shown: the file is damaged)\n"},
        {"cut in record 2", info.substr(0, 135),
         "damaged at offset 125: truncated: the count at offset 12 says 3 records, the file holds 2 whole; "
         "record "
         "2 at offset 125 is cut",
         record0 + record1 + "(2 of 3 records shown: the file is damaged)\n"},
        {"no header", info.substr(0, 10),
         "damaged at offset 10: truncated: the header needs 21 bytes, the file has 10", ""},
        {"sync bytes", Patched(info, 0, "\x12\x34"),
         "damaged at offset 0: not a packet: the sync bytes are 12 34, not 55 AA", ""},
        {"kind", Patched(info, 14, "\x07"),
         "damaged at offset 14: kind 7 is no packet kind (1, 2, 3, 4, 40, 80, 99 or 100)", ""},
        {"count above the readers", Patched(info, 12, std::string("\xB8\x0B", 2)),
         "damaged at offset 12: count 3000 is above the 2884 records that a kind 40 packet holds",
         "(0 of 3000 records shown: the file is damaged)\n"},
        {"length", Patched(info, 8, std::string("\xF4\x01\0\0", 4)),
         "damaged at offset 8: the length 500 at offset 8 does not match the records, which end at 177",
         record0 + record1 + record2},
        {"unterminated text", Patched(info, 23, std::string(50, 'x')),
         "damaged at offset 21: record 0: its text has no terminator",
         "0: damaged at offset 21: its text has no terminator\n" + record1 + record2},
        {"end marks", Patched(results, 232 + 209, std::string("\0\0", 2)),
         "damaged at offset 232: record 1: end marks 00 00 at offset 441, not FF EE",
         "0: id 7100  form 2  judge 0x41 (合格/合格)  text \"合格值\"\n1: damaged at offset 232: end marks "
         "00 00 at "
         "offset 441, not FF EE\n"},
        {"form", Patched(results, 21 + 2, "\x05"),
         "damaged at offset 21: record 0: form 5 is neither 1 (short) nor 2 (long)",
         "0: damaged at offset 21: form 5 is neither 1 (short) nor 2 (long)\n1: id 7101  form 1  judge 0x12 "
         "(否决/一级)  text \"x\"\n"},
        {"item identifier", Patched(items, 21, std::string("\x96\0", 2)),
         "damaged at offset 21: record 0: item 150 is outside 200 to 499",
         "0: damaged at offset 21: item 150 is outside 200 to 499\n"},
        {"old result type", old,
         "damaged at offset 35: record 1: result type byte 7 is neither 1 (short) nor 2 (long)",
         "0: id 7100  form 1  judge 0x41 (合格/合格)  text \"ok\"\n(1 of 2 records shown: the file is "
         "damaged)\n"},
    };
    // Every case overwrites the same damaged.pk, and each one checks dump first and then put on
    // the same bytes.
    for (const Damaged& c : cases) {
        Write(Scratch("damaged.pk"), c.bytes);
        const vz5test::ProgramRun r = Tool({"packet", "dump", "damaged.pk"});
        // Exit code 1 for every damaged file, even when most records are still shown on standard
        // output.
        EXPECT_EQ(r.exitCode, 1) << c.name;
        // The message is matched as a part of standard error after the tool's own prefix and the
        // file name.
        EXPECT_NE(r.err.find("dorlix packet dump: damaged.pk is " + c.message), std::string::npos)
            << c.name << "\n"
            << r.err;
        // The header line first when there is one, then the records.
        const size_t firstLineEnd = r.out.find('\n');
        // Files shorter than the 21-byte header get no header line, so all of standard output is
        // compared; otherwise everything after the first line is compared.
        const std::string records = c.bytes.size() >= 21 && firstLineEnd != std::string::npos
                                        ? r.out.substr(firstLineEnd + 1)
                                        : r.out;
        EXPECT_EQ(records, c.shown) << c.name;

        // Writers leave a damaged file as it is.
        const vz5test::ProgramRun put = Tool({"packet", "put", "damaged.pk", "item", "250"});
        EXPECT_EQ(put.exitCode, 1) << c.name;
        EXPECT_NE(put.err.find("damaged.pk was left as it is"), std::string::npos) << c.name << "\n"
                                                                                   << put.err;
        EXPECT_EQ(Read(Scratch("damaged.pk")), c.bytes) << c.name;
    }
}

} // namespace
