// The registry through the Win32 registry calls. Every key is opened with
// full access, as station programs have always opened theirs.
#include <cstdint>
#include <string>

#include "platform/win32/winapi.h"
#include "platform/registry.h"

namespace plat {
namespace {

// The predefined root handles of windows.h are 32-bit values sign-extended
// to the width of a pointer; a caller of a 64-bit build may hand them over
// zero-extended, as the C header of the library spells them. A null handle
// is refused by the callers: Wine would take it for the top of its whole
// registry.
HKEY RootHandle(void* root) {
    const auto low = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(root));
    if (low >= 0x80000000u && low <= 0x80000006u)
        return reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<int32_t>(low)));
    return static_cast<HKEY>(root);
}

class OpenKey {
  public:
    OpenKey(void* root, const char* subkey) {
        if (!root || ::RegOpenKeyExA(RootHandle(root), subkey, 0, KEY_ALL_ACCESS, &key_) != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~OpenKey() {
        if (key_) ::RegCloseKey(key_);
    }
    OpenKey(const OpenKey&) = delete;
    OpenKey& operator=(const OpenKey&) = delete;
    HKEY get() const { return key_; }

  private:
    HKEY key_ = nullptr;
};

} // namespace

bool CreateRegKey(void* root, const char* subkey) {
    HKEY key = nullptr;
    if (!root || ::RegCreateKeyExA(RootHandle(root), subkey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                   KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    ::RegCloseKey(key);
    return true;
}

bool OpenRegKey(void* root, const char* subkey) {
    return OpenKey(root, subkey).get() != nullptr;
}

bool DeleteRegKey(void* root, const char* subkey) {
    if (!OpenRegKey(root, subkey)) return false;
    return ::RegDeleteKeyA(RootHandle(root), subkey) == ERROR_SUCCESS;
}

bool QueryRegValue(void* root, const char* subkey, const char* name, uint32_t& type, std::string& data) {
    OpenKey key(root, subkey);
    if (!key.get()) return false;
    DWORD size = 0, kind = 0;
    LONG rc = ::RegQueryValueExA(key.get(), name, nullptr, &kind, nullptr, &size);
    // The value may grow between the two calls: ask again with the new size.
    for (int attempt = 0; rc == ERROR_SUCCESS || rc == ERROR_MORE_DATA; ++attempt) {
        data.assign(size + 2, '\0');
        DWORD got = size + 2;
        rc = ::RegQueryValueExA(key.get(), name, nullptr, &kind, reinterpret_cast<BYTE*>(data.data()), &got);
        if (rc == ERROR_SUCCESS) {
            data.resize(got);
            type = kind;
            return true;
        }
        size = got;
        if (attempt == 8) break;
    }
    return false;
}

bool SetRegValue(void* root, const char* subkey, const char* name, uint32_t type, const void* data,
                 uint32_t size) {
    OpenKey key(root, subkey);
    return key.get() &&
           ::RegSetValueExA(key.get(), name, 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

bool DeleteRegValue(void* root, const char* subkey, const char* name) {
    OpenKey key(root, subkey);
    return key.get() && ::RegDeleteValueA(key.get(), name) == ERROR_SUCCESS;
}

} // namespace plat
