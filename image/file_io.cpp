// SPDX-License-Identifier: Apache-2.0
#include "image/file_io.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <new>
#include <string>

#include "image/file_error.h"
#include "image/file_faults.h"
#include "image/file_io_platform.h"

// Reads whole files into memory and replaces files on disk, reporting each failure both as a
// result code and through LastFileError. ReadWholeFile opens, measures, allocates and reads, in
// that order, and test faults can fail the open or the allocation. ReplaceFile writes a missing or
// regular target into a uniquely named temporary beside it, then moves that file over the target.
// Targets of any other kind are written in place.
FilePtr OpenForReading(const char* path) {
    if (path == nullptr) {
        SetFileError(path, "no file named");
        return nullptr;
    }
    if (TakeFileFault(FileFault::kOpen, path)) {
        SetFileError(path, "cannot be opened (a test's fault)");
        return nullptr;
    }
    FilePtr file(OpenPath(path, FileAccess::kRead));
    if (!file) {
        SetSystemFileError(path);
    }
    return file;
}

SizeResult SizeOfFile(std::FILE* file, const char* path, size_t* size) {
    uint64_t bytes = 0;
    std::string why;
    if (!RegularFileSize(file, &bytes, &why)) {
        SetFileError(path, why);
        return SizeResult::kUnknown;
    }
    if (bytes > kMaxFileSize) {
        SetFileError(path, "2 GiB or larger");
        return SizeResult::kTooLarge;
    }
    *size = static_cast<size_t>(bytes);
    return SizeResult::kOk;
}

bool ReadExactly(std::FILE* file, uint8_t* data, size_t size) {
    return std::fread(data, 1, size, file) == size;
}

ReadResult ReadWholeFile(const char* path, Bytes* bytes, size_t unit) {
    const FilePtr file = OpenForReading(path);
    if (!file) {
        return ReadResult::kOpenFailed;
    }
    size_t size = 0;
    switch (SizeOfFile(file.get(), path, &size)) {
        case SizeResult::kOk:
            break;
        case SizeResult::kTooLarge:
            return ReadResult::kTooLarge;
        case SizeResult::kUnknown:
            return ReadResult::kReadFailed;
    }
    // With unit 16, a 1000-byte file rounds up to 1008; a unit of 0 or 1 means no rounding. The
    // bytes past the file's size are zeroed below.
    const size_t rounded = unit > 1 ? (size + unit - 1) / unit * unit : size;
    // Rounding can push a size that was under the limit over it, so the limit is checked again.
    if (rounded > kMaxFileSize) {
        SetFileError(path, "2 GiB or larger once rounded up");
        return ReadResult::kTooLarge;
    }
    std::unique_ptr<uint8_t[]> data(
        TakeFileFault(FileFault::kNoMemory, path) ? nullptr : new (std::nothrow) uint8_t[rounded]);
    if (!data) {
        SetFileError(path, "not enough memory to read it");
        return ReadResult::kNoMemory;
    }
    if (!ReadExactly(file.get(), data.get(), size)) {
        // ferror tells a read error apart from a file that shrank after it was measured.
        SetFileError(path, std::ferror(file.get()) != 0 ? SystemErrorText()
                                                        : "shorter than its size while read");
        return ReadResult::kReadFailed;
    }
    std::memset(data.get() + size, 0, rounded - size);
    bytes->data = std::move(data);
    bytes->size = rounded;
    return ReadResult::kOk;
}

namespace {

// path names the file for the error; file may be a temporary one beside it.
WriteResult WriteAndClose(FilePtr file, const char* path, const uint8_t* data, size_t size) {
    const bool written = std::fwrite(data, 1, size, file.get()) == size;
    if (!written) {
        SetSystemFileError(path);
    }
    // Buffered bytes may only fail to reach the disk at close.
    const bool closed = std::fclose(file.release()) == 0;
    if (written && !closed) {
        SetSystemFileError(path);
    }
    return written && closed ? WriteResult::kOk : WriteResult::kWriteFailed;
}

// A new file beside path that no one else uses; null when the directory refuses it.
FilePtr CreateTempBeside(const char* path, std::string* tempPath) {
    // Seeding from the steady clock makes names from separate runs unlikely to repeat, and the
    // atomic keeps threads of one process from drawing the same serial, giving names such as
    // "fw.hex.part123".
    static std::atomic<uint64_t> serial{
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count())};
    for (int attempt = 0; attempt < 100; ++attempt) {
        *tempPath = std::string(path) + ".part" + std::to_string(serial++);
        bool nameTaken = false;
        if (std::FILE* file = CreateNewFile(tempPath->c_str(), &nameTaken)) {
            return FilePtr(file);
        }
        // Only a taken name is retried, up to 100 names; any other refusal ends the loop at once.
        if (!nameTaken) {
            break;
        }
    }
    return nullptr;
}

}  // namespace

WriteResult ReplaceFile(const char* path, const uint8_t* data, size_t size) {
    if (path == nullptr) {
        SetFileError(path, "no file named");
        return WriteResult::kOpenFailed;
    }
    // Read-only targets are refused before anything is written. Targets of any other kind are
    // opened and written directly, without a temporary.
    switch (KindOfTarget(path)) {
        case TargetKind::kMissing:
        case TargetKind::kRegular:
            break;
        case TargetKind::kReadOnly:
            SetFileError(path, "read-only");
            return WriteResult::kOpenFailed;
        case TargetKind::kOther: {
            FilePtr file(OpenPath(path, FileAccess::kWrite));
            if (!file) {
                SetSystemFileError(path);
                return WriteResult::kOpenFailed;
            }
            return WriteAndClose(std::move(file), path, data, size);
        }
    }
    std::string tempPath;
    FilePtr temp = CreateTempBeside(path, &tempPath);
    if (!temp) {
        SetSystemFileError(path);
        return WriteResult::kOpenFailed;
    }
    const WriteResult written = WriteAndClose(std::move(temp), path, data, size);
    if (written != WriteResult::kOk) {
        // A partly written temporary is removed so no .part file is left behind; the target has
        // not been touched yet.
        RemoveFile(tempPath.c_str());
        return written;
    }
    // The target changes only here, after the temporary has been fully written and closed; if the
    // move fails, the temporary is removed.
    if (!MoveOver(tempPath.c_str(), path)) {
        SetSystemFileError(path);
        RemoveFile(tempPath.c_str());
        return WriteResult::kOpenFailed;
    }
    return WriteResult::kOk;
}
