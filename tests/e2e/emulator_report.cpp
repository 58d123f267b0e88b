// SPDX-License-Identifier: Apache-2.0
#include "tests/e2e/emulator_report.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <utility>

#include "backends/sim/sim_trace.h"
#include "backends/sim/sim_xu_protocol.h"

namespace {

// Key of one written region: the segment kind from the header's first byte and the address read
// from bytes 1 to 4. Ordering by kind, then address, makes the map hold one entry per pair. The
// memory files are written in that order.
struct Range {
    uint8_t kind;
    uint32_t address;
    bool operator<(const Range& other) const {
        return std::pair(kind, address) < std::pair(other.kind, other.address);
    }
};

// Reads four bytes starting at `at`, most significant first, so bytes 00 00 10 00 give 0x1000. The
// caller must keep at + 3 inside the vector; WrittenRanges does this by requiring the header to be
// exactly kSimHeaderSize long before it reads offsets 1 and 5.
uint32_t BigEndian32(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at]) << 24 | static_cast<uint32_t>(bytes[at + 1]) << 16 |
           static_cast<uint32_t>(bytes[at + 2]) << 8 | bytes[at + 3];
}

// Every write transfer the device accepted a header for, with its longest announced count.
std::map<Range, uint32_t> WrittenRanges(const std::vector<SimTraffic>& traffic) {
    std::map<Range, uint32_t> ranges;
    for (const SimTraffic& t : traffic) {
        // Only accepted write headers define a region. Reads, other selectors, headers the device
        // refused, headers of the wrong size and headers whose first byte carries the kSimReadBack
        // bit are skipped.
        if (t.direction != SimDirection::kSet || t.selector != kCtlHeader || Failed(t.status) ||
            t.bytes.size() != kSimHeaderSize || (t.bytes[0] & kSimReadBack) != 0) {
            continue;
        }
        // operator[] starts a new count at 0, so the first header's count is taken as it is. A
        // later header for the same kind and address keeps the larger count: 16 then 64 gives 64.
        uint32_t& count = ranges[Range{t.bytes[0], BigEndian32(t.bytes, 1)}];
        count = std::max(count, BigEndian32(t.bytes, 5));
    }
    return ranges;
}

// `end` is one past the request to show, so the line comes from traffic[end - 1]. An `end` of 0
// gives "none" instead of reading before the start.
std::string LineOrNone(const std::vector<SimTraffic>& traffic, size_t end) {
    return end == 0 ? std::string("none") : SimTrafficLine(traffic[end - 1]);
}

// Which requests came over which attachment: a script can tell the camera before its reset
// from the one that came back.
std::string AttachmentLines(const std::vector<SimTraffic>& traffic,
                            const std::vector<size_t>& starts) {
    std::string lines = "attachments " + std::to_string(starts.size()) + '\n';
    for (size_t i = 0; i < starts.size(); ++i) {
        // Starts are clamped to the traffic size, so a start recorded past the last request gives
        // an empty attachment rather than an out-of-range index. Each attachment runs up to the
        // next start, or to the end for the last one. With starts {0, 3} and 5 requests,
        // attachment 1 has 3 requests ending at traffic[2], and attachment 2 has 2.
        const size_t begin = std::min(starts[i], traffic.size());
        const size_t end =
            i + 1 < starts.size() ? std::min(starts[i + 1], traffic.size()) : traffic.size();
        const std::string key = "attachment_" + std::to_string(i + 1);
        lines += key + "_requests " + std::to_string(end - begin) + '\n';
        // Without the end > begin check, an empty attachment would report the previous
        // attachment's last request as its own.
        lines += key + "_last " + (end > begin ? LineOrNone(traffic, end) : "none") + '\n';
    }
    return lines;
}

// Counts only the data-control writes the device accepted; a refused data packet is not counted.
size_t DataPacketsTaken(const std::vector<SimTraffic>& traffic) {
    return static_cast<size_t>(
        std::count_if(traffic.begin(), traffic.end(), [](const SimTraffic& t) {
            return t.direction == SimDirection::kSet && t.selector == kCtlData &&
                   Succeeded(t.status);
        }));
}

// Eight zero-padded hex digits plus the terminator fill the nine chars, so 0x1000 gives
// "00001000".
std::string Hex32(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", value);
    return text;
}

// The stream is checked after close, so a failure while flushing is reported as well as one while
// writing. The file is truncated first, so a rerun replaces an older report.
bool WriteFile(const std::filesystem::path& path, const std::string& text, std::string* error) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        *error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace

bool WriteEmulatorReport(const SimXuModel& model, const std::vector<size_t>& attachmentStarts,
                         const std::string& directory, std::string* error) {
    namespace fs = std::filesystem;
    // The error_code overload reports failure instead of throwing. A directory that already exists
    // is not an error.
    std::error_code made;
    fs::create_directories(directory, made);
    if (made) {
        *error = "cannot create " + directory + ": " + made.message();
        return false;
    }
    const fs::path dir(directory);
    // The summary and every file are built from these same two local vectors.
    const std::vector<SimTraffic> traffic = model.Traffic();
    const std::vector<std::string> errors = model.ProtocolErrors();

    std::string lines;
    for (const SimTraffic& t : traffic) {
        lines += SimTrafficLine(t) + '\n';
    }
    std::string complaints;
    for (const std::string& e : errors) {
        complaints += e + '\n';
    }
    const std::string summary = "requests " + std::to_string(traffic.size()) + "\nresets " +
                                std::to_string(model.ResetCount()) + "\nprotocol_errors " +
                                std::to_string(errors.size()) + "\ndata_packets " +
                                std::to_string(DataPacketsTaken(traffic)) + '\n' +
                                AttachmentLines(traffic, attachmentStarts) + "last " +
                                LineOrNone(traffic, traffic.size()) + '\n';
    if (!WriteFile(dir / "traffic", lines, error) ||
        !WriteFile(dir / "errors", complaints, error)) {
        return false;
    }
    for (const auto& [range, count] : WrittenRanges(traffic)) {
        // Each region is read with the largest count any header announced for it.
        const std::vector<uint8_t> bytes = model.Memory(range.kind, range.address, count);
        const std::string name =
            "memory-" + std::to_string(range.kind) + "-" + Hex32(range.address) + ".bin";
        if (!WriteFile(dir / name, std::string(bytes.begin(), bytes.end()), error)) {
            return false;
        }
    }
    // Last, so that a script that waits for it finds the rest complete.
    return WriteFile(dir / "summary", summary, error);
}
