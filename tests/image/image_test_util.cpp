// SPDX-License-Identifier: Apache-2.0
#include "tests/image/image_test_util.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN  // leaves out rpcndr.h and its global byte type
#include <windows.h>
#endif

#include "image/copy_fw_file.h"
#include "image/fw_image.h"
#include "image/hex_to_bin.h"
#include "tests/image/fw_image_reader.h"

namespace fs = std::filesystem;

#ifdef _WIN32
// Converts the wide path to the ANSI code page in two calls: the first sizes the buffer and the
// second fills it. With WC_NO_BEST_FIT_CHARS, a character the code page lacks sets lossy instead
// of being swapped for a look-alike, and the conversion then throws. An empty path returns early
// because a length of 0 would otherwise read as failure.
std::string LocalPath(const fs::path& path) {
    const std::wstring wide = path.wstring();
    if (wide.empty()) {
        return std::string();
    }
    const int wideLength = static_cast<int>(wide.size());
    BOOL lossy = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength,
                                           nullptr, 0, nullptr, &lossy);
    std::string local(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.data(), wideLength, local.data(), length,
                        nullptr, &lossy);
    if (length == 0 || lossy) {
        throw std::runtime_error("code page " + std::to_string(GetACP()) + " cannot hold " +
                                 path.u8string());
    }
    return local;
}
#else
// Outside Windows, the path's native narrow form is used as is.
std::string LocalPath(const fs::path& path) {
    return path.string();
}
#endif

// Keeps the Chinese name only when LocalPath can convert it; otherwise the throw selects the Latin
// fallback. Outside Windows LocalPath never throws, so the Chinese name is always chosen there.
std::string PickName(const std::string& chinese, const std::string& latin) {
    try {
        LocalPath(fs::u8path(chinese));
        return chinese;
    } catch (const std::runtime_error&) {
        return latin;
    }
}

// Tries up to 100 random names. create_directory returns false when the name already exists, which
// starts another attempt.
ScratchDir::ScratchDir() {
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt) {
        path_ = fs::temp_directory_path() / ("dovrane-image-" + std::to_string(entropy()));
        if (fs::create_directory(path_)) {
            return;
        }
    }
    throw std::runtime_error("no scratch directory");
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
ScratchDir::~ScratchDir() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

std::string ScratchDir::File(const std::string& name) const {
    return LocalPath(path_ / fs::u8path(name));
}

// Opens in binary mode with truncation, so the bytes land unchanged and replace any older
// contents. A failed write throws, so a test cannot go on with the wrong input.
void WriteBytes(const std::string& path, const ByteVector& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path);
    }
}

void WriteText(const std::string& path, const std::string& text) {
    WriteBytes(path, ByteVector(text.begin(), text.end()));
}

ByteVector ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    // Reads in binary up to the end of the file.
    return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> ListDir(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
        names.push_back(entry.path().filename().u8string());
    }
    // directory_iterator gives no fixed order, so the names are sorted to let tests compare exact
    // lists.
    std::sort(names.begin(), names.end());
    return names;
}

// Builds one Intel HEX line: byte count, address high then low, type, data, and then the two's
// complement of their sum. A one-byte record of 0x55 at address 0 gives ":0100000055AA\n".
std::string HexRecord(uint8_t type, uint16_t address, const ByteVector& data, bool lowerCase) {
    ByteVector fields = {static_cast<uint8_t>(data.size()), static_cast<uint8_t>(address >> 8),
                         static_cast<uint8_t>(address), type};
    fields.insert(fields.end(), data.begin(), data.end());
    uint8_t sum = 0;
    for (uint8_t byte : fields) {
        sum = static_cast<uint8_t>(sum + byte);
    }
    fields.push_back(static_cast<uint8_t>(-sum));
    const char* digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
    std::string line = ":";
    for (uint8_t byte : fields) {
        line += digits[byte >> 4];
        line += digits[byte & 0xF];
    }
    return line + "\n";
}

// Mirrors what HexToBin should produce: a 64 KiB buffer of 0xFF that later records overwrite,
// trimmed after the highest address any record wrote. Records with no data do not move that bound.
SparseHex RandomSparseHex(uint32_t seed) {
    std::mt19937 random(seed);
    auto below = [&random](uint32_t bound) {
        return std::uniform_int_distribution<uint32_t>(0, bound - 1)(random);
    };
    SparseHex result;
    ByteVector image(0x10000, 0xFF);
    size_t highest = 0;
    const uint32_t records = 1 + below(60);
    uint32_t previous = 0;
    for (uint32_t r = 0; r < records; ++r) {
        ByteVector data(below(256));
        for (uint8_t& byte : data) {
            byte = static_cast<uint8_t>(below(256));
        }
        // Every third record lands near the previous one, so records overlap.
        uint32_t address = below(3) == 0 ? previous + below(64) : below(0x10000);
        // Pulls the address down so that the record still ends at or below 0xFFFF.
        address = std::min<uint32_t>(address, 0x10000 - static_cast<uint32_t>(data.size()));
        previous = address;
        std::string line = HexRecord(0x00, static_cast<uint16_t>(address), data, below(2) == 0);
        if (below(2) == 0) {
            // Half of the lines get a CR placed before their LF, mixing line ends within one file.
            line.insert(line.size() - 1, "\r");
        }
        result.text += line;
        std::copy(data.begin(), data.end(), image.begin() + address);
        if (!data.empty()) {
            highest = std::max<size_t>(highest, address + data.size() - 1);
        }
    }
    result.text += HexRecord(0x01, 0, {});
    result.image.assign(image.begin(), image.begin() + static_cast<ptrdiff_t>(highest) + 1);
    return result;
}

// Problems in the image are reported as non-fatal failures, and whatever data was read before the
// problem is still returned.
ByteVector UnpackFwImage(const ByteVector& image) {
    std::string problem;
    ByteVector data = ReadFwImageData(image, &problem);
    if (!problem.empty()) {
        ADD_FAILURE() << problem;
    }
    return data;
}

// Each row pairs a writer with the source kind it takes and whether its output is packed;
// WriteWriterSource and DataOfOutput read those two flags.
std::vector<WriterCase> WriterCases() {
    return {{"HexToBin", HexToBin, true, false, -1},
            {"CopyFwFile", CopyFwFile, false, false, -1},
            {"PackFwImage", PackFwImage, false, true, -2}};
}

void PrintTo(const WriterCase& row, std::ostream* out) {
    *out << row.name;
}

std::string WriterCaseName(const testing::TestParamInfo<WriterCase>& row) {
    return row.param.name;
}

// Each byte is i×7 truncated to 8 bits, so the 4096 bytes do not simply repeat every 256.
ByteVector WriterData() {
    ByteVector data(4096);
    for (size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i * 7);
    }
    return data;
}

// A hex source holds 256 records of 16 bytes at addresses 0 to 0xFF0, followed by the end-of-file
// record.
void WriteWriterSource(const WriterCase& writer, const std::string& path) {
    const ByteVector data = WriterData();
    if (!writer.hexSource) {
        WriteBytes(path, data);
        return;
    }
    std::string text;
    for (size_t at = 0; at < data.size(); at += 16) {
        text += HexRecord(0x00, static_cast<uint16_t>(at),
                          ByteVector(data.begin() + static_cast<ptrdiff_t>(at),
                                     data.begin() + static_cast<ptrdiff_t>(at + 16)));
    }
    WriteText(path, text + HexRecord(0x01, 0, {}));
}

// A packing writer's output is unpacked first, so every writer can be compared against WriterData
// directly.
ByteVector DataOfOutput(const WriterCase& writer, const ByteVector& output) {
    return writer.packs ? UnpackFwImage(output) : output;
}
