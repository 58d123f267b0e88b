// SPDX-License-Identifier: Apache-2.0
#include "image/append_file.h"

#include "image/file_error.h"
#include "image/file_io_platform.h"

// Holds a platform handle opened for appending, which is closed on destruction or when Open is
// called again. Each Append writes the record whole, then checks that the path still names the
// open file, and sets LastFileError on either failure.
AppendFile::~AppendFile() {
    if (file_ >= 0) {
        CloseAppended(file_);
    }
}

bool AppendFile::Open(const std::string& path) {
    if (file_ >= 0) {
        CloseAppended(file_);
    }
    path_ = path;
    file_ = OpenForAppend(path.c_str());
    if (file_ < 0) {
        SetSystemFileError(path.c_str());
    }
    return file_ >= 0;
}

bool AppendFile::Append(const std::string& record) {
    if (file_ < 0) {
        SetFileError(path_.c_str(), "not open");
        return false;
    }
    if (!AppendWhole(file_, record.data(), record.size()) || !StillNamed(file_, path_.c_str())) {
        SetSystemFileError(path_.c_str());
        return false;
    }
    return true;
}
