// The caller's windows: one message served, and translucency through the
// layered-window call, looked up at run time as older systems lack it.
#include "platform/win32/winapi.h"

#include "platform/window.h"

namespace plat {

void ServeOneWindowMessage() {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

LayerResult SetWindowOpacity(void* window, uint8_t alpha) {
    using SetLayeredFn = BOOL(WINAPI*)(HWND, COLORREF, BYTE, DWORD);
    HMODULE user32 = GetModuleHandleA("user32.dll");
    auto setLayered = user32 ? reinterpret_cast<SetLayeredFn>(reinterpret_cast<void*>(
                                   GetProcAddress(user32, "SetLayeredWindowAttributes")))
                             : nullptr;
    if (!setLayered) return LayerResult::kUnsupported;
    HWND hwnd = static_cast<HWND>(window);
    if (!hwnd || !IsWindow(hwnd)) return LayerResult::kNotAWindow;
    SetWindowLongA(hwnd, GWL_EXSTYLE, GetWindowLongA(hwnd, GWL_EXSTYLE) | WS_EX_LAYERED);
    setLayered(hwnd, 0, alpha, LWA_ALPHA);
    return LayerResult::kSet;
}

} // namespace plat
