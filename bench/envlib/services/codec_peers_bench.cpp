// The library's MD5 and Base64 beside coreutils, as whole processes doing the
// same job on the same file: "dorlix md5 FILE" against "md5sum FILE" (256 MiB),
// and "dorlix base64 encode" against "base64 -w0" (64 MiB), both reading
// standard input and writing their text to a file. Each pair's outputs are
// compared before any timing, so that both sides are known to do the work.
//
//   bench_envlib_codec_peers [--rounds N]
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "benchroot.h"
#include "pairedruns.h"

namespace {

constexpr size_t kMd5Size = size_t(256) << 20;
constexpr size_t kBase64Size = size_t(64) << 20;

std::string Folder() {
    return vz5bench::PrivateRoot("vz5-codecpeers").string();
}

// Pseudo-random bytes (xorshift), so that no side meets an easy input;
// written a piece at a time to keep this program small.
std::string MakeInput(const std::string& name, size_t size) {
    const std::string path = Folder() + "/" + name;
    std::ofstream out(path, std::ios::binary);
    std::vector<char> piece(size_t(1) << 20);
    uint64_t x = 0x9E3779B97F4A7C15ull ^ size;
    for (size_t done = 0; done < size; done += piece.size()) {
        for (size_t i = 0; i + 8 <= piece.size(); i += 8) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            std::memcpy(&piece[i], &x, 8);
        }
        out.write(piece.data(), static_cast<std::streamsize>(std::min(piece.size(), size - done)));
    }
    return path;
}

// The first word of a file's text (the digest of "<digest>  <file>"), or
// the text up to its first line end, read a piece at a time.
class TextReader {
  public:
    explicit TextReader(const std::string& path) : in_(path, std::ios::binary) {}
    // The next piece of at most 1 MiB; empty at the end or at a line end.
    std::string Piece(bool wordOnly) {
        std::string piece;
        char c;
        while (!done_ && piece.size() < (size_t(1) << 20) && in_.get(c)) {
            if (c == '\n' || c == '\r' || (wordOnly && c == ' ')) {
                done_ = true;
                break;
            }
            piece.push_back(c);
        }
        return piece;
    }

  private:
    std::ifstream in_;
    bool done_ = false;
};

bool SameOutput(const vz5bench::Command& a, const vz5bench::Command& b, bool wordOnly) {
    if (!vz5bench::RunTimed(a).ok || !vz5bench::RunTimed(b).ok) return false;
    TextReader x(a.stdoutPath), y(b.stdoutPath);
    bool any = false;
    for (;;) {
        const std::string p = x.Piece(wordOnly), q = y.Piece(wordOnly);
        if (p != q) return false;
        if (p.empty()) return any;
        any = true;
    }
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = vz5bench::Rounds(argc, argv);
    const std::string tool = VZ5_BINARY_DIR "/bin/dorlix";
    int failed = 0;

    const std::string md5In = MakeInput("md5.bin", kMd5Size);
    vz5bench::Command ours{"dorlix md5", {tool, "md5", md5In}, "/dev/null", Folder() + "/md5.ours"};
    vz5bench::Command peer{"md5sum", {"md5sum", md5In}, "/dev/null", Folder() + "/md5.peer"};
    if (SameOutput(ours, peer, true))
        failed += !vz5bench::ComparePair("MD5 of a 256 MiB file", ours, peer, rounds).ok;
    else
        ++failed, printf("MD5: the two sides do not print the same digest\n");

    const std::string b64In = MakeInput("base64.bin", kBase64Size);
    ours = {"dorlix base64 encode", {tool, "base64", "encode"}, b64In, Folder() + "/b64.ours"};
    peer = {"base64 -w0", {"base64", "-w0"}, b64In, Folder() + "/b64.peer"};
    if (SameOutput(ours, peer, false))
        failed +=
            !vz5bench::ComparePair("Base64 of a 64 MiB file, standard input to a file", ours, peer, rounds)
                 .ok;
    else
        ++failed, printf("Base64: the two sides do not write the same text\n");
    return failed ? 1 : 0;
}
