// File attributes, copy, delete and folders: the Win32 calls themselves.
#include <atomic>
#include <cstdio>
#include <string>

#include "platform/win32/winapi.h"

namespace plat {

// A null or empty path gets INVALID_FILE_ATTRIBUTES without a system call, so FileExists and
// DirectoryExists both report false for it.
uint32_t GetFileAttributes(const char* winPath) {
    if (!winPath || !*winPath) return INVALID_FILE_ATTRIBUTES;
    return ::GetFileAttributesA(winPath);
}

int SetFileAttributes(const char* winPath, uint32_t attributes) {
    if (!winPath || !*winPath) return 0;
    return ::SetFileAttributesA(winPath, attributes) ? 1 : 0;
}

// A nonzero failIfExists makes the copy fail when the target already exists; the BOOL result is
// flattened to 1 or 0.
int CopyFile(const char* from, const char* to, int failIfExists) {
    if (!from || !*from || !to || !*to) return 0;
    return ::CopyFileA(from, to, failIfExists ? TRUE : FALSE) ? 1 : 0;
}

// Writes the buffer to a new temporary file beside the target, flushes and closes it, then moves
// it over the target, so the target is replaced only after every byte has been written; null data
// is accepted only with size 0.
bool WriteFileWhole(const char* winPath, const void* data, size_t size) {
    if (!winPath || !*winPath || (!data && size)) return false;
    const DWORD old = ::GetFileAttributesA(winPath);
    // A read-only or directory target is refused before anything is written; a target that does
    // not exist yet is fine.
    if (old != INVALID_FILE_ATTRIBUTES && (old & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)))
        return false;
    // A name of this process and call: two writers never share the new file.
    static std::atomic<unsigned> calls{0};
    // Example: C:\a.ini from process 412 on its third call gives C:\a.ini.412-3.tmp; CREATE_NEW
    // makes the open fail rather than reuse a leftover file.
    const std::string fresh = std::string(winPath) + "." + std::to_string(::GetCurrentProcessId()) + "-" +
                              std::to_string(++calls) + ".tmp";
    HANDLE h =
        ::CreateFileA(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    const char* p = static_cast<const char*>(data);
    bool ok = true;
    while (ok && size > 0) {
        // At most 1 GiB per call because WriteFile takes a DWORD count; a short write ends the
        // loop as a failure.
        const DWORD piece = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
        DWORD written = 0;
        ok = ::WriteFile(h, p, piece, &written, nullptr) && written == piece;
        p += piece;
        size -= piece;
    }
    ok = ok && ::FlushFileBuffers(h);
    // The handle is closed even after a failed step, and before the move, since the file was
    // opened with no sharing.
    ok = ::CloseHandle(h) && ok;
    ok = ok && ::MoveFileExA(fresh.c_str(), winPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    // On any failure the temporary file is removed.
    if (!ok) ::DeleteFileA(fresh.c_str());
    return ok;
}

int DeleteFile(const char* winPath) {
    if (!winPath || !*winPath) return 0;
    return ::DeleteFileA(winPath) ? 1 : 0;
}

int CreateDirectory(const char* winPath) {
    if (!winPath || !*winPath) return 0;
    return ::CreateDirectoryA(winPath, nullptr) ? 1 : 0;
}

bool FileExists(const char* winPath) {
    uint32_t a = GetFileAttributes(winPath);
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const char* winPath) {
    uint32_t a = GetFileAttributes(winPath);
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// The 64-bit CRT seek lets positions past 2 GiB work.
bool SeekFile(std::FILE* f, uint64_t pos) {
    return _fseeki64(f, static_cast<long long>(pos), SEEK_SET) == 0;
}

// Leaves the stream at its end and stores the end offset, the file size; size is untouched on
// failure.
bool SeekFileEnd(std::FILE* f, uint64_t& size) {
    if (_fseeki64(f, 0, SEEK_END) != 0) return false;
    const long long p = _ftelli64(f);
    if (p < 0) return false;
    size = static_cast<uint64_t>(p);
    return true;
}

} // namespace plat
