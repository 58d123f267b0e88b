// SPDX-License-Identifier: Apache-2.0
#include "image/file_error.h"

#include "image/file_io_platform.h"

namespace {

// Holds the latest file error as one string per thread, so routines on different threads never
// overwrite each other's message. SetFileError writes "(no path)" for a null path and adds no line
// part when line is 0.
thread_local std::string lastError;

}  // namespace

const std::string& LastFileError() {
    return lastError;
}

void SetFileError(const char* path, const std::string& reason, size_t line) {
    lastError = std::string(path == nullptr ? "(no path)" : path) +
                (line > 0 ? " line " + std::to_string(line) : std::string()) + ": " + reason;
}

void SetSystemFileError(const char* path) {
    SetFileError(path, SystemErrorText());
}
