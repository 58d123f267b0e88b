// SPDX-License-Identifier: Apache-2.0
#include "engine/worker.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "commands/command_set.h"
#include "engine/thread_handoff.h"

namespace {

// Pause in WriteFwSegment between the segment header and its first packet. The read-back pass has
// no such pause.
constexpr unsigned long kHeaderSettleMs = 2;
// Pause in WriteFw after each written segment, the last one included. A failed segment returns
// before reaching it.
constexpr unsigned long kSegmentSettleMs = 100;

// Caps only the upper end. For example, 3,000,000,000 becomes 2,147,483,647. Values inside the
// int32 range pass through unchanged.
int32_t ClampToInt32(int64_t value) {
    return static_cast<int32_t>(std::min<int64_t>(value, std::numeric_limits<int32_t>::max()));
}

// Checks the job before any traffic; on success *total is the sum of the segment lengths.
Status CheckJob(const XuDevice* device, const data_info* job, int64_t* total) {
    // A job that passes CheckJob with a count of 0 gets a total of 0. WriteFw and VerifyFw still
    // return kEFail for it, because their result starts as kEFail and no segment replaces it.
    if (device == nullptr || job->count > kMaxSegments) {
        return kEFail;
    }
    *total = 0;
    for (int i = 0; i < job->count; ++i) {
        const FwSegment& segment = job->segments[i];
        // Every segment is checked before any traffic. A bad last segment therefore refuses the
        // whole job before the first one is written. The total is summed in 64 bits and clamped
        // only when it is reported.
        if (segment.buffer == nullptr || segment.length <= 0) {
            return kEFail;
        }
        *total += segment.length;
    }
    return kSOk;
}

// The low 16 bits of control 6's size; 0 when the query fails.
uint32_t SegmentPacketLength(XuDevice* device, uint32_t node) {
    // Keeps only the low 16 bits. A size of 0x10040 gives 64, and 65536 gives 0, which OpenSegment
    // treats like a failed query.
    return static_cast<uint16_t>(DevPacketLength(device, NodeAddress::Id(node)));
}

// How the header counts the bytes. The write pass pads its last packet, so it announces whole
// packets. The read-back pass announces the segment's own length.
enum class Announce { kWholePackets, kExactLength };

// Opens one segment's transfer: packet length, begin, header. A packet length of 0 would never
// advance the packet loop, so it ends the segment before any transfer.
Status OpenSegment(XuDevice* device, uint32_t node, const FwSegment& segment, Announce announce,
                   uint32_t* packet) {
    if (device == nullptr || segment.buffer == nullptr) {
        return kEFail;
    }
    *packet = SegmentPacketLength(device, node);
    if (*packet == 0) {
        return kEFail;
    }
    const NodeAddress at = NodeAddress::Id(node);
    // The transfer is begun before the header is sent. A failed begin returns its own status, and
    // no header goes out.
    const Status status = DevBeginTransfer(device, at);
    if (Failed(status)) {
        return status;
    }
    const auto length = static_cast<uint32_t>(segment.length);
    // With length 1000 and packet 256, kWholePackets gives 256 * ((1000 + 255) / 256) = 256 * 4 =
    // 1024. kExactLength gives 1000.
    const uint32_t count =
        announce == Announce::kWholePackets ? *packet * ((length + *packet - 1) / *packet) : length;
    return DevSendHeader(device, at, segment.kind, static_cast<uint32_t>(segment.address), count);
}

std::unique_ptr<uint8_t[]> Allocate(size_t size) {
    // The nothrow new returns null instead of throwing. Every caller turns that null into a false
    // or kEFail.
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[size]);
}

}  // namespace

Worker::Worker(QObject* parent) : QObject(parent) {}

qulonglong Worker::EncodeReport(uint32_t kind, int32_t value) {
    // The value is sign-extended before the OR. Kind 4 with value 1500 gives 0x00000004000005DC.
    const auto widened = static_cast<uint64_t>(static_cast<int64_t>(value));
    return (static_cast<uint64_t>(kind) << 32) | widened;
}

Worker::Report Worker::DecodeReport(qulonglong state) {
    // The high word is the kind. The low word is the value's raw bit pattern, unsigned.
    return {static_cast<uint32_t>(state >> 32), static_cast<uint32_t>(state)};
}

void Worker::Send(uint32_t kind, int32_t value) {
    // One signal emission per report, carrying the packed word from EncodeReport.
    emit WorkerTheardState(EncodeReport(kind, value));
}

bool Worker::StartPass(const XuDevice* device, const data_info* job) {
    int64_t total = 0;
    if (Failed(CheckJob(device, job, &total))) {
        return false;
    }
    // Resetting progress_ makes the verify pass count again from 0 up to the same maximum as the
    // write pass. The three opening reports go out in the order value, minimum, maximum.
    progress_ = 0;
    Send(kProgressValue, 0);
    Send(kProgressMinimum, 0);
    Send(kProgressMaximum, ClampToInt32(total));
    return true;
}

template <typename SendPacket>
Status Worker::TransferPackets(uint32_t length, uint32_t packetLength, SendPacket sendPacket) {
    // The base is read once. Each report is base plus the packet's start plus a full packet
    // length, so a short last packet counts as full. With base 0, length 1000 and packet 256, the
    // reports are 256, 512, 768 and 1024.
    const int32_t base = progress_;
    for (uint32_t position = 0; position < length; position += packetLength) {
        const uint32_t remaining = length - position;
        // sendPacket gets the offset and min(remaining, packetLength). Its first false ends the
        // loop with no further packet or report, and progress_ keeps its last reported value.
        if (!sendPacket(position, std::min(remaining, packetLength))) {
            return kEFail;
        }
        progress_ = ClampToInt32(int64_t{base} + position + packetLength);
        Send(kProgressValue, progress_);
    }
    return kSOk;
}

Status Worker::WriteFw(XuDevice* device, uint32_t node, data_info* job) {
    if (!StartPass(device, job)) {
        return kEFail;
    }
    Status result = kEFail;
    for (int i = 0; i < job->count; ++i) {
        // Segments go in job order. The first failure returns at once, so later segments are never
        // opened.
        result = WriteFwSegment(device, node, job->segments[i]);
        if (Failed(result)) {
            return result;
        }
        QThread::msleep(kSegmentSettleMs);
    }
    return result;
}

Status Worker::WriteFwSegment(XuDevice* device, uint32_t node, const FwSegment& segment) {
    uint32_t packet = 0;
    Status status = OpenSegment(device, node, segment, Announce::kWholePackets, &packet);
    if (Failed(status)) {
        return status;
    }
    // Only the write pass waits here. ReadBackFwSegment begins its packets right after the header.
    QThread::msleep(kHeaderSettleMs);
    const auto length = static_cast<uint32_t>(segment.length);

    // The pad lives outside the lambda so it outlives the DevWritePacket call that reads it.
    std::unique_ptr<uint8_t[]> pad;
    status = TransferPackets(length, packet, [&](uint32_t position, uint32_t bytes) {
        const uint8_t* data = segment.buffer + position;
        // Only the final packet can be short. With length 1000 and packet 256, it carries 232
        // bytes of data and 24 bytes of 0xFF. This keeps each write a full packet, matching the
        // whole-packet count in the header.
        if (bytes < packet) {
            pad = Allocate(packet);
            if (!pad) {
                return false;
            }
            std::memset(pad.get(), 0xFF, packet);
            std::memcpy(pad.get(), data, bytes);
            data = pad.get();
        }
        return DevWritePacket(device, NodeAddress::Id(node), data, packet) == kSOk;
    });
    pad.reset();
    // The transfer is ended only after every packet went out. On a failed packet, that failure is
    // returned and DevEndTransfer is not called.
    return Failed(status) ? status : DevEndTransfer(device, NodeAddress::Id(node));
}

Status Worker::VerifyFw(XuDevice* device, uint32_t node, data_info* job) {
    if (!StartPass(device, job)) {
        return kEFail;
    }
    Status result = kEFail;
    for (int i = 0; i < job->count; ++i) {
        const FwSegment& segment = job->segments[i];
        const auto length = static_cast<size_t>(segment.length);
        // Boot segments are not read back. Their length only advances the progress, so a job of
        // boot segments alone ends with the initial kEFail.
        if (segment.kind == kSegmentBoot) {
            progress_ = ClampToInt32(int64_t{progress_} + segment.length);
            Send(kProgressValue, progress_);
            continue;
        }
        // A buffer of exactly the segment's length, zeroed before the read.
        std::unique_ptr<uint8_t[]> readBack = Allocate(length);
        if (!readBack) {
            return kEFail;
        }
        std::memset(readBack.get(), 0, length);
        // The copy points at the read-back buffer and ORs kReadBackFlag into its kind. The header
        // therefore announces a read of the same address and length.
        FwSegment copy = segment;
        copy.buffer = readBack.get();
        copy.kind = static_cast<uint8_t>(segment.kind | kReadBackFlag);
        result = ReadBackFwSegment(device, node, copy);
        if (Failed(result)) {
            return result;
        }
        // Compares the whole segment. Any differing byte fails the job without saying where.
        if (std::memcmp(readBack.get(), segment.buffer, length) != 0) {
            return kEFail;
        }
    }
    return result;
}

Status Worker::ReadBackFwSegment(XuDevice* device, uint32_t node, const FwSegment& copy) {
    uint32_t packet = 0;
    Status status = OpenSegment(device, node, copy, Announce::kExactLength, &packet);
    if (Failed(status)) {
        return status;
    }
    const auto length = static_cast<uint32_t>(copy.length);
    status = TransferPackets(length, packet, [&](uint32_t position, uint32_t bytes) {
        uint8_t* target = copy.buffer + position;
        // Full packets are read straight into the caller's buffer. A short last packet is read
        // whole into scratch, and only its `bytes` are copied. With 1000 bytes and packet 256, 256
        // bytes are read and 232 are kept, so nothing past the segment is written.
        if (bytes == packet) {
            return DevReadPacket(device, NodeAddress::Id(node), target, packet) == kSOk;
        }
        std::unique_ptr<uint8_t[]> scratch = Allocate(packet);
        if (!scratch) {
            return false;
        }
        const bool ok = DevReadPacket(device, NodeAddress::Id(node), scratch.get(), packet) == kSOk;
        // The copy runs even when the read failed. The false return still stops the packet loop.
        std::memcpy(target, scratch.get(), bytes);
        return ok;
    });
    return Failed(status) ? status : DevEndTransfer(device, NodeAddress::Id(node));
}

Worker::Outcome Worker::RunJob(const data_info& info) {
    // Works on a local copy of the job struct, which is what FreeFwBuffers is given.
    data_info job = info;
    QElapsedTimer clock;  // monotonic: a job across midnight or a clock change still reports
    clock.start();
    Status result = WriteFw(job.device, job.node, &job);
    // Verify runs only after a successful write, and only when verify is exactly 1.
    if (result == kSOk && job.verify == 1) {
        result = VerifyFw(job.device, job.node, &job);
    }
    // The time is taken before the buffers are freed and the device is reset. It covers only the
    // write and verify passes.
    const int32_t elapsed = ClampToInt32(clock.elapsed());
    // The buffers are released whatever the result.
    FreeFwBuffers(&job);
    if (result == kSOk && job.reset == 1) {
        // DevReset's status is not part of the outcome.
        DevReset(job.device, NodeAddress::Id(job.node));
    }
    return {result, elapsed};
}

void Worker::ReportOutcome(const Outcome& outcome) {
    // Both kSucceeded and kFailed carry the elapsed milliseconds. kFinished with 0 always follows.
    Send(Succeeded(outcome.status) ? kSucceeded : kFailed, outcome.elapsedMs);
    Send(kFinished, 0);
}

void Worker::WorkerLoadFw(const data_info& info) {
    // Pairs with the sender's HandOver on this same object. Under ThreadSanitizer, the job's
    // buffers read in RunJob are then ordered after the sender's writes.
    TakeOver(this);
    ReportOutcome(RunJob(info));
}
