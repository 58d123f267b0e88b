// SPDX-License-Identifier: Apache-2.0
#include "device/guid.h"

#include <cstdio>
#include <cstring>

bool operator==(const Guid& a, const Guid& b) {
    // The fields are compared one by one; data4 is compared byte for byte as stored.
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

std::string GuidText(const Guid& guid) {
    // 8+4+4+4+12 hex digits and four hyphens make 36 characters, plus the terminator.
    char text[37];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid.data1,
                  guid.data2, guid.data3, guid.data4[0], guid.data4[1], guid.data4[2],
                  guid.data4[3], guid.data4[4], guid.data4[5], guid.data4[6], guid.data4[7]);
    return text;
}
