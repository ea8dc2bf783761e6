// The test host on Windows (the tests run under Wine): folders under %TEMP%,
// CreateProcess, LoadLibrary. The station is the prefix's own: its system
// folders, drive D: (a folder of the prefix) and new folders of drive C:.
// Tests that use it run one at a time (CTest resource lock "station").
#include "testhost.h"

#include <windows.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <set>

#ifndef VZ5_BINARY_DIR
#error "VZ5_BINARY_DIR names the build folder"
#endif

namespace vz5test {
namespace fs = std::filesystem;

namespace {
// Returns a copy with each byte lowered through the C locale, so that folder names can be compared
// with PrefixFolders whatever case Windows reports them in.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Full path of the running executable. An empty string comes back when the path fills the whole
// buffer, because GetModuleFileNameA then returns the buffer size and the text may be cut short.
std::string ModulePath() {
    char path[MAX_PATH + 1];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, n < sizeof path ? n : 0);
}

// Folders of drive C: that belong to the prefix itself.
const std::set<std::string>& PrefixFolders() {
    // Stored lower-case and compared against Lower of each name at the top of C:, so that "Program
    // Files" and "PROGRAMDATA" both count as the prefix's own.
    static const std::set<std::string> names = {"windows", "users", "programdata", "program files",
                                                "program files (x86)"};
    return names;
}

// Empties the station. The named files are removed from both the system folder and the Windows inf
// folder, then everything on D:, then every top-level entry of C: that is not a prefix folder.
// Errors are swallowed through ec, so an absent D: just yields no entries.
void ClearStation() {
    std::error_code ec;
    for (const char* name : {"lwpsenvX.sys", "lwpenv.ini", "winsenvX.pnf", "winsenvX.sys"}) {
        for (const std::string& dir : {SystemDirectory(), WindowsDirectory() + "\\inf"}) {
            const std::string file = dir + "\\" + name;
            // DeleteFileA refuses read-only files, so their attributes are reset first. Both calls
            // fail quietly when the file is not there.
            SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(file.c_str());
        }
    }
    for (auto& e : fs::directory_iterator("D:\\", ec))
        RemoveTree(e.path().string());
    // Top-level files of C: are removed along with folders, because only the names in
    // PrefixFolders are kept.
    for (auto& e : fs::directory_iterator("C:\\", ec)) {
        if (!PrefixFolders().count(Lower(e.path().filename().string()))) RemoveTree(e.path().string());
    }
}
} // namespace

// Creates a new, empty folder under %TEMP% and returns its path, or an empty string on failure.
// Callers can therefore remove the whole folder with RemoveTree.
std::string MakeTempFolder(const std::string& stem) {
    char base[MAX_PATH + 1];
    DWORD n = GetTempPathA(sizeof base, base);
    // GetTempPathA returns the needed size when the buffer is too small, so anything above
    // MAX_PATH means the path did not fit.
    if (n == 0 || n > MAX_PATH) return std::string();
    std::string dir(base, n);
    // The temp path ends in a backslash. It is dropped so that the separator added below is not
    // doubled.
    if (dir.back() == '\\') dir.pop_back();
    // The names tried are stem-<pid>-0, stem-<pid>-1 and so on. CreateDirectoryA fails on an
    // existing folder, so a leftover from an earlier run with the same process id just moves the
    // search to the next index. After 1000 misses the result is empty.
    for (unsigned i = 0; i < 1000; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "-%lu-%u", static_cast<unsigned long>(GetCurrentProcessId()), i);
        std::string path = dir + "\\" + stem + name;
        if (CreateDirectoryA(path.c_str(), nullptr)) return path;
    }
    return std::string();
}

// The empty-path guard keeps the calls below from acting on an unnamed path.
void RemoveTree(const std::string& path) {
    if (path.empty()) return;
    std::error_code ec;
    // Every entry under the tree, and then the root itself, is reset to normal attributes so that
    // remove_all is not stopped by read-only files. Errors land in ec and are not reported.
    for (auto& e : fs::recursive_directory_iterator(path, ec))
        SetFileAttributesA(e.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(path, ec);
}

void MakeWritable(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES) return;
    // Clears only the read-only and hidden bits and keeps the others. A path that cannot be read
    // is left alone.
    SetFileAttributesA(path.c_str(), a & ~(FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
}

void MakeReadOnly(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    if (a != INVALID_FILE_ATTRIBUTES) SetFileAttributesA(path.c_str(), a | FILE_ATTRIBUTE_READONLY);
}

bool IsReadOnly(const std::string& path) {
    DWORD a = GetFileAttributesA(path.c_str());
    // A missing or unreadable path counts as not read-only.
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
}

// Turns the forward slashes the tests write into backslashes. For example, Join("C:\\t", "a/b")
// gives "C:\\t\\a\\b", and an empty rel gives the folder itself.
std::string Join(const std::string& folder, const std::string& rel) {
    std::string r = rel;
    for (char& c : r) {
        if (c == '/') c = '\\';
    }
    return r.empty() ? folder : folder + "\\" + r;
}

void SetEnv(const std::string& name, const std::string& value) {
    _putenv_s(name.c_str(), value.c_str());
}

void UnsetEnv(const std::string& name) {
    // _putenv_s with an empty value removes the variable from the environment instead of setting
    // it to an empty string.
    _putenv_s(name.c_str(), "");
}

std::string BuiltProgram(const std::string& stem) {
    // VZ5_BINARY_DIR is fixed when this file is compiled, so tests find the programs of the build
    // they belong to.
    return std::string(VZ5_BINARY_DIR) + "/bin/" + stem + ".exe";
}

std::string LibraryFile() {
    return std::string(VZ5_BINARY_DIR) + "/bin/Dorlix.dll";
}

std::string ThisProgramName() {
    return fs::path(ModulePath()).filename().string();
}

std::string ThisProgramFolder() {
    return fs::path(ModulePath()).parent_path().string();
}

namespace {
// Converts UTF-8 to UTF-16 in two steps: the first call measures the length and the second fills a
// string of exactly that size. Because the size is passed explicitly, no terminator is counted.
std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return std::wstring();
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
    return w;
}

// One argument as the C runtime of the child splits the command line.
std::wstring Quoted(const std::string& utf8) {
    // An argument with no space, tab or quote is passed as it is. An empty argument still gets
    // quoted, so that it arrives as "" and is not lost.
    const std::wstring arg = Wide(utf8);
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) return arg;
    std::wstring q = L"\"";
    size_t slashes = 0;
    // Backslashes are counted rather than copied. They are doubled only when a quote follows them,
    // plus one more to escape that quote. For example, a\"b becomes "a\\\"b".
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        q.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        q += c;
    }
    q.append(slashes * 2, L'\\');
    q += L'"';
    return q;
}
} // namespace

namespace {

// Drops only a \r that sits directly before \n. A lone \r stays, so output that uses \r for other
// reasons is kept.
std::string WithoutCarriageReturns(const std::string& raw) {
    std::string text;
    for (size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
        text += raw[i];
    }
    return text;
}

// A temporary file for the child's standard error, gone when closed.
HANDLE ErrorFile(SECURITY_ATTRIBUTES& sa) {
    // Returns INVALID_HANDLE_VALUE when the temp folder or a unique name cannot be obtained.
    // RunProgramWith then leaves the child's stderr on the host's own stderr.
    wchar_t folder[MAX_PATH + 1], name[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH, folder) || !GetTempFileNameW(folder, L"err", 0, name))
        return INVALID_HANDLE_VALUE;
    // The handle is inheritable through sa, so the child writes to the same open file.
    // FILE_SHARE_DELETE is needed for the delete-on-close flag to coexist with that sharing.
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &sa, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
}

std::string ReadBack(HANDLE file) {
    std::string raw;
    // The child shared this file object and its write position, which now sits at the end, so the
    // position must be rewound before reading.
    SetFilePointer(file, 0, nullptr, FILE_BEGIN);
    char buf[4096];
    DWORD n = 0;
    // Reads until ReadFile fails or returns zero bytes, which marks the end of the file.
    while (ReadFile(file, buf, sizeof buf, &n, nullptr) && n > 0)
        raw.append(buf, n);
    return raw;
}

} // namespace

// Arguments go over as UTF-16 (the tests write them in UTF-8); the output
// comes back with its Windows line ends as "\n". Standard error goes to a
// temporary file, read back after the end.
ProgramRun RunProgramWith(const std::string& program, const std::vector<std::string>& args,
                          const std::string& inputFile, bool captureErrors) {
    ProgramRun r;
    // With bInheritHandle TRUE, the input file, both pipe ends and the error file are inheritable.
    // Only the handles the child needs are kept inheritable below.
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    HANDLE input = INVALID_HANDLE_VALUE;
    if (!inputFile.empty()) {
        input = CreateFileW(Wide(inputFile).c_str(), GENERIC_READ, FILE_SHARE_READ, &sa, OPEN_EXISTING, 0, nullptr);
        // If the input file cannot be opened, nothing is run and r comes back as
        // default-constructed.
        if (input == INVALID_HANDLE_VALUE) return r;
    }
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &sa, 0)) {
        if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
        return r;
    }
    const HANDLE errFile = captureErrors ? ErrorFile(sa) : INVALID_HANDLE_VALUE;
    // The read end stays with this process. If the child inherited it, the pipe would never report
    // its end and the read loop below would not finish.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    std::wstring cmd = Quoted(program);
    for (const std::string& a : args)
        cmd += L" " + Quoted(a);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    // Without a redirect, the child shares the host's own stdin and stderr.
    si.hStdInput = input != INVALID_HANDLE_VALUE ? input : GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = writeEnd;
    si.hStdError = errFile != INVALID_HANDLE_VALUE ? errFile : GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    const BOOL started =
        CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // The parent's copy of the write end must be closed before reading. Otherwise ReadFile would
    // keep waiting after the child exits, because one writer would still be open.
    CloseHandle(writeEnd);
    if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
    std::string raw;
    if (started) {
        char buf[4096];
        DWORD n = 0;
        // Stdout is drained before waiting. A child that fills the pipe buffer would block, and
        // waiting first would hang both processes.
        while (ReadFile(readEnd, buf, sizeof buf, &n, nullptr) && n > 0)
            raw.append(buf, n);
        // This wait only follows the read loop, so the child has already closed its output. The
        // exit code is read once the process has ended.
        WaitForSingleObject(pi.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(pi.hProcess, &code);
        r.exitCode = static_cast<int>(code);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(readEnd);
    r.out = WithoutCarriageReturns(raw);
    if (errFile != INVALID_HANDLE_VALUE) {
        // The error file is read only after the child has ended, and closing it deletes it.
        r.err = WithoutCarriageReturns(ReadBack(errFile));
        CloseHandle(errFile);
    }
    return r;
}

Child::~Child() {
    Kill();
}

bool Child::Start(const std::string& program, const std::vector<std::string>& args) {
    // Any process still running from an earlier Start is ended first, so one Child tracks at most
    // one process.
    Kill();
    std::wstring cmd = Quoted(program);
    for (const std::string& a : args)
        cmd += L" " + Quoted(a);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    // Handle inheritance is off, and the child shares the host's console and standard handles.
    if (!CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    handle_ = pi.hProcess;
    id_ = pi.dwProcessId;
    ended_ = false;
    return true;
}

bool Child::Wait(int ms, int* exitCode) {
    // Once the end has been seen, later calls return true without writing exitCode. Only the call
    // that observes the exit reports its code.
    if (ended_) return true;
    if (WaitForSingleObject(handle_, static_cast<DWORD>(ms)) != WAIT_OBJECT_0) return false;
    DWORD code = 0;
    GetExitCodeProcess(handle_, &code);
    // The handle is closed as soon as the end is seen, and ended_ keeps Kill and later Waits from
    // touching it again.
    if (exitCode) *exitCode = static_cast<int>(code);
    CloseHandle(handle_);
    handle_ = nullptr;
    ended_ = true;
    return true;
}

void Child::Kill() {
    if (ended_) return;
    // The child is terminated with exit code 1, and the code then waits until it has really gone,
    // so that its files are released before the handle is closed.
    TerminateProcess(handle_, 1);
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
    handle_ = nullptr;
    ended_ = true;
}

bool ReadOnlyFilesRefuseWrites() {
    // Wine keeps read-only as the file's write permission, which a process
    // running as root does not need: there a read-only file can be written.
    static const bool refused = [] {
        // The static lambda runs the probe once per process. Later calls return the cached answer.
        const std::string dir = MakeTempFolder("vz5-readonly");
        const std::string file = dir + "\\probe";
        HANDLE h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        // The probe file is created writable, then marked read-only, and then opened for writing
        // again. Whether that open fails is the answer.
        SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);
        h = CreateFileA(file.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        const bool opened = h != INVALID_HANDLE_VALUE;
        if (opened) CloseHandle(h);
        RemoveTree(dir);
        return !opened;
    }();
    return refused;
}

Library::~Library() {
    Unload();
}

// Any library loaded before is freed first. error_ is set only when the load fails.
bool Library::Load(const std::string& path) {
    Unload();
    handle_ = LoadLibraryA(path.c_str());
    if (!handle_) error_ = "LoadLibraryA failed with error " + std::to_string(GetLastError());
    return handle_ != nullptr;
}

void* Library::Symbol(const char* name) const {
    // Returns null when nothing is loaded, and otherwise whatever GetProcAddress gives, which is
    // null for an unknown name.
    return handle_ ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name)) : nullptr;
}

void Library::Unload() {
    if (handle_) FreeLibrary(static_cast<HMODULE>(handle_));
    handle_ = nullptr;
}

// Reads one string from a file's version resource. Any missing piece yields an empty string.
std::string VersionResourceString(const std::string& path, const std::string& name) {
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
    if (size == 0) return std::string();
    std::string data(size, '\0');
    if (!GetFileVersionInfoA(path.c_str(), 0, size, data.data())) return std::string();
    struct Translation {
        WORD language, codePage;
    }* tr = nullptr;
    UINT len = 0;
    // Only the first language and code-page pair listed in the translation table is used.
    if (!VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&tr), &len) || !tr)
        return std::string();
    char key[128];
    // The key is built from four hex digits of language and four of code page. For example, 0x0409
    // and 0x04b0 with "ProductName" give \StringFileInfo\040904b0\ProductName.
    std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\%s", tr->language, tr->codePage, name.c_str());
    char* value = nullptr;
    if (!VerQueryValueA(data.data(), key, reinterpret_cast<void**>(&value), &len) || !value) return std::string();
    return std::string(value);
}

void SetFileDay(const std::string& path, int year, int month, int day) {
    SYSTEMTIME local{};
    local.wYear = static_cast<WORD>(year);
    local.wMonth = static_cast<WORD>(month);
    local.wDay = static_cast<WORD>(day);
    // Noon is used rather than midnight, so the converted UTC time stays on the same calendar day
    // for any zone offset under twelve hours.
    local.wHour = 12;
    SYSTEMTIME utc;
    FILETIME ft;
    if (!TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) || !SystemTimeToFileTime(&utc, &ft)) return;
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    // Only the last-write time is set. Creation and access times are passed as null and stay as
    // they are.
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
}

void SetFileWriteTime(const std::string& path, long long unixMilliseconds) {
    // FILETIME counts 100 ns from 1601.
    const unsigned long long ticks =
        static_cast<unsigned long long>(unixMilliseconds) * 10000ULL + 116444736000000000ULL;
    // Milliseconds times 10000 gives 100 ns ticks. The added constant is where 1970 falls on that
    // scale, so 0 ms maps to 116444736000000000 and 1000 ms adds 10000000.
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    SetFileTime(h, nullptr, nullptr, &ft);
    CloseHandle(h);
}

std::string SystemDirectory() {
    char dir[MAX_PATH + 1];
    // GetSystemDirectoryA returns the required size when the buffer is too small. A result that
    // does not fit becomes an empty string.
    UINT n = GetSystemDirectoryA(dir, sizeof dir);
    return std::string(dir, n < sizeof dir ? n : 0);
}

std::string WindowsDirectory() {
    char dir[MAX_PATH + 1];
    UINT n = GetWindowsDirectoryA(dir, sizeof dir);
    return std::string(dir, n < sizeof dir ? n : 0);
}

// On Windows the station path is already native, so the first argument is not needed.
std::string StationNative(const std::string&, const std::string& winPath) {
    return winPath;
}

// Claiming and releasing both clear the station, so each test that holds the lock starts and
// leaves with it empty.
void ClaimStation(const std::string&) {
    ClearStation();
}

void ReleaseStation(const std::string&) {
    ClearStation();
}

// Lists every path under root and under D:, then each non-prefix top-level entry of C: followed by
// its contents. The order is root, D:, then C:.
std::vector<std::string> StationEntries(const std::string& root) {
    std::vector<std::string> entries;
    std::error_code ec;
    // An error in the walk ends the loop through increment(ec). Constructing a new iterator resets
    // ec, so one failed walk does not stop the next.
    auto walk = [&](const std::string& top) {
        for (auto it = fs::recursive_directory_iterator(top, ec); it != fs::recursive_directory_iterator();
             it.increment(ec))
            entries.push_back(it->path().string());
    };
    walk(root);
    walk("D:\\");
    for (auto& e : fs::directory_iterator("C:\\", ec)) {
        // A prefix folder is skipped together with everything inside it. Other top-level entries
        // are listed themselves, because walk lists only their descendants.
        if (PrefixFolders().count(Lower(e.path().filename().string()))) continue;
        entries.push_back(e.path().string());
        walk(e.path().string());
    }
    return entries;
}

} // namespace vz5test
