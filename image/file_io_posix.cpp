// SPDX-License-Identifier: Apache-2.0
#include "image/file_io_platform.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace {

// The text the system gives for an errno value, such as "No such file or directory" for ENOENT.
std::string SystemText(int error) {
    return std::generic_category().message(error);
}

}  // namespace

std::FILE* OpenPath(const char* path, FileAccess mode) {
    return std::fopen(path, mode == FileAccess::kRead ? "rb" : "wb");
}

std::FILE* CreateNewFile(const char* path, bool* nameTaken) {
    // O_EXCL with O_CREAT makes the open fail with EEXIST when anything already has the name, a
    // symbolic link included, so an existing file is never reused. The 0666 mode is narrowed by
    // the process umask.
    const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    *nameTaken = fd < 0 && errno == EEXIST;
    if (fd < 0) {
        return nullptr;
    }
    // When the stream cannot be made, the descriptor is closed and the file just created is
    // unlinked, so no empty file is left behind. *nameTaken stays false.
    std::FILE* file = fdopen(fd, "wb");
    if (file == nullptr) {
        close(fd);
        unlink(path);
    }
    return file;
}

TargetKind KindOfTarget(const char* path) {
    struct stat status {};
    // lstat describes a symbolic link itself, not its target, so a link comes back as kOther.
    // ENOTDIR covers a path component that is not a directory.
    if (lstat(path, &status) != 0) {
        return errno == ENOENT || errno == ENOTDIR ? TargetKind::kMissing : TargetKind::kOther;
    }
    if (!S_ISREG(status.st_mode)) {
        return TargetKind::kOther;
    }
    // A regular file the process cannot write is reported as kReadOnly.
    return access(path, W_OK) == 0 ? TargetKind::kRegular : TargetKind::kReadOnly;
}

bool MoveOver(const char* from, const char* to) {
    return std::rename(from, to) == 0;
}

void RemoveFile(const char* path) {
    std::remove(path);
}

bool RegularFileSize(std::FILE* file, uint64_t* size, std::string* why) {
    struct stat status {};
    // fstat works on the open descriptor, so the size is that of the file opened, even if the name
    // now points elsewhere.
    if (fstat(fileno(file), &status) != 0) {
        *why = SystemErrorText();
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        *why = S_ISDIR(status.st_mode) ? SystemText(EISDIR) : "not a regular file";
        return false;
    }
    *size = static_cast<uint64_t>(status.st_size);
    return true;
}

// This reads errno, so it must come straight after the call that failed.
std::string SystemErrorText() {
    return SystemText(errno);
}

intptr_t OpenForAppend(const char* path) {
    return open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

// One write with O_APPEND: the kernel places it at the end under the file's lock, so records
// of concurrent writers never interleave.
bool AppendWhole(intptr_t file, const void* data, size_t size) {
    return write(static_cast<int>(file), data, size) == static_cast<ssize_t>(size);
}

// stat follows links and fstat describes the open file; the two agree only when the name still
// leads to the same device and inode.
bool StillNamed(intptr_t file, const char* path) {
    struct stat named {};
    struct stat open {};
    if (stat(path, &named) != 0 || fstat(static_cast<int>(file), &open) != 0) {
        return false;
    }
    if (named.st_dev != open.st_dev || named.st_ino != open.st_ino) {
        errno = ENOENT;  // what was appended went to a file that no longer has the name
        return false;
    }
    return true;
}

void CloseAppended(intptr_t file) {
    close(static_cast<int>(file));
}

// Read-only is enough for flock, so a lock file another user made still locks.
intptr_t OpenLockFile(const char* path) {
    return open(path, O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
}

bool TryLockFile(intptr_t file) {
    // LOCK_NB makes flock return at once. flock locks belong to the open file description, so two
    // separate opens conflict even within one process.
    return flock(static_cast<int>(file), LOCK_EX | LOCK_NB) == 0;
}

void CloseLockFile(intptr_t file) {
    close(static_cast<int>(file));
}
