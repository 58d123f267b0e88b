// SPDX-License-Identifier: Apache-2.0
#include "backends/sim/sim_memory.h"

#include <algorithm>
#include <cstring>

// Splits a range at page boundaries, e.g. address 4090, length 10 visits page 0 at offset 4090 for
// 6 bytes, then page 1 at offset 0 for 4; the unsigned sum wraps at 2^32.
template <typename Visit>
void SimMemory::ForEachPage(uint32_t address, uint32_t length, Visit visit) {
    uint32_t done = 0;
    while (done < length) {
        const uint32_t at = address + done;
        const uint32_t inPage = at % kPageSize;
        const uint32_t count = std::min(length - done, kPageSize - inPage);
        visit(at / kPageSize, inPage, done, count);
        done += count;
    }
}

void SimMemory::Write(uint32_t address, const uint8_t* data, uint32_t length) {
    ForEachPage(address, length, [&](uint32_t page, uint32_t inPage, uint32_t from, uint32_t n) {
        // A new page is filled with 0xFF first, so its unwritten bytes still read as erased.
        auto [slot, created] = pages_.try_emplace(page);
        if (created) {
            slot->second.fill(0xFF);
        }
        std::memcpy(slot->second.data() + inPage, data + from, n);
    });
}

void SimMemory::Read(uint32_t address, uint8_t* data, uint32_t length) const {
    ForEachPage(address, length, [&](uint32_t page, uint32_t inPage, uint32_t to, uint32_t n) {
        const auto slot = pages_.find(page);
        if (slot == pages_.end()) {
            // Missing pages read as 0xFF and are not created, which keeps Read const.
            std::memset(data + to, 0xFF, n);
        } else {
            std::memcpy(data + to, slot->second.data() + inPage, n);
        }
    });
}
