// SPDX-License-Identifier: Apache-2.0
#include "image/copy_fw_file.h"

#include "image/file_io.h"

// Reads the whole source into memory, turns each read outcome into the routine's numeric codes,
// and passes the bytes to ReplaceFile, where any failure becomes -1. Because src is read
// completely before dst is touched, the two may name the same file.
int CopyFwFile(const char* src, const char* dst) {
    Bytes contents;
    switch (ReadWholeFile(src, &contents)) {
        case ReadResult::kOk:
            break;
        case ReadResult::kNoMemory:
            return -2;
        case ReadResult::kTooLarge:
            return kFileTooLarge;
        case ReadResult::kOpenFailed:
        case ReadResult::kReadFailed:
            return -1;
    }
    return ReplaceFile(dst, contents.data.get(), contents.size) == WriteResult::kOk ? 0 : -1;
}
