// A text file as the controller reads it: lines at LF, each read in pieces of
// at most 1023 characters, C strings that end at the first NUL byte.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace corlancheck {

constexpr size_t PIECE = 1023;               // characters of one read (the task's 1024-byte buffer)
constexpr size_t MAXFILE = 16 * 1024 * 1024; // larger files are not taken for programs

struct SourceText {
    std::string Path;    // on disk
    std::string Display; // as shown in findings
    std::string Bytes;
    std::vector<std::string_view> Lines; // split at LF, without the LF (views into Bytes)
    bool Readable = false;
    std::string Error; // why it could not be read
    bool Binary = false;
    bool TooLarge = false;
    int BareCrLine = 0; // first line holding a CR that no LF follows, 0 when none
};

// Reads Path; false (with Error) when it cannot be read.
bool LoadSource(const std::string& Path, const std::string& Display, SourceText& Out);
// The same from bytes in memory.
void SetSource(SourceText& Out, std::string Bytes);

// One line as the task reads it: the first piece, cut at a NUL byte, with the
// blanks and line ends of both ends removed.
struct LineView {
    int Number = 0;       // 1-based
    std::string_view Raw; // the line without its LF
    std::string Text;     // what the parser gets
    int Start = 0;        // offset of Text in Raw
    int NulAt = -1;       // offset of the first NUL byte in the first piece, -1 when none
    bool Pieces = false;  // longer than one read: the rest comes as further lines
};

LineView ViewOf(std::string_view Raw, int Number);
// The same into V, whose text buffer is kept from line to line.
void ViewInto(LineView& V, std::string_view Raw, int Number);

} // namespace corlancheck
