// Text codecs: the input's text through one decoder (and its encoder) that
// the input chooses: Base64, UTF-8, URL, line breaks, the digit code, hex and
// binary digits, XML entities. Every buffer has exactly the room the export
// documents for its result, so that a write past it is seen.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "dorlix.h"
#include "libfuzzhost.h"

namespace {

// The text, NUL-terminated, in a buffer of room bytes (at least its length + 1).
std::unique_ptr<char[]> InPlace(const std::string& text, size_t room) {
    room = std::max(room, text.size() + 1);
    std::unique_ptr<char[]> buf(new char[room]);
    memcpy(buf.get(), text.c_str(), text.size() + 1);
    return buf;
}

constexpr size_t DIGIT_ROOM = 505;
constexpr size_t BIN_ROOM = 33;

} // namespace

VZ5_FUZZ_ATTACHED_LIBRARY

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const int which = in.ConsumeIntegralInRange<int>(0, 12);
    const int code = in.ConsumeIntegralInRange<int>(-1, 4);
    const std::string raw = in.ConsumeRemainingBytesAsString();
    const std::string text = raw.c_str(); // as a NUL-terminated text
    const size_t n = text.size();

    switch (which) {
    case 0: {
        std::unique_ptr<unsigned char[]> out(new unsigned char[std::max<size_t>(1, n / 4 * 3)]);
        const int got = Base64DeCode(text.c_str(), out.get());
        std::unique_ptr<char[]> back(new char[(static_cast<size_t>(got) + 2) / 3 * 4 + 1]);
        Base64EnCode(out.get(), got, back.get());
        GetBase64DeCodeLen(text.c_str());
        break;
    }
    case 1: {
        // Any bytes come back from their Base64 text unchanged.
        std::unique_ptr<char[]> out(new char[(raw.size() + 2) / 3 * 4 + 1]);
        Base64EnCode(raw.data(), static_cast<int>(raw.size()), out.get());
        std::unique_ptr<unsigned char[]> back(new unsigned char[raw.size() + 3]);
        const int got = Base64DeCode(out.get(), back.get());
        vz5fuzz::Expect(raw.empty() || (got == static_cast<int>(raw.size()) &&
                                        memcmp(back.get(), raw.data(), raw.size()) == 0),
                        "Base64 round trip");
        break;
    }
    case 2: {
        auto buf = InPlace(text, n + 1);
        UTFDecode(buf.get());
        auto grown = InPlace(text, 3 * n + 1); // a one-byte character may become three
        UTFEncode(grown.get());
        UTFDecode(grown.get());
        break;
    }
    case 3: {
        auto buf = InPlace(text, n + 1);
        UrlUTFDecode_GB2312(buf.get());
        auto enc = InPlace(buf.get(), 3 * n + 1);
        UrlUTFEncode_GB2312(enc.get());
        break;
    }
    case 4: {
        auto buf = InPlace(text, n + 1);
        UrlUTFDecode_UTF8(buf.get());
        auto enc = InPlace(buf.get(), 9 * n + 1); // three UTF-8 bytes, each as three characters
        UrlUTFEncode_UTF8(enc.get());
        break;
    }
    case 5: {
        auto buf = InPlace(text, n + 1);
        DeCodeESC(buf.get());
        auto enc = InPlace(text, 1025);
        EnCodeESC(enc.get());
        break;
    }
    case 6: {
        std::unique_ptr<char[]> out(new char[DIGIT_ROOM]);
        DeCodeDigital(text.c_str(), out.get());
        // Digits come back from their code unchanged (when the code is short
        // enough for the decoder).
        if (EnCodeDigital(text.c_str(), out.get()) == 1 && !text.empty() &&
            text.find_first_not_of("0123456789") == std::string::npos && strlen(out.get()) <= 500) {
            std::unique_ptr<char[]> back(new char[DIGIT_ROOM]);
            vz5fuzz::Expect(DeCodeDigital(out.get(), back.get()) == 1 && text == back.get(),
                            "digit code round trip");
        }
        break;
    }
    case 7: {
        free(Hex2String(text.c_str()));
        // A text comes back from its hex digits unchanged.
        char* hex = String2Hex(text.c_str());
        char* back = hex ? Hex2String(hex) : nullptr;
        vz5fuzz::Expect(back && strcmp(back, text.c_str()) == 0, "hex round trip");
        free(back);
        free(hex);
        break;
    }
    case 8: {
        std::unique_ptr<char[]> out(new char[2 * raw.size() + 1]);
        StrToHex(raw.data(), out.get(), static_cast<int>(raw.size()));
        break;
    }
    case 9: {
        std::unique_ptr<char[]> out(new char[BIN_ROOM]);
        strIntToBin(strBinToInt(text.c_str()), out.get(), code);
        strHexToBin(text.c_str(), out.get(), code);
        break;
    }
    case 10: {
        auto buf = InPlace(text, n + 1);
        XMLEscape(buf.get());
        auto enc = InPlace(text, n + 500);
        EscapeXML(enc.get());
        break;
    }
    case 11: {
        char digest[33];
        GetMD5Code(raw.data(), static_cast<int>(raw.size()), digest);
        MakeCharPass(text.c_str(), digest);
        break;
    }
    case 12:
        strHexToInt(text.c_str());
        break;
    }
    return 0;
}
