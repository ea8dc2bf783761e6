// Terminal texts on Windows: the tool reads its arguments from the wide
// command line and writes UTF-8 (a console is switched to UTF-8 output), so
// that nothing depends on the console's or the system's code page.
#include "terminal.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

namespace dorlixtool {
namespace {

constexpr UINT GBK = 936;

std::wstring Wide(const std::string& text, UINT codePage, DWORD flags) {
    if (text.empty()) return std::wstring();
    int n = MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return std::wstring();
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), w.data(), n);
    return w;
}

std::string Narrow(const std::wstring& w, UINT codePage, bool* lossy) {
    if (w.empty()) return std::string();
    BOOL used = FALSE;
    BOOL* usedDefault = codePage == CP_UTF8 ? nullptr : &used;
    int n = WideCharToMultiByte(codePage, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr,
                                usedDefault);
    if (n <= 0) return std::string();
    std::string s(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(codePage, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, usedDefault);
    if (lossy) *lossy = used != FALSE;
    return s;
}

// Bytes of one character of a code page at text[i]: a UTF-8 sequence by its
// lead byte, a double-byte character by the code page's lead bytes.
size_t CharLength(UINT codePage, const std::string& text, size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    size_t len = 1;
    if (codePage == CP_UTF8)
        len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    else if (IsDBCSLeadByteEx(codePage, c))
        len = 2;
    return i + len <= text.size() ? len : 1;
}

// Bytes of a code page as UTF-8, character by character, so that a byte
// that does not decode is marked where it stands.
std::string Decoded(const std::string& bytes, UINT codePage, bool escape) {
    std::string out;
    for (size_t i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        const size_t len = CharLength(codePage, bytes, i);
        const std::wstring w = c < 0x80 ? std::wstring(1, static_cast<wchar_t>(c))
                                        : Wide(bytes.substr(i, len), codePage, MB_ERR_INVALID_CHARS);
        if (w.empty()) {
            out += UndecodedByte(c, escape);
            ++i;
            continue;
        }
        out += Narrow(w, CP_UTF8, nullptr);
        i += len;
    }
    return out;
}

} // namespace

std::vector<std::string> TerminalArguments(int argc, char** argv) {
    if (GetConsoleWindow() != nullptr) SetConsoleOutputCP(CP_UTF8);
    int n = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (!wide) return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> args;
    for (int i = 1; i < n; ++i)
        args.push_back(Narrow(wide[i], CP_UTF8, nullptr));
    LocalFree(wide);
    return args;
}

std::string ToTerminal(const std::string& gb, bool escape) {
    return Decoded(gb, GBK, escape);
}

bool FromTerminal(const std::string& text, std::string& gb) {
    std::wstring w = Wide(text, CP_UTF8, MB_ERR_INVALID_CHARS);
    if (w.empty() && !text.empty()) return false;
    bool lossy = false;
    gb = Narrow(w, GBK, &lossy);
    return !lossy;
}

namespace {

struct NamedCodePage {
    const char* name;
    UINT codePage;
};

// The character sets a station's XML files may declare, by their code pages.
constexpr NamedCodePage CODE_PAGES[] = {
    {"utf-8", CP_UTF8},     {"cp936", GBK},         {"gb18030", 54936},     {"big5", 950},
    {"shift_jis", 932},     {"sjis", 932},          {"euc-kr", 949},        {"euc-jp", 20932},
    {"us-ascii", 20127},    {"ascii", 20127},       {"iso-8859-1", 28591},  {"latin1", 28591},
    {"iso-8859-2", 28592},  {"iso-8859-5", 28595},  {"iso-8859-15", 28605}, {"windows-1250", 1250},
    {"windows-1251", 1251}, {"windows-1252", 1252}, {"windows-1253", 1253}, {"windows-1254", 1254},
    {"windows-1255", 1255}, {"windows-1256", 1256}, {"windows-1257", 1257}, {"windows-1258", 1258},
    {"koi8-r", 20866},      {"utf-16le", 1200},     {"utf-16be", 1201},     {"utf-16", 1200},
};

std::string Utf16ToUtf8(const std::string& bytes, bool bigEndian) {
    std::wstring w;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned char a = static_cast<unsigned char>(bytes[i]),
                            b = static_cast<unsigned char>(bytes[i + 1]);
        w += static_cast<wchar_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    }
    std::string out = Narrow(w, CP_UTF8, nullptr);
    if (bytes.size() % 2) out += UndecodedByte(static_cast<unsigned char>(bytes.back()), true);
    return out;
}

} // namespace

bool DecodeToUtf8(const std::string& bytes, const std::string& charset, std::string& utf8) {
    const std::string name = CanonicalCharset(charset);
    const NamedCodePage* found = nullptr;
    for (const NamedCodePage& cp : CODE_PAGES)
        if (name == cp.name) found = &cp;
    if (!found || (found->codePage != 1200 && found->codePage != 1201 && !IsValidCodePage(found->codePage)))
        return false;
    if (found->codePage == 1200 || found->codePage == 1201) {
        utf8 = Utf16ToUtf8(bytes, found->codePage == 1201);
        return true;
    }
    utf8 = Decoded(bytes, found->codePage, true);
    return true;
}

// The console was switched to UTF-8, and files and pipes get UTF-8.
std::string Utf8ToTerminal(const std::string& utf8) {
    return utf8;
}

void BinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

} // namespace dorlixtool
