// SPDX-License-Identifier: Apache-2.0
#include "tests/image/fw_image_reader.h"

#include <algorithm>
#include <cstddef>

#include "image/fw_image.h"

// After the fixed header, every record is a two-byte big-endian length followed by that many bytes
// whose sum is 0 modulo 256. The last of those bytes is the checksum and the rest is data.
// Example: 00 04 01 02 03 FA sums to 0x100, which is 0, and yields the data 01 02 03.
std::vector<uint8_t> ReadFwImageData(const std::vector<uint8_t>& image, std::string* problem) {
    const std::vector<uint8_t> header = {0x08, 0x10, 0xF7, 0xEF, 0x00, 0x00, 0x00, 0x00};
    std::vector<uint8_t> data;
    problem->clear();
    // The image must hold at least the header plus 3 bytes, the size of the terminator 00 01 00.
    if (image.size() < header.size() + 3 ||
        !std::equal(header.begin(), header.end(), image.begin())) {
        *problem = "no image header";
        return data;
    }
    size_t at = header.size();
    bool shortRecordSeen = false;
    while (at + 2 <= image.size()) {
        const auto length = static_cast<size_t>(image[at] << 8 | image[at + 1]);
        const std::string where = "record at " + std::to_string(at);
        // A zero length, or a record that would run past the end of the image, stops the walk.
        if (length == 0 || at + 2 + length > image.size()) {
            *problem = where + " has length " + std::to_string(length);
            return data;
        }
        uint8_t sum = 0;
        for (size_t i = 0; i < length; ++i) {
            sum = static_cast<uint8_t>(sum + image[at + 2 + i]);
        }
        if (sum != 0) {
            *problem = where + " does not sum to 0";
            return data;
        }
        const size_t n = length - 1;
        // A length of 1 is the checksum alone, which makes it the terminator; it must end exactly
        // at the last byte of the image.
        if (n == 0) {
            if (at + 3 != image.size()) {
                *problem = "terminator before the end";
            }
            return data;
        }
        // Only the last data record may be short. Once a short one has been seen, any further data
        // record is a problem.
        if (n > kFwRecordData || shortRecordSeen) {
            *problem = where + " carries " + std::to_string(n) + " bytes";
            return data;
        }
        // The record-boundary test expects a full record's length field to be 0x0401, that is 1024
        // data bytes plus the checksum.
        shortRecordSeen = n < kFwRecordData;
        data.insert(data.end(), image.begin() + static_cast<ptrdiff_t>(at + 2),
                    image.begin() + static_cast<ptrdiff_t>(at + 2 + n));
        at += 2 + length;
    }
    *problem = "no terminator";
    return data;
}
