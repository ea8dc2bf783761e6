// The registry exports: keys made and deleted, values read, written and
// deleted, below a root key handle that the caller names by its Windows
// value. The registry itself is the platform's (platform/registry.h).
#include <cstdint>
#include <cstring>
#include <string>

#include "core/export.h"
#include "dorlix.h"
#include "platform/registry.h"
#include "services/cxlog.h"
#include "services/registry.h"

namespace {
// The caller's text holds 100 bytes: at most 99 of the value and the NUL.
constexpr std::size_t kTextRoom = 100;
} // namespace

namespace dorlix {
bool WriteRegText(void* root, const std::string& subkey, const char* name, const std::string& text) {
    return plat::CreateRegKey(root, subkey.c_str()) &&
           plat::SetRegValue(root, subkey.c_str(), name, plat::kRegSz, text.c_str(),
                             static_cast<uint32_t>(text.size() + 1));
}
} // namespace dorlix

extern "C" DORLIX_API int DORLIX_CALL CreateNewKey(void* root, const char* subkey) {
    return dorlix::Guarded(0, [&] { return subkey && plat::CreateRegKey(root, subkey) ? 1 : 0; });
}

extern "C" DORLIX_API int DORLIX_CALL DeleteKey(void* root, const char* subkey) {
    // An empty path would name the root itself, which is never deleted.
    return dorlix::Guarded(0, [&] { return subkey && *subkey && plat::DeleteRegKey(root, subkey) ? 1 : 0; });
}

extern "C" DORLIX_API int DORLIX_CALL DeleteValue(void* root, const char* subkey, const char* name) {
    return dorlix::Guarded(0, [&] { return subkey && plat::DeleteRegValue(root, subkey, name) ? 1 : 0; });
}

extern "C" DORLIX_API int DORLIX_CALL GetQueryValueL(void* root, const char* subkey, const char* name,
                                                     int* out) {
    return dorlix::Guarded(0, [&] {
        if (!out) return 0; // nowhere to give the answer
        *out = -1;
        uint32_t type = 0;
        std::string data;
        if (subkey && plat::QueryRegValue(root, subkey, name, type, data) && type == plat::kRegDword &&
            data.size() == 4) {
            const auto* b = reinterpret_cast<const unsigned char*>(data.data());
            *out = static_cast<int>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
        }
        return 1;
    });
}

extern "C" DORLIX_API int DORLIX_CALL GetQueryValueS(void* root, const char* subkey, const char* name,
                                                     char* out) {
    return dorlix::Guarded(0, [&] {
        uint32_t type = 0;
        std::string data;
        if (!out || !subkey || !plat::QueryRegValue(root, subkey, name, type, data)) return 0;
        if (type != plat::kRegSz && type != plat::kRegExpandSz) return 0;
        // The text up to its NUL, if it has one; a longer one is cut to the
        // room of the caller's text without splitting a character.
        const std::size_t end = data.find('\0');
        const std::size_t length = end == std::string::npos ? data.size() : end;
        const std::size_t n = dorlix::GbCutLength(data.data(), length, kTextRoom - 1);
        std::memcpy(out, data.data(), n);
        out[n] = '\0';
        return 1;
    });
}

extern "C" DORLIX_API int DORLIX_CALL SetValueKeyLong(void* root, const char* subkey, const char* name,
                                                      int value) {
    return dorlix::Guarded(0, [&] {
        const auto v = static_cast<uint32_t>(value);
        const unsigned char bytes[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                        static_cast<unsigned char>(v >> 16),
                                        static_cast<unsigned char>(v >> 24)};
        return subkey && plat::SetRegValue(root, subkey, name, plat::kRegDword, bytes, 4) ? 1 : 0;
    });
}

extern "C" DORLIX_API int DORLIX_CALL SetValueKeyString(void* root, const char* subkey, const char* name,
                                                        const char* value) {
    return dorlix::Guarded(0, [&] {
        // The text counted without its NUL, as station programs have always
        // handed it over; the registry stores the NUL that follows all the same.
        return subkey && value &&
                       plat::SetRegValue(root, subkey, name, plat::kRegSz, value,
                                         static_cast<uint32_t>(std::strlen(value)))
                   ? 1
                   : 0;
    });
}
