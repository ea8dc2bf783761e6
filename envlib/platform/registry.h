// The system registry, as the Win32 registry calls see it. Every call names
// its key by a root key handle and a path below it; the key is opened with
// full access for the call and closed again. On Windows these are the real
// registry calls; on POSIX the keys live in text files in the format of
// Wine's registry files under the root folder (posix/registry.cpp).
#pragma once
#include <cstdint>
#include <string>

namespace plat {

// Value types of the registry.
enum RegType : uint32_t {
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegMultiSz = 7,
};

// root: a root key handle with the value Windows gives it (0x80000000
// classes root, 0x80000001 current user, 0x80000002 local machine, ...).
// subkey: a backslash-separated path below it, "" for the root itself; names
// and texts are in the local code page and compare without regard to case.
// A null value name, like "", names the key's default value.

// Creates the key and the missing keys above it, or opens it (RegCreateKeyExA).
bool CreateRegKey(void* root, const char* subkey);
// Whether the key exists and opens with full access (RegOpenKeyExA).
bool OpenRegKey(void* root, const char* subkey);
// Deletes a key that has no subkeys (RegDeleteKeyA); one with subkeys stays.
bool DeleteRegKey(void* root, const char* subkey);
// The type and the bytes of a value (RegQueryValueExA): texts in the local
// code page, with a terminating NUL only when the value was stored with one.
bool QueryRegValue(void* root, const char* subkey, const char* name, uint32_t& type, std::string& data);
// Writes a value into an existing key (RegSetValueExA); never creates the
// key. A text is stored with the bytes counted, and, as NT-family Windows
// does it, with the NUL the caller left out of the count when one follows
// them (data[size] is read for that).
bool SetRegValue(void* root, const char* subkey, const char* name, uint32_t type, const void* data,
                 uint32_t size);
// Deletes a value of an existing key (RegDeleteValueA).
bool DeleteRegValue(void* root, const char* subkey, const char* name);

} // namespace plat
