// Translucent windows and serving window messages from a busy loop: real
// windows of the test on Windows; on POSIX there are none.
#include <gtest/gtest.h>

#include "attachedstation.h"
#include "dorlix.h"
#include "testhost.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {
const auto* station = vz5test::AttachOncePerProgram("dorlix-windowing");

#if !defined(_WIN32)
TEST(Layer, PosixHasNoLayeredWindows) {
    int someWindow = 0;
    EXPECT_EQ(SetLayer(&someWindow, 50), -1);
    EXPECT_EQ(SetLayer(nullptr, 50), -1);
}

TEST(SwitchCpu, GivesOne) { EXPECT_EQ(SwitchCPU(), 1); }
#else
int messagesSeen = 0;
LRESULT CALLBACK CountingProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_APP + 1) {
        ++messagesSeen;
        return 0;
    }
    return DefWindowProcA(hwnd, msg, w, l);
}

// A hidden top-level window of the test's own class.
class TestWindow : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        WNDCLASSA wc{};
        wc.lpfnWndProc = CountingProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "DorlixTestWindow";
        RegisterClassA(&wc);
    }
    void SetUp() override {
        // Under Wine a window needs a display driver: the test prefix has the
        // null driver (scripts/wine-run.sh).
        hwnd_ = CreateWindowExA(0, "DorlixTestWindow", "test", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
        if (!hwnd_) GTEST_SKIP() << "no window can be made here (error " << GetLastError() << ")";
        // Messages of the creation, served now so that the queue holds only the test's.
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        messagesSeen = 0;
    }
    void TearDown() override {
        if (hwnd_) DestroyWindow(hwnd_);
    }
    BYTE Alpha() const {
        BYTE alpha = 0;
        DWORD flags = 0;
        COLORREF key = 0;
        EXPECT_TRUE(GetLayeredWindowAttributes(hwnd_, &key, &alpha, &flags));
        EXPECT_TRUE(flags & LWA_ALPHA);
        return alpha;
    }
    HWND hwnd_ = nullptr;
};

TEST_F(TestWindow, OpacityByPercentInIntegerSteps) {
    const struct {
        int percent;
        BYTE alpha;
    } cases[] = {{50, 127}, {100, 255}, {0, 0}, {1, 2}, {99, 252}, {150, 255}, {-20, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        ASSERT_EQ(SetLayer(hwnd_, c.percent), 1);
        EXPECT_TRUE(GetWindowLongA(hwnd_, GWL_EXSTYLE) & WS_EX_LAYERED);
        EXPECT_EQ(Alpha(), c.alpha);
    }
}

TEST_F(TestWindow, NullOrVanishedWindowGivesZero) {
    EXPECT_EQ(SetLayer(nullptr, 50), 0);
    DestroyWindow(hwnd_);
    const HWND gone = hwnd_;
    hwnd_ = nullptr;
    EXPECT_EQ(SetLayer(gone, 50), 0);
}

TEST_F(TestWindow, SwitchCpuServesOneWaitingMessageACall) {
    ASSERT_TRUE(PostMessageA(hwnd_, WM_APP + 1, 0, 0));
    ASSERT_TRUE(PostMessageA(hwnd_, WM_APP + 1, 0, 0));
    EXPECT_EQ(SwitchCPU(), 1);
    EXPECT_EQ(messagesSeen, 1);
    EXPECT_EQ(SwitchCPU(), 1);
    EXPECT_EQ(messagesSeen, 2);
    EXPECT_EQ(SwitchCPU(), 1); // nothing waiting
    EXPECT_EQ(messagesSeen, 2);
}
#endif
} // namespace
