// Input that is not the command's own: text that is not Base64, files that
// are no JPEG picture or ZIP archive, missing files named in the message,
// XML text shown in the terminal's character set whatever the document
// declares, and the identifier table that does not exist.
#include "tooltest.h"

namespace {

using tooltest::Case;
using tooltest::DorlixTool;

// The input goes to Tool as a file beside the arguments. Offsets count every byte of the input,
// white space included. In "Zm9v\nYm\xC3" the newline sits at offset 4, so 0xC3 falls at offset 7.
// CR and LF between groups are skipped, so "Zm9v" and "YmE=" decode to "fooba" with exit 0. Empty
// input yields empty output and exit 0.
TEST_F(DorlixTool, Base64DecodeTakesBase64Only) {
    // An empty message means that standard error must stay empty; otherwise it must contain the
    // message.
    const struct {
        std::string input;
        int exitCode;
        std::string out, message;
    } cases[] = {
        {"!!!notbase64", 1, "",
         "not Base64: byte 0x21 at offset 0 is outside the alphabet A-Z a-z 0-9 + / and the padding ="},
        {"Zm9v\nYm\xC3\xA4y", 1, "", "byte 0xC3 at offset 7 is outside the alphabet"},
        {"Zm9v=mFy", 1, "", "not Base64: padding '=' at offset 4 before the end of the text"},
        {"Zm9vY", 1, "", "not Base64: 5 digits without white space, not a multiple of 4"},
        {"Zm9vY===", 1, "", "not Base64: 3 padding characters from offset 5, at most 2"},
        {std::string("Zm9v\0", 5), 1, "", "byte 0x00 at offset 4"},
        {"Zm9v\r\nYmE=\n", 0, "fooba", ""},
        {"", 0, "", ""},
    };
    for (const auto& c : cases) {
        Write(Scratch("in.b64"), c.input);
        const vz5test::ProgramRun r = Tool({"base64", "decode"}, Scratch("in.b64"));
        EXPECT_EQ(r.exitCode, c.exitCode) << c.input;
        EXPECT_EQ(r.out, c.out) << c.input;
        if (c.message.empty())
            EXPECT_EQ(r.err, "") << c.input;
        else
            EXPECT_NE(r.err.find(c.message), std::string::npos) << c.input << "\n" << r.err;
    }
}

// The file text.txt begins with the bytes 68 65, which are quoted against the JPEG mark FF D8. The
// file cut.jpg carries FF D8, so it passes that first check, yet the converter still refuses it.
// The file notzip.zip begins with 6E 6F 74 20 instead of PK. Each message is prefixed with the
// command name.
TEST_F(DorlixTool, FilesThatAreMissingOrNotTheCommandsOwn) {
    Write(Scratch("text.txt"), "hello, not a picture");
    Write(Scratch("notzip.zip"), "not an archive");
    Write(Scratch("abc.txt"), "abc");
    Write(Scratch("cut.jpg"), "\xFF\xD8\xFF");
    std::filesystem::create_directories(Scratch("folder"));
    ExpectCases({
        {{"jpeg2bmp", "missing.jpg", "out.bmp"}, 1, "dorlix jpeg2bmp: missing.jpg does not exist"},
        {{"jpeg2bmp", "folder", "out.bmp"}, 1, "dorlix jpeg2bmp: folder is a folder"},
        {{"jpeg2bmp", "text.txt", "out.bmp"},
         1,
         "dorlix jpeg2bmp: text.txt is not a JPEG picture: it starts with 68 65, not FF D8"},
        {{"jpeg2bmp", "cut.jpg", "out.bmp"},
         1,
         "dorlix jpeg2bmp: cut.jpg is not a baseline JPEG picture that the converter takes"},
        {{"md5", "missing.txt"}, 1, "dorlix md5: missing.txt does not exist"},
        {{"md5", "folder"}, 1, "dorlix md5: folder is a folder"},
        {{"unzip", "missing.zip", "out"}, 1, "dorlix unzip: missing.zip does not exist"},
        {{"unzip", "notzip.zip", "out"},
         1,
         "dorlix unzip: notzip.zip is not a ZIP archive: it starts with 6E 6F 74 20, not PK"},
        {{"zip", "missing", "out.zip"}, 1, "dorlix zip: missing does not exist"},
        {{"xml", "missing.xml"}, 1, "dorlix xml: missing.xml does not exist"},
        {{"env", "import", "folder"}, 1, "dorlix env import: folder is a folder"},
    });
    // The refused conversions must leave no output picture and no extraction folder behind.
    EXPECT_FALSE(std::filesystem::exists(Scratch("out.bmp")));
    EXPECT_FALSE(std::filesystem::exists(Scratch("out")));
    // The line is the MD5 digest of "abc", two spaces and the file name as given.
    EXPECT_EQ(Tool({"md5", "abc.txt"}).out, "900150983cd24fb0d6963f7d28e17f72  abc.txt\n");
}

// The identifier table's path comes from environment item 170 ParamIDPath and is shown in upper
// case.
TEST_F(DorlixTool, IdentifierTableThatDoesNotExist) {
    ExpectCases(
        {{{"id", "1073"},
          1,
          "dorlix id: the identifier table D:\\VZ5\\SYSTEM\\PARAMIDX.INI (environment item 170 ParamIDPath) "
          "does not exist"}});
    // The table is written with a mixed-case path and an INDEX section, and id 1073 is then found.
    // A lookup therefore does not depend on the case of the path.
    station_.Write("D:\\VZ5\\system\\ParamIDX.ini", "[INDEX]\r\n1073=Plate\r\n");
    const vz5test::ProgramRun r = Tool({"id", "1073"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "1073 Plate\n");
    // An id missing from an existing table fails with exit 1 and names the table.
    ExpectCases(
        {{{"id", "5"}, 1, "dorlix id: 5 has no name in the identifier table D:\\VZ5\\SYSTEM\\PARAMIDX.INI"}});
}

// UTF-16LE bytes of a UTF-8 text of characters of the basic plane.
std::string Utf16Le(const std::string& utf8) {
    // The lead byte selects a sequence length: 0xE0 and above takes three bytes, 0xC0 and above
    // takes two, and anything else is one ASCII byte. For example, é (C3 A9) becomes (0x03 << 6) |
    // 0x29 = 0xE9.
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        unsigned u = c;
        size_t n = 1;
        if (c >= 0xE0) {
            u = (c & 0x0F) << 12 | (utf8[i + 1] & 0x3F) << 6 | (utf8[i + 2] & 0x3F);
            n = 3;
        } else if (c >= 0xC0) {
            u = (c & 0x1F) << 6 | (utf8[i + 1] & 0x3F);
            n = 2;
        }
        // The low byte comes before the high byte, as little-endian order requires; é is emitted
        // as E9 00.
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
        i += n;
    }
    return out;
}

// Every document, whatever its declared encoding or byte-order mark, must print the same tree.
// Attributes in single quotes are shown with double quotes, and child elements are indented by two
// spaces.
TEST_F(DorlixTool, XmlTextIsShownInTheTerminalsCharacterSet) {
    const std::string element = "<station name=\"检测站\" 型号='VZ5'><lane id=\"1\"/></station>";
    const std::string gbElement =
        "<station name=\"\xBC\xEC\xB2\xE2\xD5\xBE\" \xD0\xCD\xBA\xC5='VZ5'><lane id=\"1\"/></station>";
    const std::string tree = "station name=\"检测站\" 型号=\"VZ5\"\n  lane id=\"1\"\n";
    const struct {
        std::string name, bytes;
    } documents[] = {
        {"declared UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + element},
        {"declared GB2312", "<?xml version='1.0' encoding='GB2312'?>\n" + gbElement},
        {"declared gbk", "<?xml version=\"1.0\" encoding = \"gbk\" ?>" + gbElement},
        {"UTF-8 without a declaration", element},
        {"GB2312 without a declaration", gbElement},
        {"UTF-8 mark", "\xEF\xBB\xBF" + element},
        {"UTF-16 mark", "\xFF\xFE" + Utf16Le("<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + element)},
    };
    for (const auto& d : documents) {
        Write(Scratch("doc.xml"), d.bytes);
        const vz5test::ProgramRun r = Tool({"xml", "doc.xml"});
        EXPECT_EQ(r.exitCode, 0) << d.name << "\n" << r.err;
        EXPECT_EQ(r.out, tree) << d.name;
    }
    Write(Scratch("latin.xml"),
          "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><caf\xE9 menu=\"cr\xE8me\"/>");
    // The ISO-8859-1 bytes E9 and E8 come out as é and è.
    EXPECT_EQ(Tool({"xml", "latin.xml"}).out, "café menu=\"crème\"\n");
    // A byte that does not decode is shown, not lost.
    Write(Scratch("bad.xml"), "<?xml version=\"1.0\" encoding=\"UTF-8\"?><a v=\"x\xFFy\"/>");
    // The byte 0xFF does not decode as UTF-8 and is printed as the escape \xFF in place of the
    // byte.
    EXPECT_EQ(Tool({"xml", "bad.xml"}).out, "a v=\"x\\xFFy\"\n");

    Write(Scratch("unknown.xml"), "<?xml version=\"1.0\" encoding=\"x-no-such-set\"?><a v=\"1\"/>");
    // The length 10 keeps the embedded NULs: "<a>" is 3 bytes, the three control bytes are 3 more
    // and "</a>" is 4. The first NUL is character 3, counted from zero.
    Write(Scratch("binary.xml"), std::string("<a>\0\0\x01</a>", 10));
    ExpectCases({
        {{"xml", "unknown.xml"},
         1,
         "dorlix xml: unknown.xml declares the encoding 'x-no-such-set', which is not known here; its text "
         "is shown "
         "as UTF-8"},
        {{"xml", "binary.xml"},
         1,
         "dorlix xml: binary.xml is no text document: it holds a NUL character (character 3)"},
    });
    // Although the unknown encoding gives exit 1, the document's tree is still printed.
    EXPECT_EQ(Tool({"xml", "unknown.xml"}).out, "a v=\"1\"\n");
}

} // namespace
