// Serving the caller's windows from a busy loop, and translucent windows.
#include "core/export.h"
#include "dorlix.h"
#include "platform/platform.h"
#include "platform/window.h"

extern "C" DORLIX_API int DORLIX_CALL SwitchCPU(void) {
    return dorlix::Guarded(1, [] {
        plat::ServeOneWindowMessage();
        plat::Sleep(1);
        return 1;
    });
}

extern "C" DORLIX_API int DORLIX_CALL SetLayer(void* window, int percent) {
    return dorlix::Guarded(0, [&] {
        // Beyond 0-100 the opacity byte would wrap round: 150 % would come out
        // as half transparent.
        const int p = percent < 0 ? 0 : percent > 100 ? 100 : percent;
        switch (plat::SetWindowOpacity(window, static_cast<uint8_t>(p * 255 / 100))) {
        case plat::LayerResult::kSet:
            return 1;
        case plat::LayerResult::kNotAWindow:
            return 0;
        case plat::LayerResult::kUnsupported:
            return -1;
        }
        return 0;
    });
}
