// The XML reader beside pugixml, as whole processes on the same 50 MB station
// document: each side loads the file and walks it, finding every element by
// name and copying every attribute value out (bench_envlib_xml_walk). The
// walks must report the same elements and values before anything is timed.
// Peak memory is the kernel's account of each process.
//
//   bench_envlib_xml [--rounds N] [--megabytes M]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "benchroot.h"
#include "pairedruns.h"

namespace {

std::string Folder() {
    return vz5bench::PrivateRoot("vz5-xmlbench").string();
}

// A station configuration grown to the given size: lines of 20 stations with
// their devices and test items, attributes in both quotes, comments and text
// with entities between tags. Written a line at a time to keep this program small.
std::string MakeDocument(size_t size) {
    const std::string path = Folder() + "/station.xml";
    std::ofstream out(path, std::ios::binary);
    std::string text = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<!-- inspection line -->\n<lines>\n";
    char piece[640];
    for (size_t written = 0, line = 0; written < size; ++line) {
        std::snprintf(piece, sizeof piece, " <line id=\"%zu\" name='Line %zu' kind=\"safety\">\n", line,
                      line);
        text += piece;
        for (int st = 0; st < 20; ++st) {
            std::snprintf(piece, sizeof piece,
                          "  <station id=\"%d\" ip=\"192.168.%d.%d\" port=\"%d\">\n"
                          "   <!-- station %d -->\n"
                          "   <device type=\"brake\" com=\"COM%d\" baud=\"9600\" timeout='500'/>\n"
                          "   <device type=\"speed\" com=\"COM%d\" baud=\"19200\"/>\n"
                          "   <item code=\"B%03d\" limit=\"60\">brake force &gt;= 60%%</item>\n"
                          "  </station>\n",
                          st, static_cast<int>(line % 256), st, 7000 + st, st, st % 8 + 1, st % 8 + 2, st);
            text += piece;
        }
        text += " </line>\n";
        out << text;
        written += text.size();
        text.clear();
    }
    out << "</lines>\n";
    return path;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = vz5bench::Rounds(argc, argv);
    size_t megabytes = 50;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string(argv[i]) == "--megabytes") megabytes = std::strtoul(argv[i + 1], nullptr, 10);
    const std::string doc = MakeDocument(megabytes << 20);
    const std::string walker = VZ5_BINARY_DIR "/bench/bench_envlib_xml_walk";
    const vz5bench::Command ours{
        "LoadXML + walk (Dorlix)", {walker, "dorlix", doc}, "/dev/null", Folder() + "/walk.ours"};
    const vz5bench::Command peer{
        "pugixml load_file + walk", {walker, "pugixml", doc}, "/dev/null", Folder() + "/walk.peer"};
    if (!vz5bench::RunTimed(ours).ok || !vz5bench::RunTimed(peer).ok) {
        printf("a walk failed: is %s built?\n", walker.c_str());
        return 1;
    }
    const std::string a = ReadText(ours.stdoutPath), b = ReadText(peer.stdoutPath);
    printf("document: %zu MB; Dorlix read %s          pugixml read %s", megabytes, a.c_str(), b.c_str());
    if (a.empty() || a != b) {
        printf("the two walks did not read the same\n");
        return 1;
    }
    const std::string title = "XML: load and walk a " + std::to_string(megabytes) + " MB station document";
    return vz5bench::ComparePair(title, ours, peer, rounds).ok ? 0 : 1;
}
