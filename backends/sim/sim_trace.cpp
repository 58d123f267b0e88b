// SPDX-License-Identifier: Apache-2.0
#include "backends/sim/sim_trace.h"

#include <cstdio>

namespace {

// Only the size query reaches the shared return below the switch, so every SimDirection gets its
// own word: "set", "get" or "len".
const char* DirectionName(SimDirection direction) {
    switch (direction) {
        case SimDirection::kSet:
            return "set";
        case SimDirection::kGet:
            return "get";
        case SimDirection::kSizeQuery:
            break;
    }
    return "len";
}

}  // namespace

std::string SimTrafficLine(const SimTraffic& traffic) {
    // Eleven bytes hold "0x", eight hex digits and the terminator; for example a status of
    // 0x8007048F prints as "0x8007048f".
    char status[11];
    std::snprintf(status, sizeof status, "0x%08x", static_cast<unsigned>(traffic.status));
    std::string line = std::string(DirectionName(traffic.direction)) +
                       " node=" + std::to_string(traffic.node) +
                       " sel=" + std::to_string(traffic.selector) +
                       " len=" + std::to_string(traffic.length) + " status=" + status;
    // A size query carries no bytes, so its line ends with the reported size instead of a data
    // field.
    if (traffic.direction == SimDirection::kSizeQuery) {
        return line + " size=" + std::to_string(traffic.reportedSize);
    }
    line += " data=";
    // Each byte becomes two lowercase hex digits with no separator, so the bytes {0x76, 0x0A} read
    // "data=760a" and an empty payload leaves "data=" with nothing after it.
    for (const uint8_t byte : traffic.bytes) {
        char digits[3];
        std::snprintf(digits, sizeof digits, "%02x", byte);
        line += digits;
    }
    return line;
}
