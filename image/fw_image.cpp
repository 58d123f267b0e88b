// SPDX-License-Identifier: Apache-2.0
#include "image/fw_image.h"

#include <cstring>
#include <new>

#include "image/file_error.h"

namespace {

// The header is four magic bytes followed by a zero 32-bit word.
constexpr size_t kHeaderSize = 8;
constexpr size_t kRecordOverhead = 3;  // length field and checksum
constexpr uint8_t kTerminator[kRecordOverhead] = {0x00, 0x01, 0x00};

// One record per started kFwRecordData bytes, each adding 3 bytes, plus the terminator. For
// example, 2500 bytes give 3 records and 8 + 2500 + 9 + 3 = 2520; an empty source gives 11.
size_t PackedSize(size_t sourceSize) {
    const size_t records = (sourceSize + kFwRecordData - 1) / kFwRecordData;
    return kHeaderSize + sourceSize + kRecordOverhead * records + sizeof kTerminator;
}

void StoreHeader(uint8_t* image) {
    for (size_t i = 0; i < 4; ++i) {
        // The magic is written low byte first.
        image[i] = static_cast<uint8_t>(kFwImageMagic >> (8 * i));
        image[4 + i] = 0;
    }
}

// The records are 1024, 1024 and 452 bytes for a 2500-byte source; an empty source writes only the
// terminator. The caller must have allocated PackedSize(sourceSize) bytes.
void StoreRecords(const uint8_t* source, size_t sourceSize, uint8_t* image) {
    uint8_t* out = image + kHeaderSize;
    for (size_t remaining = sourceSize; remaining > 0;) {
        const size_t n = remaining < kFwRecordData ? remaining : kFwRecordData;
        // The big-endian length counts the data plus the checksum, so 1024 data bytes give 1025,
        // stored as 0x04 0x01. The length bytes are not part of the checksum.
        out[0] = static_cast<uint8_t>((n + 1) >> 8);
        out[1] = static_cast<uint8_t>(n + 1);
        uint8_t* data = out + 2;
        std::memcpy(data, source, n);
        uint8_t sum = 0;
        for (size_t i = 0; i < n; ++i) {
            sum = static_cast<uint8_t>(sum + data[i]);
        }
        // Data 0x10 0x20 sums to 0x30, so the checksum is 0xD0 and the total is 0 mod 256.
        data[n] = static_cast<uint8_t>(-sum);
        out += n + kRecordOverhead;
        source += n;
        remaining -= n;
    }
    for (uint8_t byte : kTerminator) {
        *out++ = byte;
    }
}

}  // namespace

// *image is assigned only after the allocation succeeds, so on failure it is unchanged.
bool PackImage(const uint8_t* source, size_t size, Bytes* image) {
    const size_t imageSize = PackedSize(size);
    std::unique_ptr<uint8_t[]> packed(new (std::nothrow) uint8_t[imageSize]);
    if (!packed) {
        return false;
    }
    StoreHeader(packed.get());
    StoreRecords(source, size, packed.get());
    image->data = std::move(packed);
    image->size = imageSize;
    return true;
}

int PackFwImage(const char* src, const char* dst) {
    Bytes source;
    // The source is read whole, before the destination is touched, so src and dst may name the
    // same file.
    switch (ReadWholeFile(src, &source)) {
        case ReadResult::kOk:
            break;
        case ReadResult::kTooLarge:
            return kFileTooLarge;
        case ReadResult::kNoMemory:
            return -3;
        case ReadResult::kOpenFailed:
        case ReadResult::kReadFailed:
            return -1;
    }
    Bytes image;
    if (!PackImage(source.data.get(), source.size, &image)) {
        SetFileError(src, "not enough memory to pack it");
        return -3;
    }
    // The source buffer is freed before writing, so only the image stays in memory.
    source = Bytes();
    return ReplaceFile(dst, image.data.get(), image.size) == WriteResult::kOk ? 0 : -2;
}

int ReadFwVersion(const char* path) {
    const FilePtr file = OpenForReading(path);
    uint8_t word[2];
    // fseek past the end of the file succeeds, so a short file is caught by ReadExactly. An open
    // failure keeps the error OpenForReading set.
    if (!file || std::fseek(file.get(), kFwVersionOffset, SEEK_SET) != 0 ||
        !ReadExactly(file.get(), word, sizeof word)) {
        if (file) {
            SetFileError(path, "too short to carry a version word");
        }
        return -1;
    }
    // The first byte is the high one: 0x01 0x2C gives 300.
    return (word[0] << 8) | word[1];
}

std::optional<uint16_t> VersionWordOf(const uint8_t* bytes, size_t size) {
    // Both bytes at kFwVersionOffset and kFwVersionOffset + 1 must exist, so 81926 bytes is the
    // smallest size accepted.
    if (size <= static_cast<size_t>(kFwVersionOffset) + 1) {
        return std::nullopt;
    }
    return static_cast<uint16_t>(bytes[kFwVersionOffset] << 8 | bytes[kFwVersionOffset + 1]);
}
