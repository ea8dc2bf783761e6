// dorlix jpeg2bmp: a baseline JPEG picture as a 24-bit bitmap, by the
// library's converter. The tool looks at the picture first, so that a
// missing file or one that is no JPEG is named in its message; what the
// converter itself refuses it reports on standard output as well.
#include "command.h"
#include "dorlix.h"
#include "localpath.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "args.h"

namespace {

using namespace dorlixtool;

// Whether a file could be written at the path, without changing what is there.
bool Writable(const std::filesystem::path& native) {
    const bool existed = EntryAt(native) != Entry::Missing;
    std::ofstream probe(native, std::ios::binary | std::ios::app);
    const bool ok = static_cast<bool>(probe);
    probe.close();
    std::error_code ec;
    if (ok && !existed) std::filesystem::remove(native, ec);
    return ok;
}

int RunJpeg2Bmp(const std::vector<std::string>& args) {
    if (args.size() != 2) {
        std::fprintf(stderr, "usage: dorlix jpeg2bmp <in.jpg> <out.bmp>\n");
        return REFUSED;
    }
    LocalPath in, out;
    if (!ResolveLocalPath("jpeg2bmp", "picture", args[0], in) ||
        !ResolveLocalPath("jpeg2bmp", "bitmap", args[1], out))
        return REFUSED;
    const Entry entry = EntryAt(in.native);
    unsigned char soi[2] = {};
    std::ifstream picture(in.native, std::ios::binary);
    if (entry != Entry::File || !picture) {
        std::fprintf(stderr, "dorlix jpeg2bmp: %s %s\n", args[0].c_str(), NotAFile(entry));
        return 1;
    }
    picture.read(reinterpret_cast<char*>(soi), 2);
    picture.close();
    if (soi[0] != 0xFF || soi[1] != 0xD8) {
        std::fprintf(stderr,
                     "dorlix jpeg2bmp: %s is not a JPEG picture: it starts with %02X %02X, not FF D8\n",
                     args[0].c_str(), soi[0], soi[1]);
        return 1;
    }
    if (CnvJpeg2BmpFile(in.library.c_str(), out.library.c_str()) == 1) return 0;
    if (!Writable(out.native))
        std::fprintf(stderr, "dorlix jpeg2bmp: %s cannot be written\n", args[1].c_str());
    else
        std::fprintf(stderr, "dorlix jpeg2bmp: %s is not a baseline JPEG picture that the converter takes\n",
                     args[0].c_str());
    return 1;
}

const char HELP[] = "Converts a baseline JPEG picture (8-bit grey or YCbCr, Huffman coded) into\n"
                    "an uncompressed 24-bit BMP file with the library's converter; an existing\n"
                    "bitmap is replaced. Progressive and other JPEG processes are refused.\n"
                    "\n"
                    "  jpeg2bmp <in.jpg> <out.bmp>\n"
                    "\n"
                    "A picture the converter refuses prints its message on standard output\n"
                    "(\"File format error!\") and leaves no bitmap.\n"
                    "\n"
                    "Exit codes: 0 written; 1 a missing or unreadable picture, one that is no\n"
                    "baseline JPEG, or a bitmap that cannot be written; 2 bad arguments.\n";

const Registration reg("jpeg2bmp", "jpeg2bmp <in.jpg> <out.bmp>", HELP, RunJpeg2Bmp);

} // namespace
