// The machine's processes on Windows, from the system process-information query.
#include "platform/win32/winapi.h"

#include <winternl.h>

#include "platform/process.h"

namespace plat {

namespace {
using QueryFn = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
constexpr ULONG kSystemProcessInformation = 5;
constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);

// Length counts bytes, not characters; a sizing call comes first, and a null buffer, empty name or
// failed conversion gives an empty string.
std::string Narrow(const UNICODE_STRING& s) {
    const int chars = static_cast<int>(s.Length / sizeof(WCHAR));
    if (!s.Buffer || chars == 0) return std::string();
    const int n = ::WideCharToMultiByte(CP_ACP, 0, s.Buffer, chars, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) ::WideCharToMultiByte(CP_ACP, 0, s.Buffer, chars, out.data(), n, nullptr, nullptr);
    return out;
}
} // namespace

std::vector<ProcessEntry> ListProcesses() {
    std::vector<ProcessEntry> list;
    // The query function is looked up in ntdll at run time; without it the list is empty.
    const auto query = reinterpret_cast<QueryFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleA("ntdll.dll"), "ZwQuerySystemInformation")));
    if (!query) return list;
    // Start at 32 KiB and double while the system says it is too small.
    std::vector<unsigned char> buffer;
    LONG status = kInfoLengthMismatch;
    // Example: a too-small 32 KiB buffer is retried at 64 KiB, 128 KiB and so on up to 256 MiB; a
    // status that is still negative after that returns an empty list.
    for (ULONG size = 32 * 1024; status == kInfoLengthMismatch && size <= (256u << 20); size *= 2) {
        buffer.assign(size, 0);
        status = query(kSystemProcessInformation, buffer.data(), size, nullptr);
    }
    if (status < 0) return list;
    // Each entry's NextEntryOffset counts from the start of that entry; zero marks the last one,
    // and an offset reaching the end of the buffer also ends the walk.
    for (size_t at = 0;;) {
        const auto* p = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(buffer.data() + at);
        // The id is held as a handle-sized value and cut to 32 bits.
        list.push_back({static_cast<uint32_t>(reinterpret_cast<ULONG_PTR>(p->UniqueProcessId)), Narrow(p->ImageName)});
        if (p->NextEntryOffset == 0 || at + p->NextEntryOffset >= buffer.size()) break;
        at += p->NextEntryOffset;
    }
    return list;
}

uint32_t CurrentProcessId() {
    return ::GetCurrentProcessId();
}

// Limited query rights are enough for the image name; the result is empty when the process cannot
// be opened or queried, and size comes back as the characters written.
std::string ProcessImagePath(uint32_t id) {
    HANDLE h = ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (!h) return std::string();
    char path[MAX_PATH * 4];
    DWORD size = sizeof path;
    const BOOL got = ::QueryFullProcessImageNameA(h, 0, path, &size);
    ::CloseHandle(h);
    return got ? std::string(path, size) : std::string();
}

// show becomes the new window's show state; the call blocks until the process ends, and the exit
// code is not read, so true only means it was started.
bool RunAndWait(const std::string& commandLine, int show) {
    std::string line = commandLine; // CreateProcessA may write into it
    STARTUPINFOA si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESHOWWINDOW;
    si.wShowWindow = static_cast<WORD>(show);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr, &si,
                          &pi))
        return false;
    ::CloseHandle(pi.hThread);
    ::WaitForSingleObject(pi.hProcess, INFINITE);
    ::CloseHandle(pi.hProcess);
    return true;
}

// Ends the process at once with exitCode; false when it cannot be opened for termination or the
// call fails.
bool EndProcess(uint32_t id, uint32_t exitCode) {
    HANDLE h = ::OpenProcess(PROCESS_TERMINATE, FALSE, id);
    if (!h) return false;
    const BOOL ended = ::TerminateProcess(h, exitCode);
    ::CloseHandle(h);
    return ended != FALSE;
}

bool EnablePrivilege(const char* name) {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return false;
    TOKEN_PRIVILEGES tp{};
    // Stays false when the system does not know the privilege name.
    bool enabled = false;
    if (::LookupPrivilegeValueA(nullptr, name, &tp.Privileges[0].Luid)) {
        tp.PrivilegeCount = 1;
        tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
        // Succeeds also when the token lacks the privilege: that is ERROR_NOT_ALL_ASSIGNED.
        enabled = ::AdjustTokenPrivileges(token, FALSE, &tp, sizeof tp, nullptr, nullptr) &&
                  ::GetLastError() == ERROR_SUCCESS;
    }
    ::CloseHandle(token);
    return enabled;
}

// The result is dropped; callers go on whether or not the privilege was granted.
void EnableDebugPrivilege() {
    EnablePrivilege("SeDebugPrivilege");
}

// Passing -1 for both limits asks the system to trim the working set as far as it can.
bool EmptyWorkingSet(uint32_t id) {
    HANDLE h = ::OpenProcess(PROCESS_SET_QUOTA | PROCESS_QUERY_INFORMATION, FALSE, id);
    if (!h) return false;
    const BOOL done = ::SetProcessWorkingSetSize(h, static_cast<SIZE_T>(-1), static_cast<SIZE_T>(-1));
    ::CloseHandle(h);
    return done != FALSE;
}

} // namespace plat
