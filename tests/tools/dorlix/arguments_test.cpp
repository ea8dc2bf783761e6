// Refused command lines: numbers that are not whole, values outside the
// field they go into, kinds, identifiers and judgements outside the tables,
// each with its message naming the argument and what is allowed, exit 2.
#include "tooltest.h"

namespace {

using tooltest::Case;
using tooltest::DorlixTool;

// Each argument list below asks for help, either in general or for one command. Each must print a
// usage text to standard output, exit 0 and write nothing to standard error. Joined(args) labels a
// failure with the command line that caused it.
TEST_F(DorlixTool, HelpExitsZeroAndUsageErrorsTwo) {
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"--help"},
                                                                                      {"-h"},
                                                                                      {"help"},
                                                                                      {"help", "packet"},
                                                                                      {"help", "zip"},
                                                                                      {"packet", "--help"},
                                                                                      {"env", "-h"}}) {
        const vz5test::ProgramRun r = Tool(args);
        EXPECT_EQ(r.exitCode, 0) << Joined(args);
        // find returns npos when "usage:" is absent, so comparing against npos only checks that
        // the text appears somewhere in the output, not where.
        EXPECT_NE(r.out.find("usage:"), std::string::npos) << Joined(args) << "\n" << r.out;
        EXPECT_EQ(r.err, "") << Joined(args);
    }
    // The help for env must show the set form, which takes either a key or an index for the item.
    EXPECT_NE(Tool({"help", "env"}).out.find("env set <key|index> <value>"), std::string::npos);
    // Each Case holds the arguments, the expected exit code and a piece of the expected message.
    // Exit code 2 marks a usage error, unlike the 0 of help. An empty argument list, a command
    // with too few words, and help for an unknown command all count as errors rather than help.
    ExpectCases({
        {{}, 2, "usage:"},
        {{"nosuch"}, 2, "unknown command 'nosuch'"},
        {{"help", "nosuch"}, 2, "no command 'nosuch'"},
        {{"packet"}, 2, "usage: dorlix packet"},
        {{"packet", "put", "x.pk", "item"}, 2, "usage: dorlix packet put"},
        {{"env", "set", "1"}, 2, "usage: dorlix env"},
    });
}

// Every case exits 2 and names the argument by its role (kind, first, second, id, check, judge,
// form, point, name, record), quotes it as typed and lists what is allowed. The file loop after
// the cases checks that none of these refusals created a packet file.
TEST_F(DorlixTool, PacketNumbersKindsIdentifiersAndJudgements) {
    // The allowed id range depends on the record word: std takes 0 to 65535, item 200 to 499, info
    // 1000 to 1299, result 1000 to 50000. Decimal fields refuse both 1e99 and 1e-99 as out of
    // range, and refuse "nan" and a leading space. An id of twenty nines is reported as not a
    // whole number, not as out of range. Judge splits into nibbles: 0x07 has low four bits 7 and
    // no verdict, and 0x61 has high four bits 6 and no grade. Info text allows 49 bytes, so 50 x's
    // fail, and so do 25 Chinese characters at two GB2312 bytes each.
    ExpectCases({
        // Kinds of the packet table only.
        {{"packet", "new", "7", "x.pk"}, 2, "kind '7' is no packet kind; allowed: 1 results, short form;"},
        {{"packet", "new", "0", "x.pk"}, 2, "kind '0' is no packet kind"},
        {{"packet", "new", "296", "x.pk"}, 2, "kind '296' is no packet kind"},
        {{"packet", "new", "40.0", "x.pk"}, 2, "kind '40.0' is no packet kind"},
        // Whole numbers only, within the field.
        {{"packet", "put", "std.pk", "std", "81", "abc", "2"},
         2,
         "first 'abc' is not a decimal number; allowed: a decimal number from -3.4028e38 to 3.4028e38"},
        {{"packet", "put", "std.pk", "std", "81", "1e99", "2"}, 2, "first '1e99' is out of range"},
        {{"packet", "put", "std.pk", "std", "81", "1e-99", "2"}, 2, "first '1e-99' is out of range"},
        {{"packet", "put", "std.pk", "std", "81", "1", "nan"}, 2, "second 'nan' is not a decimal number"},
        {{"packet", "put", "std.pk", "std", "81", "1", " 2"}, 2, "second ' 2' is not a decimal number"},
        {{"packet", "put", "std.pk", "std", "65536", "1", "2"},
         2,
         "id '65536' is out of range; allowed: a whole number from 0 to 65535"},
        {{"packet", "put", "std.pk", "std", "-1", "1", "2"}, 2, "id '-1' is out of range"},
        {{"packet", "put", "in.pk", "item", "150"},
         2,
         "id '150' is out of range; allowed: a whole number from 200 to 499 (test items)"},
        {{"packet", "put", "in.pk", "item", "500"}, 2, "id '500' is out of range"},
        {{"packet", "put", "in.pk", "item", "250x"}, 2, "id '250x' is not a whole number"},
        {{"packet", "put", "in.pk", "item", "+250"}, 2, "id '+250' is not a whole number"},
        {{"packet", "put", "in.pk", "item", "99999999999999999999"}, 2, "is not a whole number"},
        {{"packet", "put", "in.pk", "itemnew", "250", "40000", "0x41"},
         2,
         "check '40000' is out of range; allowed: a whole number from -32768 to 32767 (int16)"},
        {{"packet", "put", "in.pk", "itemnew", "250", "3", "999"},
         2,
         "judge '999' is out of range; allowed: a verdict"},
        {{"packet", "put", "in.pk", "itemnew", "250", "3", "0x07"},
         2,
         "judge '0x07' has no verdict in its low four bits"},
        {{"packet", "put", "in.pk", "itemnew", "250", "3", "0x61"},
         2,
         "judge '0x61' has no grade in its high four bits"},
        {{"packet", "put", "in.pk", "itemnew", "250", "3", "pass"}, 2, "judge 'pass' is not a whole number"},
        {{"packet", "put", "info.pk", "info", "999", "x"},
         2,
         "id '999' is out of range; allowed: a whole number from 1000 to 1299 (information identifiers)"},
        {{"packet", "put", "info.pk", "info", "1001", std::string(50, 'x')},
         2,
         "is 50 bytes in GB2312; allowed: at most 49 bytes"},
        {{"packet", "put", "info.pk", "info", "1001", "检测站名称检测站名称检测站名称检测站名称检测站名称"},
         2,
         "is 50 bytes in GB2312"},
        {{"packet", "put", "info.pk", "info", "1001", "\xF0\x9F\x98\x80"},
         2,
         "has a character that code page 936 cannot write"},
        {{"packet", "put", "r.pk", "result", "999", "x", "0x41"},
         2,
         "id '999' is out of range; allowed: a whole number from 1000 to 50000"},
        {{"packet", "put", "r.pk", "result", "50001", "x", "0x41"}, 2, "id '50001' is out of range"},
        {{"packet", "put", "r.pk", "result", "7100", "x", "0x41", "3"},
         2,
         "form '3' is out of range; allowed: a whole number from 1 to 2 (1 short, 2 long)"},
        {{"packet", "put", "p.pk", "prodat", "5", "1;2"}, 2, "point '1;2' is not a point; allowed: x,y"},
        {{"packet", "put", "p.pk", "prodat", "5", "1,2", "3,"}, 2, "point '3,' is not a point"},
        {{"packet", "put", "p.pk", "prodat", "5", "1.000000000,2.0000000000"}, 2, "is too long"},
        {{"packet", "put", "p.pk", "prodat", "name=", "1,2"}, 2, "name 'name=' is empty"},
        {{"packet", "put", "p.pk", "prodat", "name=ABCDEFGHIJKLMNOPQRST", "1,2"}, 2, "is 20 bytes in GB2312"},
        {{"packet", "put", "x.pk", "bogus", "1"},
         2,
         "record 'bogus' is no record word; allowed: info, item, itemnew, std, prodat or result"},
        {{"packet", "remove", "x.pk", "std", "1"},
         2,
         "record 'std' cannot be removed; allowed: item, itemnew or result"},
        {{"packet", "remove", "x.pk", "item", "600"}, 2, "id '600' is out of range"},
    });
    // Nothing of the refused commands reached a file.
    for (const char* name : {"x.pk", "std.pk", "in.pk", "info.pk", "r.pk", "p.pk"})
        EXPECT_FALSE(std::filesystem::exists(Scratch(name))) << name;
    // The point-limit case is built apart because its 499 point arguments are too many to write
    // out. The five fixed words come first.
    std::vector<std::string> points = {"packet", "put", "p.pk", "prodat", "5"};
    // This appends 499 copies of "1,2", one more than the 498 allowed, so the message counts 499
    // points.
    points.insert(points.end(), 499, "1,2");
    ExpectCases({{points, 2, "points '499' are too many; allowed: 1 to 498 points"}});
}

// A record goes only into a packet of its kind; results need a packet made for them.
TEST_F(DorlixTool, RecordsOfAnotherKindAndMissingFiles) {
    // Both packets are made with ASSERT, so the cases below never run against files that failed to
    // appear. Kind 99 holds test items; kind 1 holds short-form results.
    ASSERT_EQ(Tool({"packet", "new", "99", "items.pk"}).exitCode, 0);
    ASSERT_EQ(Tool({"packet", "new", "1", "short.pk"}).exitCode, 0);
    // Putting a record into a packet of another kind is a usage error (exit 2). Missing files, an
    // existing target for new, and an absent item are file-state errors (exit 1). A kind 1 packet
    // limits result text to 9 bytes, so the 10 digits fail. Removing an absent item leaves the
    // file unchanged.
    ExpectCases({
        {{"packet", "put", "items.pk", "info", "1001", "x"},
         2,
         "record 'info' does not go into items.pk, a kind 99 packet (test items); allowed: item records, or "
         "a kind 40 packet"},
        {{"packet", "put", "items.pk", "itemnew", "250", "1", "0"}, 2, "a kind 99 packet (test items)"},
        {{"packet", "remove", "short.pk", "item", "250"}, 2, "does not go into short.pk, a kind 1 packet"},
        {{"packet", "put", "short.pk", "result", "7100", "0123456789", "0x41"},
         2,
         "text '0123456789' is 10 bytes in GB2312; allowed: at most 9 bytes"},
        {{"packet", "put", "missing.pk", "result", "7100", "x", "0x41"},
         1,
         "missing.pk does not exist; start it with 'dorlix packet new 1|2|3 <file>'"},
        {{"packet", "remove", "missing.pk", "item", "250"}, 1, "missing.pk does not exist"},
        {{"packet", "dump", "missing.pk"}, 1, "missing.pk does not exist"},
        {{"packet", "new", "40", "items.pk"}, 1, "items.pk exists already"},
        {{"packet", "remove", "items.pk", "item", "250"}, 1, "items.pk has no item 250; left as it is"},
    });
    // The refused put and remove on missing.pk must not create it as a side effect.
    EXPECT_FALSE(std::filesystem::exists(Scratch("missing.pk")));
    // A folder named like a packet is reported as a folder, not as a missing file or a damaged
    // packet.
    std::filesystem::create_directories(Scratch("folder.pk"));
    ExpectCases({{{"packet", "dump", "folder.pk"}, 1, "dorlix packet dump: folder.pk is a folder"}});
}

// Items are addressed by an index from 0 to 299 or by a key, so 300, -1 and an unknown key are
// refused. Value messages name the item by number, key and type, for example 78, GasPortPath, type
// 5. The port setting refuses 14400 baud, COM0, MARKED parity, 9 data bits and 3 stop bits one by
// one. IPv4 octet 300 and the | character in a path are refused. Any item's text is capped at 255
// GB2312 bytes, so 300 bytes fail on item 42.
TEST_F(DorlixTool, EnvironmentItemsAndValues) {
    ExpectCases({
        {{"env", "get", "300"},
         2,
         "item '300' is out of range; allowed: an index from 0 to 299, or a key such as GasPortPath"},
        {{"env", "get", "-1"}, 2, "item '-1' is out of range"},
        {{"env", "get", "NoSuchKey"}, 2, "item 'NoSuchKey' is no item's key"},
        {{"env", "set", "GasPortPath", "garbage"},
         2,
         "value 'garbage' is not a port setting for item 78 GasPortPath (type 5); allowed: COM-1 (no port), "
         "or "
         "COMn,baud,parity,data bits,stop bits"},
        {{"env", "set", "GasPortPath", "COM2,14400,NONE,8,1"}, 2, "is not a port setting"},
        {{"env", "set", "GasPortPath", "COM0,9600,NONE,8,1"}, 2, "is not a port setting"},
        {{"env", "set", "GasPortPath", "COM2,9600,MARKED,8,1"}, 2, "is not a port setting"},
        {{"env", "set", "GasPortPath", "COM2,9600,NONE,9,1"}, 2, "is not a port setting"},
        {{"env", "set", "GasPortPath", "COM2,9600,NONE,8,3"}, 2, "is not a port setting"},
        {{"env", "set", "CDMType", "3x"},
         2,
         "value '3x' is not a whole number for item 111 CDMType (type 7)"},
        {{"env", "set", "BPQFactory", "1,2"}, 2, "is not a decimal number for item 236 BPQFactory (type 3)"},
        {{"env", "set", "FlyWheelPath", "1,3000,0"}, 2, "is not 8 numbers"},
        {{"env", "set", "SpecialFunPath", "1,1,x"}, 2, "is not a special-function setting"},
        {{"env", "set", "SpecialFunPath", "1,1,0,0,0,1,0,0,0,0,0,0,0:1:2:3:4:5:6:7:8:9"},
         2,
         "is not a special-function setting"},
        {{"env", "set", "LocalODBC", "VZ5,SQL Server"}, 2, "is not a database source"},
        {{"env", "set", "DebugSet", "on"}, 2, "is not two whole numbers for item 189 DebugSet"},
        {{"env", "set", "CapIPPath", "192.168.0.300,10006,0,1"},
         2,
         "is not an address, a port and two channels"},
        {{"env", "set", "SysConfigInfo", "VZ5-ECM"}, 2, "is not a model and a work mode"},
        {{"env", "set", "ParamIDPath", "D:\\VZ5\\a|b.ini"}, 2, "has a character that no path holds"},
        {{"env", "set", "StationName", "a\tb"}, 2, "has a control character"},
        {{"env", "set", "42", std::string(300, 'x')},
         2,
         "is 300 bytes in GB2312; allowed: at most 255 bytes"},
    });
    // What the items take is stored as the library normalises it.
    const Case accepted[] = {
        {{"env", "set", "GasPortPath", "com7,4800,even,7,1.5"}, 0, ""},
        {{"env", "set", "OilGasPortPath", "COM-1"}, 0, ""},
        {{"env", "set", "MCUNetPortPath", "保留"}, 0, ""}, // the item's own default
        {{"env", "set", "DebugSet", "1,0"}, 0, ""},
        {{"env", "set", "SpecialFunPath", "1,1,0,0,0,1,0,0,0,0,0,0, 2 : 0 : 1 ,0,0,0"}, 0, ""},
        {{"env", "set", "StationName", "检测站A"}, 0, ""},
    };
    // The array is copied into a vector of Case, the same form that the braced lists above build
    // for ExpectCases. Each case must exit 0 with no message.
    ExpectCases(std::vector<Case>(std::begin(accepted), std::end(accepted)));
    // The value was written as com7,4800,even,7,1.5 and reads back with the port and parity in
    // upper case, so set stores the normalised form, not the raw text.
    EXPECT_EQ(Tool({"env", "get", "GasPortPath"}).out, "COM7,4800,EVEN,7,1.5\n");
    // Index 1 reads back the value that was set through the key StationName, so the key and the
    // index reach the same item.
    EXPECT_EQ(Tool({"env", "get", "1"}).out, "检测站A\n");
}

// An id number must lie from 0 to 2147483647; 2147483648 is one past that and -5 is below it. An
// empty string is not a whole number. Pinyin input is capped at 511 GB2312 bytes, so 512 a's fail.
// An empty archive or file name is reported as empty rather than as missing.
TEST_F(DorlixTool, IdentifierNumbersAndOtherCommands) {
    ExpectCases({
        {{"id", "abc"},
         2,
         "number 'abc' is not a whole number; allowed: a whole number from 0 to 2147483647"},
        {{"id", "-5"}, 2, "number '-5' is out of range"},
        {{"id", "2147483648"}, 2, "number '2147483648' is out of range"},
        {{"id", ""}, 2, "number '' is not a whole number"},
        {{"pinyin", std::string(512, 'a')}, 2, "is 512 bytes in GB2312; allowed: at most 511 bytes"},
        {{"pinyin", "\xF0\x9F\x98\x80"}, 2, "has a character that code page 936 cannot write"},
        {{"base64", "sideways"}, 2, "usage: dorlix base64"},
        {{"zip", "only-one"}, 2, "usage: dorlix zip"},
        {{"unzip", "", "out"}, 2, "archive '' is empty"},
        {{"md5", ""}, 2, "file '' is empty"},
    });
}

} // namespace
