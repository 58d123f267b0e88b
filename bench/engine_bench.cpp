// SPDX-License-Identifier: Apache-2.0
// The download engine against the simulated camera: a 1 MiB firmware with verify, P = 512.
// Usage: engine_bench [runs]
//   1. zero latency: the engine's CPU time per packet (sleeps are not CPU time);
//   2. 125 us per request: job time over the ideal (requests x latency + mandated waits).

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "backends/sim/sim_camera.h"
#include "commands/command_set.h"
#include "device/forwarding_device.h"
#include "engine/worker.h"

namespace {

constexpr uint32_t kPacket = 512;
constexpr int32_t kFirmwareBytes = 1 << 20;
constexpr double kMandatedWaitMs = 2.0 + 100.0;  // after the header, after the segment

// Counts the requests that reach the camera, so the ideal time is exact.
class CountingDevice final : public ForwardingDevice {
  public:
    explicit CountingDevice(SimCamera& camera) : ForwardingDevice(&camera) {}

    // Reset to zero after the open, so it holds only the job's requests.
    uint64_t requests = 0;

  protected:
    std::unique_ptr<XuControl> WrapControl(std::unique_ptr<XuControl> control) override {
        // Every control the device hands out is wrapped, so each KsProperty call through any of
        // them counts once.
        return std::make_unique<Counter>(std::move(control), &requests);
    }

  private:
    class Counter final : public ForwardingControl {
      public:
        Counter(std::unique_ptr<XuControl> control, uint64_t* requests)
            : ForwardingControl(std::move(control)), requests_(requests) {}
        Status KsProperty(const KsPropertyNode& request, void* data, uint32_t length,
                          uint32_t* returned) override {
            // Counted before forwarding, so requests that fail count too.
            ++*requests_;
            return ForwardingControl::KsProperty(request, data, length, returned);
        }

      private:
        uint64_t* requests_;
    };
};

// CPU time of the calling thread only. The timings around WorkerLoadFw rely on the job running on
// this thread before the call returns, so simulated latency adds wall time but no CPU time.
double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// One 1 MiB firmware segment for node 4, unit 1, with verify. The memset zeroes every field not
// set here, the unused segments included.
data_info FirmwareJob(XuDevice* device) {
    data_info job;
    std::memset(&job, 0, sizeof job);
    job.device = device;
    job.node = 4;
    job.unit = 1;
    job.verify = 1;
    job.count = 1;
    job.segments[0].buffer = new uint8_t[kFirmwareBytes];
    for (int32_t i = 0; i < kFirmwareBytes; ++i) {
        // A pattern that is not constant. i * 13 varies byte by byte, and i >> 9 shifts it every
        // 512 bytes, so each packet differs from its neighbours.
        job.segments[0].buffer[i] = static_cast<uint8_t>(i * 13 + (i >> 9));
    }
    job.segments[0].length = kFirmwareBytes;
    job.segments[0].kind = kSegmentFirmware;
    job.segments[0].unit = 1;
    return job;
}

struct Run {
    double wallMs;
    double cpuMs;
    uint64_t requests;
    uint32_t resultKind;
};

Run RunJob(std::chrono::nanoseconds latency) {
    SimCameraConfig config;
    config.xu.packetLength = kPacket;
    SimCamera camera(config);
    camera.Model().SetTrafficLogEnabled(false);
    CountingDevice device(camera);
    uint16_t version = 0;
    uint16_t packetLength = 0;
    // The device is opened before latency is set, so the open is not slowed. Resetting the counter
    // below drops the open's requests from the count.
    DevOpen(&device, NodeAddress::Id(4), &version, &packetLength);
    camera.Model().SetLatency(latency);
    device.requests = 0;

    Worker worker;
    uint32_t resultKind = 0;
    // Only final reports are kept; progress reports leave resultKind alone. A 0 therefore means no
    // final report came, which main prints as FAILED.
    QObject::connect(&worker, &Worker::WorkerTheardState, [&](qulonglong state) {
        const uint32_t kind = Worker::DecodeReport(state).kind;
        if (kind == Worker::kSucceeded || kind == Worker::kFailed) {
            resultKind = kind;
        }
    });
    const data_info job = FirmwareJob(&device);
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    worker.WorkerLoadFw(job);
    const double cpuMs = (ThreadCpuSeconds() - cpuStart) * 1e3;
    const double wallMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return {wallMs, cpuMs, device.requests, resultKind};
}

// The best of a few runs: another process taking the core only ever adds time.
Run BestOf(int runs, std::chrono::nanoseconds latency) {
    // The first run seeds the best result, so runs of 1 still returns a measured run.
    Run best = RunJob(latency);
    for (int i = 1; i < runs; ++i) {
        const Run run = RunJob(latency);
        if (run.wallMs < best.wallMs) {
            best = run;
        }
        // The two minima are taken apart. best keeps the requests and result of the fastest
        // wall-time run, but the lowest CPU time of all runs.
        best.cpuMs = std::min(best.cpuMs, run.cpuMs);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    // The default is 3 runs. A value that is not a number, or one below 1, becomes 1 through atoi
    // and max.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // 2 × ceil(1048576 / 512) = 2 × 2048 = 4096 packets. Each packet is written once and read back
    // once for the verify.
    const uint64_t packets = 2 * ((kFirmwareBytes + kPacket - 1) / kPacket);  // write + read back
    std::printf("best of %d runs each\n", runs);

    const Run fast = BestOf(runs, std::chrono::nanoseconds(0));
    std::printf("1 MiB, verify, P=%u, zero latency: %s, %llu requests, %.1f ms wall\n", kPacket,
                fast.resultKind == Worker::kSucceeded ? "success" : "FAILED",
                static_cast<unsigned long long>(fast.requests), fast.wallMs);
    // Multiplying cpuMs by 1e3 turns milliseconds into microseconds before dividing by the packet
    // count.
    std::printf(
        "  CPU per packet (engine + simulated device, waits excluded): %.3f us (target < 2)\n",
        fast.cpuMs * 1e3 / static_cast<double>(packets));

    const auto latency = std::chrono::microseconds(125);
    const Run usb = BestOf(runs, latency);
    // Every counted request at the full 125 us, plus the two mandated waits. For example, 4100
    // requests would give 512.5 + 102 = 614.5 ms.
    const double idealMs = static_cast<double>(usb.requests) *
                               std::chrono::duration<double, std::milli>(latency).count() +
                           kMandatedWaitMs;
    std::printf("1 MiB, verify, P=%u, 125 us per request: %s, %.1f ms wall, ideal %.1f ms\n",
                kPacket, usb.resultKind == Worker::kSucceeded ? "success" : "FAILED", usb.wallMs,
                idealMs);
    std::printf("  job time / ideal: %.4f (target <= 1.01)\n", usb.wallMs / idealMs);
    // The exit code is 1 if either measured job did not end in success.
    return fast.resultKind == Worker::kSucceeded && usb.resultKind == Worker::kSucceeded ? 0 : 1;
}
