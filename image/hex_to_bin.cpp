// SPDX-License-Identifier: Apache-2.0
#include "image/hex_to_bin.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "image/file_error.h"

namespace {

// The whole 16-bit address space, 64 KiB.
constexpr size_t kImageSize = 0x10000;
constexpr uint8_t kTypeData = 0x00;
constexpr uint8_t kTypeEndOfFile = 0x01;
constexpr uint8_t kTypeExtendedSegment = 0x02;
constexpr uint8_t kTypeExtendedLinear = 0x04;
// Byte count, address high and low, type and checksum.
constexpr size_t kRecordOverhead = 5;
// A value no digit can have, so it marks non-digits in kDigit.
constexpr uint8_t kNoDigit = 0xFF;

// Digit values; every other character is kNoDigit.
constexpr std::array<uint8_t, 256> MakeDigitTable() {
    // The table is built at compile time: every entry starts as kNoDigit, then '0'–'9', 'a'–'f'
    // and 'A'–'F' get 0–15.
    std::array<uint8_t, 256> table{};
    for (uint8_t& value : table) {
        value = kNoDigit;
    }
    for (uint8_t d = 0; d < 10; ++d) {
        table[static_cast<size_t>('0' + d)] = d;
    }
    for (uint8_t d = 0; d < 6; ++d) {
        table[static_cast<size_t>('a' + d)] = static_cast<uint8_t>(10 + d);
        table[static_cast<size_t>('A' + d)] = static_cast<uint8_t>(10 + d);
    }
    return table;
}
constexpr std::array<uint8_t, 256> kDigit = MakeDigitTable();

// Both CR and LF count as line ends, so LF, CRLF and bare CR endings all separate records.
bool IsLineEnd(uint8_t c) {
    return c == '\n' || c == '\r';
}

std::string Quoted(uint8_t c) {
    // Printable ASCII is shown quoted; any other byte is shown as hex, so the message stays
    // readable.
    if (c >= 0x20 && c < 0x7F) {
        return std::string("'") + static_cast<char>(c) + "'";
    }
    static const char kHex[] = "0123456789abcdef";
    return std::string("byte 0x") + kHex[c >> 4] + kHex[c & 0xF];
}

uint8_t DigitPair(const uint8_t* digits) {
    // The digits are not checked here; DecodeRecord validates every digit before calling this.
    return static_cast<uint8_t>(kDigit[digits[0]] << 4 | kDigit[digits[1]]);
}

// The record's digits after ':' decoded into bytes; false with the problem of the line.
bool DecodeRecord(const uint8_t* digits, size_t length, std::array<uint8_t, 260>* bytes,
                  std::string* problem) {
    // Every character is checked before the length, so the first non-digit is the one named.
    for (size_t i = 0; i < length; ++i) {
        if (kDigit[digits[i]] == kNoDigit) {
            *problem = Quoted(digits[i]) + " is not a hexadecimal digit";
            return false;
        }
    }
    if (length % 2 != 0) {
        *problem = "odd number of digits";
        return false;
    }
    const size_t count = length / 2;
    if (count < kRecordOverhead) {
        *problem = "too short for a record";
        return false;
    }
    // The first byte is the declared data count. For example, 16 digits make 8 bytes, which fits
    // only a declared count of 3.
    const size_t declared = DigitPair(digits);
    // declared is at most 255, so count never exceeds 260, the size of *bytes.
    if (count != declared + kRecordOverhead) {
        *problem = "byte count " + std::to_string(declared) + " disagrees with the line's " +
                   std::to_string(count - kRecordOverhead) + " data bytes";
        return false;
    }
    uint8_t sum = 0;
    // The checksum byte is included in the sum, so a valid record sums to 0 mod 256.
    for (size_t i = 0; i < count; ++i) {
        (*bytes)[i] = DigitPair(digits + 2 * i);
        sum = static_cast<uint8_t>(sum + (*bytes)[i]);
    }
    if (sum != 0) {
        *problem = "wrong checksum";
        return false;
    }
    return true;
}

}  // namespace

bool ConvertHex(const uint8_t* text, size_t size, Bytes* image, HexProblem* problem) {
    std::unique_ptr<uint8_t[]> flat(new (std::nothrow) uint8_t[kImageSize]);
    if (!flat) {
        *problem = {0, "not enough memory to convert it"};
        return false;
    }
    // Addresses that get no data stay 0xFF.
    std::memset(flat.get(), 0xFF, kImageSize);
    size_t highest = 0;
    bool data = false;
    bool ended = false;
    size_t line = 1;
    // Each refusal records the line the scan is on.
    const auto refuse = [problem, &line](std::string what) {
        *problem = {line, std::move(what)};
        return false;
    };
    for (size_t p = 0; p < size;) {
        if (IsLineEnd(text[p])) {
            // Only LF advances the count, so CRLF counts once.
            line += text[p] == '\n' ? 1 : 0;
            ++p;
            continue;
        }
        // Once the end-of-file record is seen, anything but line ends is refused, including a
        // second end-of-file record.
        if (ended) {
            return refuse("text after the end-of-file record");
        }
        if (text[p] != ':') {
            return refuse("text outside a record");
        }
        // The record runs from ':' to the next line end or the end of the text.
        size_t end = p + 1;
        while (end < size && !IsLineEnd(text[end])) {
            ++end;
        }
        std::array<uint8_t, 260> record{};
        std::string what;
        if (!DecodeRecord(text + p + 1, end - p - 1, &record, &what)) {
            return refuse(what);
        }
        const size_t count = record[0];
        const size_t address = static_cast<size_t>(record[1]) << 8 | record[2];
        switch (record[3]) {
            case kTypeData:
                // A record at 0xFFF0 with 16 bytes ends exactly at 0x10000 and fits; 17 bytes are
                // refused. A record with count 0 is accepted at any address.
                if (count > 0 && address + count > kImageSize) {
                    return refuse("data above address 0xFFFF");
                }
                if (count > 0) {
                    std::memcpy(flat.get() + address, record.data() + 4, count);
                    // highest is the last address written.
                    highest = std::max(highest, address + count - 1);
                    data = true;
                }
                break;
            case kTypeEndOfFile:
                ended = true;
                break;
            case kTypeExtendedSegment:
            case kTypeExtendedLinear:
                // to_string gives "2" or "4", so the message reads "type 02" or "type 04".
                return refuse("an extended address record (type 0" + std::to_string(record[3]) +
                              "): only 16-bit addresses are taken");
            default:
                break;  // start addresses and other types carry nothing for the image
        }
        p = end;
    }
    if (!ended) {
        line += size > 0 && text[size - 1] != '\n' ? 1 : 0;
        return refuse("no end-of-file record");
    }
    if (!data) {
        *problem = {0, "no data record"};
        return false;
    }
    image->data = std::move(flat);
    // Data only at 0x0100..0x010F gives highest 0x10F and a size of 0x110, with bytes 0..0xFF left
    // at 0xFF.
    image->size = highest + 1;
    return true;
}

uint8_t HexPairToByte(char high, char low) {
    // The lenient decoding of the routine's contract: no rejection of non-digits.
    const auto value = [](char c) {
        const uint8_t digit = kDigit[static_cast<uint8_t>(c)];
        // A non-digit keeps its character code: ('G', '1') gives 0x47 << 4 | 1, truncated to 0x71.
        return digit == kNoDigit ? static_cast<uint8_t>(c) : digit;
    };
    return static_cast<uint8_t>((value(high) << 4) | value(low));
}

int HexToBin(const char* hexPath, const char* binPath) {
    Bytes text;
    // Open, memory and read failures all return -1, as the header's contract lists.
    switch (ReadWholeFile(hexPath, &text)) {
        case ReadResult::kOk:
            break;
        case ReadResult::kTooLarge:
            return kFileTooLarge;
        case ReadResult::kOpenFailed:
        case ReadResult::kNoMemory:
        case ReadResult::kReadFailed:
            return -1;
    }
    Bytes image;
    HexProblem problem;
    if (!ConvertHex(text.data.get(), text.size, &image, &problem)) {
        // The problem's line goes into the error; 0 names no line.
        SetFileError(hexPath, problem.what, problem.line);
        return -1;
    }
    // The text is freed before the image is written.
    text = Bytes();
    return ReplaceFile(binPath, image.data.get(), image.size) == WriteResult::kOk ? 0 : -1;
}
