// POSIX has no windows of the caller's to serve, and no layered windows.
#include "platform/window.h"

namespace plat {

void ServeOneWindowMessage() {}

LayerResult SetWindowOpacity(void*, uint8_t) {
    return LayerResult::kUnsupported;
}

} // namespace plat
