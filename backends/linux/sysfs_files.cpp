// SPDX-License-Identifier: Apache-2.0
#include "backends/linux/sysfs_files.h"

#include <cstdlib>
#include <fstream>

// Only the first line is kept, and std::getline drops its '\n'. A file that opens but holds no
// characters fails getline, so it answers nothing rather than an empty string.
std::optional<std::string> ReadAttribute(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    if (!file || !std::getline(file, line)) {
        return std::nullopt;
    }
    // Only trailing '\r' and spaces are stripped; tabs and leading whitespace stay. For example,
    // "1 \r" becomes "1".
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
        line.pop_back();
    }
    return line;
}

std::optional<std::vector<uint8_t>> ReadBinaryAttribute(const std::string& path, size_t limit) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return std::nullopt;
    }
    // Sysfs reports a size that says nothing of the content: read until the end.
    std::vector<uint8_t> bytes;
    char chunk[4096];
    // The last chunk is usually partial, so read() fails but gcount() still reports its bytes. The
    // loop ends only when a read yields zero bytes: a 5000-byte file is taken as 4096 bytes, then
    // 904, then 0.
    while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
        const auto count = static_cast<size_t>(file.gcount());
        // The limit is checked before appending, so an oversized file answers nothing instead of a
        // truncated prefix. Exactly `limit` bytes still passes.
        if (bytes.size() + count > limit) {
            return std::nullopt;
        }
        bytes.insert(bytes.end(), chunk, chunk + count);
    }
    // Reaching the end sets eof and fail, which are expected. Only badbit marks a real read error.
    if (file.bad()) {
        return std::nullopt;
    }
    return bytes;
}

std::optional<uint32_t> ParseNumber(const std::string& text, int base, uint32_t max) {
    // The character check runs before strtoull. This rejects what strtoull would otherwise accept:
    // leading whitespace, a sign, and a "0x" prefix. Base 10 refuses hex letters. At most 16
    // digits always fit in 64 bits, so strtoull cannot overflow.
    if (text.empty() || text.size() > 16) {
        return std::nullopt;
    }
    for (const char c : text) {
        const bool digit = c >= '0' && c <= '9';
        const bool hexLetter = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit && !(base == 16 && hexLetter)) {
            return std::nullopt;
        }
    }
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, base);
    // For example, ("ff", 16, 255) gives 255, while ("100", 16, 255) gives nothing.
    if (value > max) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}
