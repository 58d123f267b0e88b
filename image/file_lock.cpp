// SPDX-License-Identifier: Apache-2.0
#include "image/file_lock.h"

#include <string>
#include <thread>

#include "image/file_error.h"
#include "image/file_io_platform.h"

namespace {

// A holder keeps the lock for milliseconds: a short poll costs nothing and needs no waiting
// call that some platforms lack.
constexpr std::chrono::milliseconds kPoll{2};

}  // namespace

FileLock::~FileLock() {
    if (file_ >= 0) {
        CloseLockFile(file_);
    }
}

FileLock::Result FileLock::Acquire(const char* path, std::chrono::milliseconds timeout) {
    file_ = OpenLockFile(path);
    if (file_ < 0) {
        SetSystemFileError(path);
        return Result::kCannotOpen;
    }
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!TryLockFile(file_)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            SetFileError(path, "still locked by another job after " +
                                   std::to_string(timeout.count() / 1000) + " s");
            CloseLockFile(file_);
            file_ = -1;
            return Result::kTimedOut;
        }
        std::this_thread::sleep_for(kPoll);
    }
    return Result::kHeld;
}
