// SPDX-License-Identifier: Apache-2.0
#include "backends/windows/job_mutex.h"

#include <cctype>
#include <cstdint>
#include <cwchar>

// Each byte goes through std::tolower before hashing, so device paths that differ only in letter
// case share one mutex name. The multiply wraps modulo 2^64, as unsigned arithmetic does.
std::wstring JobMutexName(const std::string& devicePath) {
    uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (const char c : devicePath) {
        hash ^= static_cast<uint8_t>(std::tolower(static_cast<unsigned char>(c)));
        hash *= 1099511628211ull;
    }
    wchar_t name[64];
    // %016llx always gives 16 hex digits, so every name has the same length and fits the 64-wide
    // buffer.
    std::swprintf(name, sizeof name / sizeof name[0], L"Local\\Dovrane.Camera.%016llx",
                  static_cast<unsigned long long>(hash));
    return name;
}

JobMutex::JobMutex(const std::string& devicePath) : name_(JobMutexName(devicePath)) {}

JobMutex::~JobMutex() {
    Release();
}

bool JobMutex::Claim() {
    // A repeated Claim after success keeps the one handle and does not wait again.
    if (owned_ != nullptr) {
        return true;
    }
    const HANDLE mutex = CreateMutexW(nullptr, FALSE, name_.c_str());
    if (mutex == nullptr) {
        return true;  // no mutex to be had: nothing tells of another job
    }
    // A zero timeout probes without blocking. WAIT_ABANDONED means the last owner ended without
    // releasing, and ownership still passes to this thread.
    const DWORD waited = WaitForSingleObject(mutex, 0);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        owned_ = mutex;
        return true;
    }
    // Another thread or process owns it, so this handle is closed and owned_ stays null.
    CloseHandle(mutex);
    return false;
}

void JobMutex::Release() {
    if (owned_ != nullptr) {
        // ReleaseMutex runs before CloseHandle, so the claim ends before the handle goes away.
        ReleaseMutex(owned_);
        CloseHandle(owned_);
        owned_ = nullptr;
    }
}

bool JobMutex::HeldElsewhere() {
    if (owned_ != nullptr) {
        return false;
    }
    // OpenMutexW, not CreateMutexW, so asking never brings the named object into being.
    const HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, name_.c_str());
    if (mutex == nullptr) {
        return false;  // no job has made it
    }
    const DWORD waited = WaitForSingleObject(mutex, 0);
    // The probe may win ownership itself. It gives it back at once, so asking never takes the
    // camera.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        ReleaseMutex(mutex);
    }
    CloseHandle(mutex);
    // Only a timeout means someone else owns it. A failed wait reports false.
    return waited == WAIT_TIMEOUT;
}
