// JPEG to BMP against libjpeg-turbo, the same work on both sides:
//
// - in one process: the export CnvJpeg2BmpFile against libjpeg-turbo's API
//   set up as "djpeg -nosmooth -dct int" decodes (accurate integer inverse
//   DCT, chroma repeated, no smoothing), each reading the JPEG file whole,
//   making the bitmap in memory (headers, bottom-up blue-green-red rows
//   padded to 4 bytes) and writing it to a file;
// - as whole processes: "dorlix jpeg2bmp" against
//   "djpeg -nosmooth -dct int -bmp -outfile".
//
// The sides run in turn, round after round; every line prints min and median
// of each side and the ratio of the medians (ours / libjpeg-turbo). The
// bitmaps of both sides are compared byte for byte, and a difference fails
// the run. The pictures are made here: photo-like scenes (shaded body,
// gradients, texture, sensor grain) encoded by cjpeg.
//
//   bench_envlib_jpeg [--rounds N] [--in-process-only] [--folder DIR]
//   bench_envlib_jpeg --folder DIR --only ours|libjpeg --picture photo|camera
//
// --folder keeps the pictures (made once) in DIR. The second form converts
// once and prints nothing: the figure to take is the instruction count of
// ConvertOurs or ConvertLibjpeg under valgrind --tool=callgrind (see
// bench/README.md).
#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio> // before jpeglib.h, which uses FILE
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "benchroot.h"
#include "core/lifecycle.h"
#include "dorlix.h"
#include "pairedrounds.h"
#include "peerprogram.h"

namespace {

struct Picture {
    const char* name;
    int width, height;
    const char* sampling; // cjpeg -sample
    int quality;
    int batch; // calls per sample
};

// A 12-megapixel photograph, as a station camera of today takes it, and a
// VGA picture from a camera that streams JPEG frames (4:2:2, as USB video
// cameras deliver them).
constexpr Picture kPictures[] = {
    {"photo", 4000, 3000, "2x2,1x1,1x1", 85, 1},
    {"camera", 640, 480, "2x1,1x1,1x1", 80, 20},
};

// A vehicle-like scene: a bright body against a darker background with a sky
// gradient, a patterned grille, and grain on every sample.
void WritePpm(const std::string& path, int width, int height) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    std::string row(3 * static_cast<size_t>(width), '\0');
    uint32_t noise = 12345;
    const double sx = 4000.0 / width, sy = 3000.0 / height;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            const int grain = static_cast<int>(noise >> 28) - 8;
            const double X = x * sx, Y = y * sy;
            const bool body = (X - 2000) * (X - 2000) / 4 + (Y - 1700) * (Y - 1700) < 900 * 900;
            const double wave = 20 * std::sin(X * 0.05) * std::cos(Y * 0.03);
            const int r = body ? 180 + static_cast<int>(wave) : 60 + static_cast<int>(Y * 100 / 3000);
            const int g = body ? 40 + static_cast<int>(wave / 2) : 90 + static_cast<int>(X * 60 / 4000);
            const int b = body ? 50 : 200 - static_cast<int>(Y * 120 / 3000);
            row[3 * x] = static_cast<char>(std::clamp(r + grain, 0, 255));
            row[3 * x + 1] = static_cast<char>(std::clamp(g + grain, 0, 255));
            row[3 * x + 2] = static_cast<char>(std::clamp(b + grain, 0, 255));
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
}

std::string MakePicture(const std::string& folder, const Picture& p) {
    const std::string jpg = folder + "/" + p.name + ".jpg";
    if (std::filesystem::exists(jpg)) return jpg;
    const std::string ppm = folder + "/" + p.name + ".ppm";
    WritePpm(ppm, p.width, p.height);
    if (!vz5bench::RunPeer({"cjpeg", "-quality", std::to_string(p.quality), "-sample", p.sampling, "-dct", "int",
                            "-outfile", jpg, ppm})) {
        std::fprintf(stderr, "cjpeg failed\n");
        std::exit(1);
    }
    std::filesystem::remove(ppm);
    return jpg;
}

std::vector<uint8_t> ReadWhole(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    std::vector<uint8_t> data;
    uint8_t piece[65536];
    size_t n;
    while ((n = std::fread(piece, 1, sizeof piece, f)) > 0) data.insert(data.end(), piece, piece + n);
    std::fclose(f);
    return data;
}

void Put(uint8_t* at, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(v >> (8 * i));
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg-turbo doing what the export does: the file read whole, decoded as
// djpeg -nosmooth -dct int decodes, straight into bottom-up blue-green-red
// rows of the bitmap in memory (headers, zero padding), written to a file.
__attribute__((noinline)) bool ConvertLibjpeg(const std::string& in, const std::string& out) {
    std::vector<uint8_t> jpeg = ReadWhole(in);
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = [](j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); };
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGR;
    cinfo.dct_method = JDCT_ISLOW;
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    const size_t width = cinfo.output_width, height = cinfo.output_height;
    const size_t rowSize = (24 * width + 31) / 32 * 4, size = 54 + rowSize * height;
    std::unique_ptr<uint8_t[]> bmp(new uint8_t[size]);
    uint8_t* h = bmp.get();
    std::memset(h, 0, 54);
    h[0] = 'B';
    h[1] = 'M';
    Put(h + 2, static_cast<uint32_t>(size), 4);
    Put(h + 10, 54, 4);
    Put(h + 14, 40, 4);
    Put(h + 18, static_cast<uint32_t>(width), 4);
    Put(h + 22, static_cast<uint32_t>(height), 4);
    Put(h + 26, 1, 2);
    Put(h + 28, 24, 2);
    if (3 * width < rowSize)
        for (size_t y = 0; y < height; ++y) std::memset(h + 54 + y * rowSize + 3 * width, 0, rowSize - 3 * width);
    while (cinfo.output_scanline < height) {
        JSAMPROW rows[16];
        const size_t next = cinfo.output_scanline;
        const size_t count = std::min<size_t>(16, height - next);
        for (size_t i = 0; i < count; ++i) rows[i] = h + 54 + (height - 1 - next - i) * rowSize;
        jpeg_read_scanlines(&cinfo, rows, static_cast<JDIMENSION>(count));
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    jpeg = std::vector<uint8_t>();
    std::FILE* f = std::fopen(out.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fwrite(h, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

__attribute__((noinline)) bool ConvertOurs(const std::string& in, const std::string& out) {
    return CnvJpeg2BmpFile(in.c_str(), out.c_str()) == 1;
}

void Check(bool ok, const std::string& what) {
    if (ok) return;
    std::fprintf(stderr, "FAILED: %s\n", what.c_str());
    std::exit(1);
}

bool SameFile(const std::string& a, const std::string& b) {
    const std::vector<uint8_t> x = ReadWhole(a), y = ReadWhole(b);
    return !x.empty() && x == y;
}

struct Options {
    int rounds = 11;
    bool processes = true;
    std::string folder, only, picture;
};

Options Parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--rounds" && more)
            o.rounds = std::max(7, std::atoi(argv[++i]));
        else if (a == "--in-process-only")
            o.processes = false;
        else if (a == "--folder" && more)
            o.folder = argv[++i];
        else if (a == "--only" && more)
            o.only = argv[++i];
        else if (a == "--picture" && more)
            o.picture = argv[++i];
        else {
            std::fprintf(stderr,
                         "usage: bench_envlib_jpeg [--rounds N (>= 7)] [--in-process-only] [--folder DIR]\n"
                         "       bench_envlib_jpeg --folder DIR --only ours|libjpeg --picture photo|camera\n");
            std::exit(2);
        }
    }
    return o;
}

// Pictures from `pictures`; the bitmaps go to `scratch`.
void Compare(const Options& o, const std::string& pictures, const std::string& scratch, const Picture& p) {
    const std::string jpg = MakePicture(pictures, p);
    const std::string ours = scratch + "/ours.bmp", peer = scratch + "/libjpeg.bmp";
    Check(ConvertOurs(jpg, ours) && ConvertLibjpeg(jpg, peer), std::string("conversion of ") + p.name);
    Check(SameFile(ours, peer), std::string(p.name) + ": the bitmaps of the two sides differ");
    const std::string label = std::string(p.name) + " " + std::to_string(p.width) + "x" + std::to_string(p.height);
    vz5bench::PrintPaired(
        label + " in process", "libjpeg-turbo API",
        vz5bench::RunPaired(
            o.rounds, p.batch, [&] { Check(ConvertOurs(jpg, ours), "CnvJpeg2BmpFile"); },
            [&] { Check(ConvertLibjpeg(jpg, peer), "libjpeg-turbo"); }));
    Check(SameFile(ours, peer), std::string(p.name) + ": the bitmaps of the two sides differ");
    if (!o.processes) return;
    const std::string tool = std::string(VZ5_BINARY_DIR) + "/bin/dorlix";
    if (!std::filesystem::exists(tool)) {
        std::printf("%-34s skipped: %s not built\n", (label + " processes").c_str(), tool.c_str());
        return;
    }
    const std::string djpeg = scratch + "/djpeg.bmp";
    const std::vector<std::string> mine = {tool, "jpeg2bmp", jpg, ours};
    const std::vector<std::string> theirs = {"djpeg", "-nosmooth", "-dct", "int", "-bmp", "-outfile", djpeg, jpg};
    vz5bench::PrintPaired(label + " processes", "djpeg",
                          vz5bench::RunPaired(
                              o.rounds, std::max(1, p.batch / 4), [&] { Check(vz5bench::RunPeer(mine), "dorlix"); },
                              [&] { Check(vz5bench::RunPeer(theirs), "djpeg"); }));
    Check(SameFile(ours, djpeg), std::string(p.name) + ": dorlix jpeg2bmp and djpeg differ");
}

} // namespace

int main(int argc, char** argv) {
    const Options o = Parse(argc, argv);
    // The library attached as a station program's is, on a private station.
    // The bitmaps go to the private station, removed at the end.
    const std::string scratch = vz5bench::PrivateRoot("vz5-jpegbench").string();
    Check(dorlix::Attach(), "the library's attach");
    std::string folder = scratch;
    if (!o.folder.empty()) {
        folder = o.folder;
        std::filesystem::create_directories(folder);
    }
    if (!o.only.empty()) {
        for (const Picture& p : kPictures) {
            if (o.picture != p.name) continue;
            const std::string jpg = MakePicture(folder, p), out = scratch + "/" + o.only + ".bmp";
            return (o.only == "ours" ? ConvertOurs(jpg, out) : ConvertLibjpeg(jpg, out)) ? 0 : 1;
        }
        std::fprintf(stderr, "no picture %s\n", o.picture.c_str());
        return 2;
    }
    std::printf("JPEG to BMP, ratio = median ours / median peer (below 1: ours faster)\n");
    for (const Picture& p : kPictures) Compare(o, folder, scratch, p);
    return 0;
}
