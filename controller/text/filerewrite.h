// Rewrites of the controller's own files (userinfo.txt, CalibTab.ini, the start
// scripts, ...). Several PLC tasks rewrite the same file at once by design, and
// the board may lose power at any moment: every read-modify-write holds
// ConfLock, and every rewrite is atomic on disk.
#pragma once
#include <cstdio>
#include <functional>
#include <mutex>

// Held around every read-modify-write of a configuration file and around
// reads that must see several keys of one version. Recursive, so that a
// caller may hold it across several rewrites of one file.
extern std::recursive_mutex ConfLock;

// Replaces Path by what Fill writes: a new file in the same folder, flushed
// to disk, then renamed over Path (which keeps the old file's permissions).
// A failure or a power cut at any point leaves either the old file or the new
// one, never a part of it. Fill returns false to give the rewrite up.
// Returns 1 replaced, 0 given up by Fill, -1 the new file could not be made
// or written (Path unchanged).
int ReplaceFile(const char* Path, const std::function<bool(FILE*)>& Fill);
