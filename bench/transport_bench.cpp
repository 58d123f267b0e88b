// SPDX-License-Identifier: Apache-2.0
// Requests per second through the extension-unit transport into the simulated camera with no
// device latency: what the host side costs per request, to set against a real device's
// turnaround.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

#include "backends/sim/sim_camera.h"
#include "commands/command_set.h"
#include "device/xu_transport.h"

namespace {

// 4096 packets make a segment of 128 KiB at P = 32 and of 2 MiB at P = 512.
constexpr uint32_t kPacketsPerSegment = 4096;
// Read-back segments use kKind | 0x80; writes use kKind unchanged.
constexpr uint8_t kKind = 2;
constexpr uint32_t kAddress = 0x8000;
constexpr auto kMinimumRun = std::chrono::milliseconds(300);

// Ends the whole process at the first failed step, so no rate is printed for a path that does not
// work.
void Check(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "transport_bench: %s failed\n", what);
        std::exit(1);
    }
}

struct Bench {
    // Members are initialised in declaration order: camera first, then packetSize, node and at. So
    // at already holds the node when DevOpen runs in the body.
    explicit Bench(uint32_t packet, bool log) : camera(Config(packet)), packetSize(packet) {
        camera.Model().SetTrafficLogEnabled(log);
        uint16_t version = 0;
        uint16_t length = 0;
        Check(DevOpen(&camera, at, &version, &length) == kSOk, "open");
        data.resize(size_t{packet} * kPacketsPerSegment);
        for (size_t i = 0; i < data.size(); ++i) {
            // A byte pattern that varies with the offset, so the packets are not all alike.
            data[i] = static_cast<uint8_t>(i * 31);
        }
    }

    static SimCameraConfig Config(uint32_t packet) {
        SimCameraConfig config;
        config.xu.packetLength = packet;
        return config;
    }

    uint32_t SegmentBytes() const { return static_cast<uint32_t>(data.size()); }

    // One whole segment transfer; `packets` moves the data and returns its request count.
    uint64_t Segment(uint8_t kind, const std::function<uint64_t()>& packets) {
        Check(DevBeginTransfer(&camera, at) == kSOk, "begin");
        Check(DevSendHeader(&camera, at, kind, kAddress, SegmentBytes()) == kSOk, "header");
        const uint64_t requests = packets();
        Check(DevEndTransfer(&camera, at) == kSOk, "end");
        // The three extra requests are begin, header and end, one each.
        return requests + 3;
    }

    uint64_t WritePackets() {
        for (uint32_t offset = 0; offset < SegmentBytes(); offset += packetSize) {
            // Each call sends exactly one packet on selector 6, with the offset stepping by
            // packetSize. SegmentBytes is always a whole number of packets.
            Check(XuNodeSet(&camera, node, 6, data.data() + offset, packetSize) == kSOk,
                  "packet write");
        }
        return kPacketsPerSegment;
    }

    uint64_t ReadPackets() {
        for (uint32_t offset = 0; offset < SegmentBytes(); offset += packetSize) {
            Check(XuNodeGet(&camera, node, 6, data.data() + offset, packetSize) == kSOk,
                  "packet read");
        }
        return kPacketsPerSegment;
    }

    uint64_t ChunkedWrite() {
        Check(XuNodeSetChunked(&camera, node, 6, data.data(), SegmentBytes()) == kSOk,
              "chunked write");
        // The chunked call is counted as one request more than the packets it moves.
        return kPacketsPerSegment + 1;
    }

    uint64_t ChunkedRead() {
        Check(XuNodeGetChunked(&camera, node, 6, data.data(), SegmentBytes()) == kSOk,
              "chunked read");
        return kPacketsPerSegment + 1;
    }

    uint64_t VersionExchange() {
        const uint8_t request[2] = {0xFE, 0x07};
        uint8_t answer[2] = {};
        // A chunked set, then a chunked get, on selector 9. Each is counted as two requests, which
        // gives the 4 returned.
        Check(XuNodeSetChunked(&camera, node, 9, request, 2) == kSOk, "version request");
        Check(XuNodeGetChunked(&camera, node, 9, answer, 2) == kSOk, "version answer");
        return 4;
    }

    SimCamera camera;
    uint32_t packetSize;
    // node and at both come from the default config, which matches Config, as that changes only
    // the packet length.
    uint32_t node = SimCameraConfig{}.xuNode;
    NodeAddress at = NodeAddress::Id(SimCameraConfig{}.xuNode);
    std::vector<uint8_t> data;
};

// Repeats one round until the run is long enough to time, then prints its rates. The log is
// emptied after every round so that its cost is that of logging, not of an ever longer vector.
void Report(const char* name, Bench& bench, bool log, uint64_t bytesPerRound,
            const std::function<uint64_t()>& round) {
    using Clock = std::chrono::steady_clock;
    uint64_t requests = 0;
    uint64_t rounds = 0;
    const auto start = Clock::now();
    auto elapsed = Clock::duration::zero();
    // Rounds repeat until 300 ms have passed. The last round may run past that, and every counted
    // request is divided by the actual elapsed time.
    while (elapsed < kMinimumRun) {
        requests += round();
        bench.camera.Model().ClearTraffic();
        ++rounds;
        elapsed = Clock::now() - start;
    }
    const double seconds = std::chrono::duration<double>(elapsed).count();
    const double perSecond = static_cast<double>(requests) / seconds;
    // MiB/s is bytesPerRound × rounds. A packet write at P = 512 moves 2 MiB per round.
    std::printf("%-22s P=%-4u log=%-3s %10.0f requests/s %8.1f ns/request %8.1f MiB/s\n", name,
                bench.packetSize, log ? "on" : "off", perSecond, 1e9 / perSecond,
                static_cast<double>(bytesPerRound * rounds) / seconds / (1024.0 * 1024.0));
}

void RunAll(uint32_t packet, bool log) {
    Bench bench(packet, log);
    const uint64_t segment = bench.SegmentBytes();
    Report("packet write", bench, log, segment,
           [&] { return bench.Segment(kKind, [&] { return bench.WritePackets(); }); });
    Report("packet read-back", bench, log, segment,
           [&] { return bench.Segment(kKind | 0x80, [&] { return bench.ReadPackets(); }); });
    Report("chunked write", bench, log, segment,
           [&] { return bench.Segment(kKind, [&] { return bench.ChunkedWrite(); }); });
    Report("chunked read-back", bench, log, segment,
           [&] { return bench.Segment(kKind | 0x80, [&] { return bench.ChunkedRead(); }); });
    // 4 bytes per round: the two 2-byte transfers.
    Report("version exchange", bench, log, 4, [&] { return bench.VersionExchange(); });
    // Checked after every rate is printed, so a protocol error recorded in any round fails the
    // bench with exit code 1.
    Check(bench.camera.Model().ProtocolErrors().empty(), "protocol");
}

}  // namespace

int main() {
    std::printf("Transport into the simulated camera, zero device latency, %u packets a segment\n",
                kPacketsPerSegment);
    // Four configurations: both packet sizes, first with the traffic log off and then with it on.
    for (bool log : {false, true}) {
        for (uint32_t packet : {32u, 512u}) {
            RunAll(packet, log);
        }
    }
    return 0;
}
