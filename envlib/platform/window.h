// What the library does with the caller's windows.
#pragma once
#include <cstdint>

namespace plat {

// Takes one waiting message of the calling thread's windows, if any, and
// dispatches it. Nothing to serve on POSIX.
void ServeOneWindowMessage();

enum class LayerResult { kSet, kNotAWindow, kUnsupported };
// Makes the window layered with the given opacity (0-255).
LayerResult SetWindowOpacity(void* window, uint8_t alpha);

} // namespace plat
