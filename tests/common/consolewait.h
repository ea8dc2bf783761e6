// Whether a controller console line waits for DispLock: the line is printed
// on a thread of its own while the test holds the lock, as another task
// printing would.
#pragma once
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>

#include "console.h"

namespace vz5test {

struct ConsoleWait {
    std::string out;        // what reached standard output
    bool whileHeld = false; // whether the print was done before the lock came free
};

inline ConsoleWait PrintWhileConsoleHeld(const std::function<void()>& print) {
    ConsoleWait result;
    testing::internal::CaptureStdout();
    std::atomic<bool> printed{false};
    pthread_mutex_lock(&DispLock);
    std::thread task([&] {
        print();
        printed = true;
    });
    usleep(50000);
    result.whileHeld = printed;
    pthread_mutex_unlock(&DispLock);
    task.join();
    result.out = testing::internal::GetCapturedStdout();
    return result;
}

} // namespace vz5test
