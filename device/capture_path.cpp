// SPDX-License-Identifier: Apache-2.0
#include "device/capture_path.h"

#include <algorithm>
#include <cstdio>

#include "device/guid.h"

std::string CaptureInterfacePath(uint16_t vendorId, uint16_t productId, uint8_t interfaceNumber,
                                 const std::string& instance) {
    // The longest prefix is 28 characters plus the terminator. The field widths are exact for
    // uint16_t and uint8_t values, so 40 bytes always fit.
    char prefix[40];
    std::snprintf(prefix, sizeof prefix, "usb#vid_%04x&pid_%04x&mi_%02x#", vendorId, productId,
                  interfaceNumber);
    std::string category = GuidText(kCaptureCategory);
    // GuidText prints upper case, and only A-F are letters in it. The instance text is appended
    // exactly as given.
    std::transform(category.begin(), category.end(), category.begin(), [](char c) {
        return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c;
    });
    return prefix + instance + "#{" + category + "}";
}
