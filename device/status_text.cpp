// SPDX-License-Identifier: Apache-2.0
#include "device/status_text.h"

#include <cstdint>
#include <cstdio>

namespace {

// Pairs one status code, held as its unsigned 32-bit pattern, with the words printed for it.
struct StatusWords {
    uint32_t status;
    const char* words;
};

// The failures a device request meets, in the codes every backend reports them with.
constexpr StatusWords kWords[] = {
    {0x8007001Fu, "device stalled the request"},
    {0x8007048Fu, "device not connected"},
    {0x80070005u, "access denied"},
    {0x8007045Du, "I/O error on the device"},
    {0x80070490u, "no such control"},
    {0x80070492u, "the node does not carry the extension unit"},
    {0x8007007Au, "length differs from the control's size"},
    {0x8007000Du, "the control refused the value"},
    {0x80070079u, "the request timed out"},
    {0x800700AAu, "device busy"},
    {0x80070001u, "the control does not take the request"},
    {0x800703E3u, "the request was interrupted"},
    {0x8007000Eu, "out of memory"},
    {0x800704C7u, "the job was stopped"},
};

}  // namespace

// Searches kWords in order for an exact match on the code, and the first matching entry wins. A
// code listed twice would therefore never show its later words.
std::string DescribeStatus(Status status) {
    const auto code = static_cast<uint32_t>(status);
    for (const StatusWords& entry : kWords) {
        if (entry.status == code) {
            return entry.words;
        }
    }
    // Any unlisted code falls back to hex. "status 0x" plus eight digits is 17 characters, well
    // inside 32 bytes, and %08x pads a small code with zeros, so 5 gives "status 0x00000005".
    char text[32];
    std::snprintf(text, sizeof text, "status 0x%08x", code);
    return text;
}
