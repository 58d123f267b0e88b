// SPDX-License-Identifier: Apache-2.0
#pragma once

// The one platform part of the file helpers: every call that hands a path to the system. Paths
// are byte strings in the local 8-bit encoding. Linux takes them as they are; Windows decodes
// them with the ANSI code page, as its narrow calls do, and uses the wide-character calls, so the
// name opened, sized, created and replaced is always the same one.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

enum class FileAccess { kRead, kWrite };
// Binary reading, or binary writing that creates or truncates; null when refused.
std::FILE* OpenPath(const char* path, FileAccess mode);

// Creates path for binary writing only when nothing has that name yet; null when refused,
// *nameTaken saying whether something had the name.
std::FILE* CreateNewFile(const char* path, bool* nameTaken);

enum class TargetKind { kMissing, kRegular, kReadOnly, kOther };
// What a write to path meets, links not followed: nothing, a regular file, a regular file that
// cannot be opened for writing, or anything else (a directory, a device, a link).
TargetKind KindOfTarget(const char* path);

// Renames from to to, replacing a file there.
bool MoveOver(const char* from, const char* to);

void RemoveFile(const char* path);

// The size of an open regular file; false for anything else, *why saying what it is.
bool RegularFileSize(std::FILE* file, uint64_t* size, std::string* why);

// The system's words for why the call that just failed on this thread failed.
std::string SystemErrorText();

// A file opened for appending records, created when missing; -1 when refused. Each
// AppendWhole lands whole at the file's end, whatever other threads and processes append.
intptr_t OpenForAppend(const char* path);
bool AppendWhole(intptr_t file, const void* data, size_t size);
// Whether path still names the file: false once it was removed or replaced, when what is
// appended no longer reaches anyone.
bool StillNamed(intptr_t file, const char* path);
void CloseAppended(intptr_t file);

// A lock file, created when missing, whose exclusive lock one holder at a time has, across
// threads and processes alike (flock on Linux, LockFileEx on Windows); -1 when refused.
intptr_t OpenLockFile(const char* path);
// Takes the lock without waiting; false while another holder has it.
bool TryLockFile(intptr_t file);
// Closing lets the lock go.
void CloseLockFile(intptr_t file);
