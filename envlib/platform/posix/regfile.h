// The registry files of the POSIX platform layer: the text format of Wine's
// registry files ("WINE REGISTRY Version 2"), read into a tree of keys and
// written back from it. Both directions are pure functions of their input,
// so that broken files can be thrown at the reader on their own.
//
// Names and texts are UTF-16, as the registry keeps them. String values keep
// their bytes (UTF-16LE, with or without a terminating NUL); values of every
// other type keep their bytes as read, so a file written by Wine or edited by
// hand comes back with every value it held.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat::regfile {

// Limits of the registry: longer names and deeper paths are refused.
constexpr std::size_t kMaxKeyName = 255;
constexpr std::size_t kMaxValueName = 16383;
constexpr std::size_t kMaxDepth = 512;

struct Value {
    std::u16string name; // empty: the key's default value
    uint32_t type = 0;
    std::string data;
};

struct Key {
    std::u16string name;
    uint64_t modified = 0; // last write, in 100 ns ticks since 1601 (a FILETIME)
    std::optional<std::u16string> className;
    bool link = false;
    // Both in the order of their names compared without regard to case.
    std::vector<Value> values;
    std::vector<std::unique_ptr<Key>> subkeys;

    Key* Find(std::u16string_view child) const;
    // The subkey of that name, made (with the time given) when absent.
    Key& Make(std::u16string_view child, uint64_t now);
    // Removes a subkey; false when there is none of that name.
    bool Remove(std::u16string_view child);
    const Value* FindValue(std::u16string_view valueName) const;
    // Sets a value; false when it held exactly that already.
    bool SetValue(std::u16string_view valueName, uint32_t type, std::string data);
    bool RemoveValue(std::u16string_view valueName);
};

struct Hive {
    std::string arch = "win32"; // of the "#arch=" line
    Key root;
};

// Compares names as the registry does: letters without regard to case.
int CompareNames(std::u16string_view a, std::u16string_view b);

// Splits a key path at its backslashes, repeated ones counting once as Wine
// takes them; false for a path that starts with one, a name too long or a
// path too deep.
bool SplitPath(const std::u16string& path, std::vector<std::u16string>& parts);

// The "relative to" line of each kind of file.
constexpr const char* kMachineBase = "REGISTRY\\\\Machine";
constexpr const char* kUserBase = "REGISTRY\\\\User\\\\S-1-5-21-0-0-0-1000";

// Reads a registry file. Lines it cannot understand are left out, as Wine
// leaves them out; false (and an empty hive) only when the bytes are not a
// registry file at all (no "WINE REGISTRY Version 2" first line, or an
// architecture other than win32 and win64). now stands for the time of keys
// whose block gives none.
bool Parse(std::string_view bytes, uint64_t now, Hive& out);
// The file of a hive, as Wine writes it; base is the "relative to" path.
std::string Format(const Hive& hive, const char* base);

// A text as the little-endian bytes a value holds, and back (an odd last
// byte left out).
std::string Utf16Bytes(std::u16string_view text);
std::u16string Utf16Text(std::string_view bytes);
// Conversions between UTF-8 and UTF-16; what cannot be converted becomes "?".
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

} // namespace plat::regfile
