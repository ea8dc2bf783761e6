// The environment's file formats as the library writes them.
#include "envfilecheck.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>

#include <strings.h>

#include "dorlix.h"
#include "envstart.h"
#include "env/envrecord.h"

namespace dorlixtool {
namespace {

// Checks the bytes of the main environment file and of an export file against the library's record
// layout, collecting each fault with its offset rather than stopping at the first. CheckEnvFile
// tests the header, then each item that lies whole in the buffer, and reports through firstCut
// where the cut begins. CheckExportFile tests the size and the stored digest text, then recomputes
// the digest over the record. The constants turn the library's structures into byte offsets.
constexpr size_t HEADER = sizeof(dorlix::SysEnvFileHeader);
constexpr size_t FILE_SIZE = sizeof(dorlix::SysEnvFile);
// Item i starts at ITEMS + ITEM * i, because the record follows the header.
constexpr size_t ITEMS = HEADER + offsetof(dorlix::SysEnvRecord, items);
constexpr size_t ITEM = sizeof(dorlix::SysEnvItem);
constexpr size_t EXPORT_DIGEST = 64;
constexpr size_t EXPORT_SIZE = EXPORT_DIGEST + sizeof(dorlix::SysEnvRecord);

bool KnownType(int32_t type) {
    return type >= 0 && type <= 19 && type != 2 && type != 13;
}

bool Terminated(const std::string& b, size_t at, size_t size) {
    return std::memchr(b.data() + at, 0, size) != nullptr;
}

void CheckItem(const std::string& b, int i, std::vector<EnvDamage>& damage) {
    const size_t at = ITEMS + ITEM * static_cast<size_t>(i);
    const std::string item = "item " + std::to_string(i) + ": ";
    const struct {
        size_t offset, size;
        const char* name;
    } texts[] = {{offsetof(dorlix::SysEnvItem, value), dorlix::ENV_VALUE_SIZE, "value"},
                 {offsetof(dorlix::SysEnvItem, label), dorlix::ENV_LABEL_SIZE, "label"},
                 {offsetof(dorlix::SysEnvItem, key), dorlix::ENV_KEY_SIZE, "key"}};
    for (const auto& t : texts)
        if (!Terminated(b, at + t.offset, t.size))
            damage.push_back({at + t.offset, item + "its " + t.name + " has no terminator"});
    int32_t type = 0;
    std::memcpy(&type, b.data() + at + offsetof(dorlix::SysEnvItem, type), sizeof type);
    if (!KnownType(type))
        damage.push_back(
            {at + offsetof(dorlix::SysEnvItem, type),
             item + "type code " + std::to_string(type) + " is no item type (0, 1, 3-12, 14-19)"});
}

// The comparison ignores case and is true only when both texts end together: "abc" against "ABC"
// is true, and against "ABCD" it is false.
bool SameNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

} // namespace

std::vector<EnvDamage> CheckEnvFile(const std::string& b, int& firstCut) {
    std::vector<EnvDamage> damage;
    firstCut = dorlix::ENV_ITEM_COUNT;
    if (b.size() < HEADER) {
        firstCut = 0;
        damage.push_back({b.size(), "truncated: " + std::to_string(b.size()) +
                                        " bytes, the header alone has " + std::to_string(HEADER)});
        return damage;
    }
    int32_t version = 0;
    std::memcpy(&version, b.data(), sizeof version);
    if (version != dorlix::ENV_FORMAT_VERSION)
        damage.push_back({0, "format version " + std::to_string(version) + ", not 423"});
    // The magic text starts at offset 4 and runs to its terminator or to 100 bytes, whichever
    // comes first.
    const std::string magic(b.data() + 4, strnlen(b.data() + 4, 100));
    if (!SameNoCase(magic.c_str(), dorlix::ENV_MAGIC))
        damage.push_back({4, "the magic text is not " + std::string(dorlix::ENV_MAGIC)});
    for (int i = 0; i < dorlix::ENV_ITEM_COUNT; ++i) {
        // Item i is checked only when its last byte lies in the buffer. For example, a buffer of
        // exactly ITEMS + 3 * ITEM bytes stops at i = 3, so firstCut is 3 and items 0 to 2 are
        // checked.
        if (ITEMS + ITEM * static_cast<size_t>(i + 1) > b.size()) {
            firstCut = i;
            break;
        }
        CheckItem(b, i, damage);
    }
    if (b.size() < FILE_SIZE)
        damage.push_back({b.size(), "truncated: " + std::to_string(b.size()) +
                                        " bytes, an environment file has " + std::to_string(FILE_SIZE) +
                                        "; items " + std::to_string(firstCut) + " to 299 are cut"});
    else if (b.size() > FILE_SIZE)
        damage.push_back(
            {FILE_SIZE, std::to_string(b.size() - FILE_SIZE) + " bytes after the end of the record"});
    return damage;
}

bool LibraryTakes(const EnvFileView& view) {
    // Only presence, size and the magic text count here. A wrong version or damaged items still
    // pass, and so does a file longer than the record.
    return view.present && view.bytes.size() >= FILE_SIZE &&
           strncasecmp(view.bytes.data() + 4, dorlix::ENV_MAGIC, 100) == 0;
}

std::vector<EnvDamage> CheckExportFile(const std::string& b) {
    std::vector<EnvDamage> damage;
    if (b.size() != EXPORT_SIZE) {
        damage.push_back({std::min(b.size(), EXPORT_SIZE),
                          (b.size() < EXPORT_SIZE ? "truncated: " : "too long: ") + std::to_string(b.size()) +
                              " bytes, an export file has " + std::to_string(EXPORT_SIZE)});
        // A file that is too long goes on to the digest checks over its first EXPORT_SIZE bytes; a
        // file that is too short stops here.
        if (b.size() < EXPORT_SIZE) return damage;
    }
    // With a limit of 33, strnlen gives 32 only when bytes 0 to 31 are non-zero and byte 32 is
    // zero, so the terminator is required.
    const std::string stored(b.data(), strnlen(b.data(), 33));
    bool hex = stored.size() == 32;
    for (char c : stored)
        hex = hex && std::isxdigit(static_cast<unsigned char>(c));
    if (!hex) {
        damage.push_back({0, "no digest: 32 hexadecimal digits and a terminator are missing"});
        return damage;
    }
    char digest[33] = {};
    GetMD5Code(b.data() + EXPORT_DIGEST, static_cast<int>(EXPORT_SIZE - EXPORT_DIGEST), digest);
    // The comparison ignores case, so upper- and lower-case hexadecimal digits both match.
    if (!SameNoCase(stored.c_str(), digest))
        damage.push_back({0, "the digest does not match the record (bytes 64 to 188973)"});
    return damage;
}

} // namespace dorlixtool
