// SPDX-License-Identifier: Apache-2.0
#include "backends/windows/device_broadcast.h"

#include <cstdint>
#include <cstring>

#include "backends/windows/utf16.h"

namespace {

// memcpy reads a field at any offset without assuming alignment, since the record is just bytes.
template <typename Field>
Field FieldAt(const unsigned char* record, size_t offset) {
    Field value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

}  // namespace

void ReadDeviceBroadcast(const void* record, DeviceChange* change) {
    const auto* bytes = static_cast<const unsigned char*>(record);
    // Cleared first so that each early return leaves a well-defined "no type, no name" result.
    change->deviceType = 0;
    change->name.clear();
    const auto size = FieldAt<uint32_t>(bytes, 0);
    // A record shorter than its 12-byte header is read no further, so the device type stays 0.
    if (size < kBroadcastHeaderSize) {
        return;
    }
    change->deviceType = FieldAt<uint32_t>(bytes, kBroadcastTypeOffset);
    // Only device-interface records have a name field, and a size that ends at or before it means
    // the name is empty.
    if (change->deviceType != kDbtDevtypDeviceInterface || size <= kBroadcastNameOffset) {
        return;
    }
    // Units are counted from dbch_size, not the terminator, so nothing past the record is read. A
    // 32-byte record gives (32 - 28) / 2 = 2 units; an odd trailing byte is dropped.
    const size_t units = (size - kBroadcastNameOffset) / sizeof(char16_t);
    std::u16string name;
    for (size_t i = 0; i < units; ++i) {
        const auto unit = FieldAt<char16_t>(bytes, kBroadcastNameOffset + i * sizeof(char16_t));
        // The name stops at the first zero unit, so padding after the terminator is ignored.
        if (unit == 0) {
            break;
        }
        name.push_back(unit);
    }
    change->name = Utf8FromUtf16(name);
}
