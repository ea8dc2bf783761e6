// dorlix md5 / dorlix base64: the library's digest and Base64 codec on files
// and on standard input and output. The decoder takes Base64 text only: a
// character outside the alphabet or padding before the end is refused with
// its offset, before any byte is written.
#include "command.h"
#include "dorlix.h"
#include "localpath.h"
#include "terminal.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "args.h"

namespace {

using namespace dorlixtool;

// Reads 64 KiB at a time until fread returns 0, at end of input or on an error. In either case the
// bytes read so far are returned.
std::string ReadAll(std::FILE* in) {
    std::string data;
    char piece[65536];
    size_t n;
    while ((n = fread(piece, 1, sizeof piece, in)) > 0)
        data.append(piece, n);
    return data;
}

int RunMd5(const std::vector<std::string>& args) {
    if (args.size() != 1) {
        std::fprintf(stderr, "usage: dorlix md5 <file>\n");
        return REFUSED;
    }
    LocalPath file;
    if (!ResolveLocalPath("md5", "file", args[0], file)) return REFUSED;
    const Entry entry = EntryAt(file.native);
    // 32 hexadecimal digits plus the NUL. The buffer starts zeroed, so an empty first character
    // shows that no digest was written.
    char digest[33] = {};
    if (entry != Entry::File || GetFileCheck(file.library.c_str(), digest) != 1 || digest[0] == '\0') {
        std::fprintf(stderr, "dorlix md5: %s %s\n", args[0].c_str(), NotAFile(entry));
        return 1;
    }
    std::printf("%s  %s\n", digest, args[0].c_str());
    return 0;
}

int Encode() {
    const std::string data = ReadAll(stdin);
    // The library takes an int length: 1.5 GiB of input is far beyond what
    // a station's data comes to.
    if (data.size() > 1610612733u) {
        std::fprintf(stderr, "dorlix base64: the input is larger than 1.5 GiB\n");
        return 1;
    }
    // Each 3 input bytes become 4 digits; the extra 5 hold the last, partial group and a
    // terminator. For 4 bytes: 4 / 3 * 4 + 5 = 9, for 8 digits and a NUL. At the 1610612733-byte
    // limit the code is 2147483644 digits, which still fits the int the library returns.
    std::string code(data.size() / 3 * 4 + 5, '\0');
    // n is the number of digits written; only those are sent out, followed by one newline.
    const int n = Base64EnCode(data.data(), static_cast<int>(data.size()), code.data());
    fwrite(code.data(), 1, static_cast<size_t>(n), stdout);
    fputc('\n', stdout);
    return 0;
}

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The Base64 digits of text without white space; false after a message
// naming the first fault and its offset in the input.
bool Base64Text(const std::string& input, std::string& code) {
    static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t firstPad = std::string::npos;
    // The offsets in messages count bytes of the raw input, white space included, not positions in
    // code.
    for (size_t i = 0; i < input.size(); ++i) {
        const char c = input[i];
        if (Blank(c)) continue;
        // A pad is recorded at its first position and kept in code. Any alphabet character after
        // it is refused below.
        if (c == '=') {
            if (firstPad == std::string::npos) firstPad = i;
        } else if (c == '\0' || !std::strchr(ALPHABET, c)) {
            std::fprintf(stderr,
                         "dorlix base64: not Base64: byte 0x%02X at offset %zu is outside the alphabet "
                         "A-Z a-z 0-9 + / and the padding =\n",
                         static_cast<unsigned char>(c), i);
            return false;
        } else if (firstPad != std::string::npos) {
            std::fprintf(stderr,
                         "dorlix base64: not Base64: padding '=' at offset %zu before the end of the text\n",
                         firstPad);
            return false;
        }
        code.push_back(c);
    }
    // Only '=' can follow the first pad in code, so the pad count is the length of the tail from
    // the first '=': "QQ==" gives 2.
    const size_t pads = firstPad == std::string::npos ? 0 : code.size() - code.find('=');
    // "QQ=" has 3 digits and is refused here. The pad test below refuses "Q===", whose 4 digits
    // include 3 pads.
    if (code.size() % 4 != 0) {
        std::fprintf(stderr,
                     "dorlix base64: not Base64: %zu digits without white space, not a multiple of 4\n",
                     code.size());
        return false;
    }
    if (pads > 2) {
        std::fprintf(stderr, "dorlix base64: not Base64: %zu padding characters from offset %zu, at most 2\n",
                     pads, firstPad);
        return false;
    }
    return true;
}

int Decode() {
    std::string code;
    if (!Base64Text(ReadAll(stdin), code)) return 1;
    // 4 digits decode to at most 3 bytes; the extra byte is spare room.
    std::vector<char> data(code.size() / 4 * 3 + 1);
    // Empty or all-white-space input skips the library, writes nothing and ends with exit code 0.
    const int n = code.empty() ? 0 : Base64DeCode(code.c_str(), data.data());
    fwrite(data.data(), 1, static_cast<size_t>(n), stdout);
    return 0;
}

int RunBase64(const std::vector<std::string>& args) {
    if (args.size() != 1 || (args[0] != "encode" && args[0] != "decode")) {
        std::fprintf(stderr, "usage: dorlix base64 encode|decode\n");
        return REFUSED;
    }
    // Switched before either direction reads or writes, so no platform translates line ends in the
    // bytes.
    BinaryStandardStreams();
    return args[0] == "encode" ? Encode() : Decode();
}

const char MD5_HELP[] = "Prints the MD5 digest of a file as md5sum does: 32 lower-case hexadecimal\n"
                        "digits, two blanks and the file's name.\n"
                        "\n"
                        "  md5 <file>\n"
                        "\n"
                        "Exit codes: 0 done; 1 a missing or unreadable file, or a folder; 2 bad\n"
                        "arguments.\n";

const char BASE64_HELP[] = "Base64 with the standard alphabet and = padding, from standard input to\n"
                           "standard output, bytes unchanged on every platform.\n"
                           "\n"
                           "  base64 encode     the input as one line of Base64\n"
                           "  base64 decode     Base64 text back to bytes; white space is ignored\n"
                           "\n"
                           "The decoder refuses a character outside the alphabet, padding before the\n"
                           "end, more than two pad characters and a digit count that is not a multiple\n"
                           "of 4, naming the offset in the input; it then writes nothing.\n"
                           "\n"
                           "Exit codes: 0 done; 1 input that is not Base64; 2 bad arguments.\n";

const Registration md5("md5", "md5 <file>", MD5_HELP, RunMd5);
const Registration base64("base64", "base64 encode|decode   (standard input to output)", BASE64_HELP,
                          RunBase64);

} // namespace
