#include "source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace corlancheck {

namespace {

// Bytes that no text editor writes: controls other than tab, LF, FF and CR.
bool IsBinaryByte(unsigned char c) {
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\f' && c != '\r') || c == 0x7F;
}

// More than one byte in ten of the first 8 KiB is not text.
bool LooksBinary(const std::string& Bytes) {
    size_t n = Bytes.size() < 8192 ? Bytes.size() : 8192;
    size_t bad = 0;
    for (size_t i = 0; i < n; ++i)
        if (IsBinaryByte(static_cast<unsigned char>(Bytes[i]))) ++bad;
    return n > 0 && bad * 10 > n;
}

} // namespace

void SetSource(SourceText& Out, std::string Bytes) {
    Out.Bytes = std::move(Bytes);
    Out.Readable = true;
    Out.Binary = LooksBinary(Out.Bytes);
    Out.Lines.clear();
    Out.Lines.reserve(static_cast<size_t>(std::count(Out.Bytes.begin(), Out.Bytes.end(), '\n')) + 1);
    Out.BareCrLine = 0;
    size_t start = 0;
    while (start < Out.Bytes.size()) {
        size_t nl = Out.Bytes.find('\n', start);
        size_t end = nl == std::string::npos ? Out.Bytes.size() : nl;
        Out.Lines.push_back(std::string_view(Out.Bytes).substr(start, end - start));
        std::string_view line = Out.Lines.back();
        if (Out.BareCrLine == 0) {
            size_t cr = line.find('\r');
            // A CR right before the LF is the PC's line end, which Trim removes.
            if (cr != std::string_view::npos && cr + 1 < line.size())
                Out.BareCrLine = static_cast<int>(Out.Lines.size());
            else if (cr != std::string_view::npos && nl == std::string::npos)
                Out.BareCrLine = static_cast<int>(Out.Lines.size());
        }
        if (nl == std::string::npos) break;
        start = nl + 1;
    }
}

bool LoadSource(const std::string& Path, const std::string& Display, SourceText& Out) {
    Out.Path = Path;
    Out.Display = Display;
    Out.Readable = false;
    struct stat st {};
    if (stat(Path.c_str(), &st) != 0) {
        Out.Error = strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        Out.Error = "not a regular file";
        return false;
    }
    if (static_cast<unsigned long long>(st.st_size) > MAXFILE) {
        Out.Readable = true;
        Out.TooLarge = true;
        Out.Binary = true;
        return true;
    }
    FILE* f = fopen(Path.c_str(), "rb");
    if (!f) {
        Out.Error = strerror(errno);
        return false;
    }
    std::string bytes;
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        bytes.append(buf, n);
        if (bytes.size() > MAXFILE) break;
    }
    bool failed = ferror(f) != 0;
    int err = errno;
    fclose(f);
    if (failed) {
        Out.Error = strerror(err);
        return false;
    }
    if (bytes.size() > MAXFILE) {
        Out.Readable = true;
        Out.TooLarge = true;
        Out.Binary = true;
        return true;
    }
    SetSource(Out, std::move(bytes));
    return true;
}

LineView ViewOf(std::string_view Raw, int Number) {
    LineView v;
    ViewInto(v, Raw, Number);
    return v;
}

void ViewInto(LineView& V, std::string_view Raw, int Number) {
    V.Number = Number;
    V.Raw = Raw;
    V.NulAt = -1;
    // The LF belongs to the read too: a line of 1023 characters leaves its LF
    // for the next read.
    V.Pieces = Raw.size() + 1 > PIECE;
    size_t n = Raw.size() < PIECE ? Raw.size() : PIECE;
    const void* nul = memchr(Raw.data(), '\0', n);
    if (nul) {
        n = static_cast<size_t>(static_cast<const char*>(nul) - Raw.data());
        V.NulAt = static_cast<int>(n);
    }
    // What the task's Trim leaves: no blank, tab, CR or LF at either end.
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    size_t b = 0;
    while (b < n && blank(Raw[b]))
        ++b;
    while (n > b && blank(Raw[n - 1]))
        --n;
    V.Text.assign(Raw.data() + b, n - b);
    V.Start = static_cast<int>(b);
}

} // namespace corlancheck
