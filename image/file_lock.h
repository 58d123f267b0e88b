// SPDX-License-Identifier: Apache-2.0
#pragma once

// An exclusive lock on a lock file, held by one owner at a time across threads and processes:
// jobs that share a folder's working files take turns with it. Let go when destroyed. The path
// is in the local 8-bit encoding.

#include <chrono>
#include <cstdint>

class FileLock {
  public:
    enum class Result { kHeld, kCannotOpen, kTimedOut };

    FileLock() = default;
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // Waits at most `timeout` for the lock of the file at path, created when missing. Anything
    // but kHeld says why in LastFileError.
    Result Acquire(const char* path, std::chrono::milliseconds timeout);

  private:
    intptr_t file_ = -1;
};
