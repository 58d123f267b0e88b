// SPDX-License-Identifier: Apache-2.0
#include "session/request_recorder.h"

#include "commands/command_set.h"

// One log is shared by the recorder and every control it wraps, so packet numbering and the first
// failure span all of them. packetLength comes from the data selector's size query, and packets
// from the last segment header.
struct RequestRecorder::Log {
    uint32_t packetLength = 0;
    uint32_t packet = 0;
    uint32_t packets = 0;
    std::optional<FailedRequest> failure;

    void Note(const KsPropertyNode& request, const void* data, uint32_t length, Status status,
              uint32_t returned, const XuControl& control) {
        const bool get = (request.flags & kKsPropertyTypeGet) != 0;
        if (get && length == 0) {  // a size query answers kMoreData when it works
            if (request.id == kSelData && status == kMoreData) {
                packetLength = returned;
            }
            return;
        }
        if (request.id == kSelHeader && !get && length >= 9 && data != nullptr) {
            const auto* header = static_cast<const uint8_t*>(data);
            // Bytes 5 to 8 of the header hold the segment's byte count, most significant first.
            // With count 1000 and packetLength 256 the segment announces (1000 + 255) / 256 = 4
            // packets, and 0 if no size query was seen.
            const uint32_t count = static_cast<uint32_t>(header[5]) << 24 |
                                   static_cast<uint32_t>(header[6]) << 16 |
                                   static_cast<uint32_t>(header[7]) << 8 | header[8];
            packet = 0;
            packets = packetLength == 0 ? 0 : (count + packetLength - 1) / packetLength;
        }
        const bool isPacket = request.id == kSelData;
        if (isPacket) {
            // This is counted before the failure check, so the failing packet is numbered from 1
            // within the segment that the last header reset.
            ++packet;
        }
        if (Failed(status) && !failure) {
            failure = FailedRequest{request.id,
                                    get,
                                    isPacket ? packet : 0,
                                    isPacket ? packets : 0,
                                    status,
                                    control.LastErrorName()};
        }
    }
};

namespace {

class RecordingControl final : public ForwardingControl {
  public:
    RecordingControl(std::unique_ptr<XuControl> control, std::shared_ptr<RequestRecorder::Log> log,
                     const std::atomic<bool>* abort)
        : ForwardingControl(std::move(control)), log_(std::move(log)), abort_(abort) {}

    Status KsProperty(const KsPropertyNode& request, void* data, uint32_t length,
                      uint32_t* returned) override {
        uint32_t answered = 0;
        // The abort flag is read on each request, and a refused request is logged like any other
        // answer; *returned then reports 0.
        const bool aborted = abort_ != nullptr && abort_->load();
        const Status status =
            aborted ? kAborted : ForwardingControl::KsProperty(request, data, length, &answered);
        if (returned != nullptr) {
            *returned = answered;
        }
        // Passing this control lets the failure take the name of the last error it reports.
        log_->Note(request, data, length, status, answered, *this);
        return status;
    }

  private:
    std::shared_ptr<RequestRecorder::Log> log_;
    const std::atomic<bool>* abort_;
};

}  // namespace

RequestRecorder::RequestRecorder(XuDevice* device, const std::atomic<bool>* abort)
    : ForwardingDevice(device), abort_(abort), log_(std::make_shared<Log>()) {}

// Every control the device hands out is wrapped here, and all of them share one log and one abort
// flag.
std::unique_ptr<XuControl> RequestRecorder::WrapControl(std::unique_ptr<XuControl> control) {
    return std::make_unique<RecordingControl>(std::move(control), log_, abort_);
}

std::optional<FailedRequest> RequestRecorder::FirstFailure() const {
    return log_->failure;
}
