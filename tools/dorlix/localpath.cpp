// What both platforms' path handling shares.
#include "localpath.h"

#include <fstream>
#include <iterator>
#include <system_error>

namespace dorlixtool {

// Classifies what stands at a native path for the tool's messages, and reads whole files in
// binary; the verdict from EntryAt feeds the reason from NotAFile.
Entry EntryAt(const std::filesystem::path& native) {
    std::error_code ec;
    const auto status = std::filesystem::status(native, ec);
    // Any status error counts as missing. Because status follows symbolic links, a link to a
    // folder reads as Folder.
    if (ec || status.type() == std::filesystem::file_type::not_found) return Entry::Missing;
    if (status.type() == std::filesystem::file_type::directory) return Entry::Folder;
    return status.type() == std::filesystem::file_type::regular ? Entry::File : Entry::Other;
}

const char* NotAFile(Entry entry) {
    return entry == Entry::Missing  ? "does not exist"
           : entry == Entry::Folder ? "is a folder"
                                    : "cannot be read";
}

bool ReadWholeFile(const std::filesystem::path& native, std::string& bytes) {
    std::ifstream in(native, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // The end of input only sets eof and fail, so only a hard read error counts as failure.
    return !in.bad();
}

} // namespace dorlixtool
