// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "backends/sim/sim_camera.h"
#include "device/xu_transport.h"
#include "tests/device/recording_device.h"

namespace {
// Set by a test to make the next nothrow array allocation fail, as under memory pressure.
bool failNextNothrowArray = false;
}  // namespace

// Replaces the nothrow array form only; everything else keeps the runtime's allocator.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    // The flag is one-shot: it is cleared before nullptr is returned, so only the next nothrow
    // array allocation fails.
    if (failNextNothrowArray) {
        failNextNothrowArray = false;
        return nullptr;
    }
    // Otherwise the request goes to the throwing array form, and bad_alloc is turned into nullptr,
    // as the nothrow form requires.
    try {
        return ::operator new[](size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

namespace {

// Every chunked call in this file uses node 4 and control 9, the simulated camera's 64-byte
// control.
constexpr uint32_t kNode = 4;
constexpr uint32_t kVersionSelector = 9;

enum class Direction { kWrite, kRead };

// Each parameterised test runs once through the write path and once through the read path.
Status RunChunked(Direction direction, XuDevice* device, uint8_t* data, uint32_t length) {
    return direction == Direction::kWrite
               ? XuNodeSetChunked(device, kNode, kVersionSelector, data, length)
               : XuNodeGetChunked(device, kNode, kVersionSelector, data, length);
}

std::string DirectionName(Direction direction) {
    return direction == Direction::kWrite ? "Write" : "Read";
}

// The length is the caller's byte count. The packet is the control size the recording device
// reports.
struct Arithmetic {
    uint32_t length;
    uint32_t packet;
};

class ChunkedArithmetic : public testing::TestWithParam<std::tuple<Direction, Arithmetic>> {};

// Full packets use the caller's buffer in place; the last one, full or not, always passes a
// zero-filled scratch packet of its own; nothing outside the caller's bytes is read or written.
TEST_P(ChunkedArithmetic, MovesExactlyTheCallersBytesInWholePackets) {
    const auto [direction, shape] = GetParam();
    RecordingDevice device;
    // The value the size query answers with.
    device.controlSize = shape.packet;
    constexpr uint8_t kSentinel = 0xEE;
    // Eight sentinel bytes past the caller's length catch any copy that runs over.
    std::vector<uint8_t> buffer(shape.length + 8, kSentinel);
    for (uint32_t i = 0; i < shape.length; ++i) {
        buffer[i] = static_cast<uint8_t>(i + 1);
    }
    const std::vector<uint8_t> original = buffer;

    ASSERT_EQ(RunChunked(direction, &device, buffer.data(), shape.length), kSOk);

    // Ceiling division: 97 bytes in 32-byte packets gives 4 packets, and 64 in 32 gives 2.
    const uint32_t packets = (shape.length + shape.packet - 1) / shape.packet;
    // The extra call is the size query, which comes first as a zero-length read request.
    ASSERT_EQ(device.calls.size(), packets + 1u);
    EXPECT_EQ(device.calls[0].record, ExpectedRecord(kVersionSelector, kReadRequest, kNode));
    EXPECT_EQ(device.calls[0].length, 0u);
    const uint32_t flags = direction == Direction::kWrite ? kWriteRequest : kReadRequest;
    for (uint32_t i = 0; i < packets; ++i) {
        SCOPED_TRACE(i);
        const RecordedCall& call = device.calls[i + 1];
        EXPECT_EQ(call.record, ExpectedRecord(kVersionSelector, flags, kNode));
        EXPECT_EQ(call.length, shape.packet);
        EXPECT_EQ(call.returnedOnEntry, 0u);
        const uint8_t* inPlace = buffer.data() + i * shape.packet;
        const bool last = i + 1 == packets;
        // Only the last packet goes through the scratch buffer, even when it is full, as with 64
        // in 32.
        EXPECT_EQ(call.data == inPlace, !last);
    }
    // For 97 in 32: tail = 97 - 3 * 32 = 1 and tailAt = 96. For 2 in 64: tail = 2 and tailAt = 0.
    const uint32_t tail = shape.length - (packets - 1) * shape.packet;
    const uint32_t tailAt = shape.length - tail;
    if (direction == Direction::kWrite) {
        std::vector<uint8_t> lastPacket(original.begin() + tailAt, original.begin() + shape.length);
        // The expected last packet is the tail bytes followed by zeros up to the packet size.
        lastPacket.resize(shape.packet, 0);
        EXPECT_EQ(device.calls.back().bytes, lastPacket);
        EXPECT_EQ(buffer, original);
    } else {
        for (uint32_t i = 0; i < shape.length; ++i) {
            // The recording device fills each call with kReadFillBase plus the call's index.
            // Packet calls start at index 1 after the size query, so byte 40 of a 32-byte packet
            // run comes from call 2.
            const uint32_t packetCall = i / shape.packet + 1;
            ASSERT_EQ(buffer[i], static_cast<uint8_t>(RecordingDevice::kReadFillBase + packetCall))
                << i;
        }
        // From the scratch packet, only the tail is copied back. The sentinels past the length
        // stay 0xEE.
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + shape.length, buffer.end()),
                  std::vector<uint8_t>(8, kSentinel));
        EXPECT_EQ(device.calls.back().bytes.size(), shape.packet);
    }
    // One transfer opens the control once and releases it once.
    EXPECT_EQ(device.controlsOpened, 1);
    EXPECT_EQ(device.controlsReleased, 1);
}

// The shapes are: shorter than one packet, exactly one packet, an exact multiple, one byte past a
// multiple, and one-byte packets. Names read like Write_97_in_32.
INSTANTIATE_TEST_SUITE_P(
    Transport, ChunkedArithmetic,
    testing::Combine(testing::Values(Direction::kWrite, Direction::kRead),
                     testing::Values(Arithmetic{2, 64}, Arithmetic{32, 32}, Arithmetic{64, 32},
                                     Arithmetic{3 * 32 + 1, 32}, Arithmetic{1, 1})),
    [](const auto& test) {
        const Arithmetic& shape = std::get<1>(test.param);
        return DirectionName(std::get<0>(test.param)) + "_" + std::to_string(shape.length) +
               "_in_" + std::to_string(shape.packet);
    });

// Rows run against the simulated camera's 64-byte control 9; the setup arms faults.
struct FailureRow {
    std::string name;
    std::function<void(SimXuModel&)> setup;
    uint32_t length;
    Status expected;
    size_t expectedRequests;  // as the device logged them, size query included
};

// Any size-query failure gives kEInvalidArg after that single request. 130 bytes in 64-byte
// packets make two full packets and a 2-byte tail. When packet n fails, 1 + n requests are logged
// and the device status is returned unmapped, kSFalse included. VanishAfter(1) lets only the size
// query through.
std::vector<FailureRow> FailureRows() {
    return {
        {"SizeQueryFails", [](SimXuModel& m) { m.FailSizeQuery(9, kSimStall); }, 2, kEInvalidArg,
         1},
        {"SizeQueryAnswersWithoutSize", [](SimXuModel& m) { m.FailSizeQuery(9, kSFalse); }, 2,
         kEInvalidArg, 1},
        {"SizeQueryReportsZero", [](SimXuModel& m) { m.ZeroSizeQuery(9); }, 2, kEInvalidArg, 1},
        {"FirstFullPacketFails", [](SimXuModel& m) { m.FailRequest(9, 1, kSimStall); }, 130,
         kSimStall, 2},
        {"SecondFullPacketFails", [](SimXuModel& m) { m.FailRequest(9, 2, kSimDeviceGone); }, 130,
         kSimDeviceGone, 3},
        {"LastPacketFails", [](SimXuModel& m) { m.FailRequest(9, 1, kSimStall); }, 2, kSimStall, 2},
        {"LastPacketStatusIsNotMapped", [](SimXuModel& m) { m.FailRequest(9, 1, kSFalse); }, 2,
         kSFalse, 2},
        {"DeviceGoneAfterSizeQuery", [](SimXuModel& m) { m.VanishAfter(1); }, 2, kSimDeviceGone, 2},
    };
}

class ChunkedFailure : public testing::TestWithParam<std::tuple<Direction, FailureRow>> {};

TEST_P(ChunkedFailure, EndsWithTheRowsStatusAndSendsNothingMore) {
    const auto& [direction, row] = GetParam();
    SimCamera camera;
    std::vector<uint8_t> request = {0xFE, 0x07};
    // Reads are set up with the two-byte request written first. Clearing the traffic then leaves
    // only the read's own requests to count.
    if (direction == Direction::kRead) {
        ASSERT_EQ(XuNodeSetChunked(&camera, kNode, kVersionSelector, request.data(), 2), kSOk);
        camera.Model().ClearTraffic();
    }
    row.setup(camera.Model());
    std::vector<uint8_t> buffer(row.length, 0);
    std::copy(request.begin(), request.end(), buffer.begin());

    EXPECT_EQ(RunChunked(direction, &camera, buffer.data(), row.length), row.expected);
    EXPECT_EQ(camera.Model().Traffic().size(), row.expectedRequests);
}

INSTANTIATE_TEST_SUITE_P(Transport, ChunkedFailure,
                         testing::Combine(testing::Values(Direction::kWrite, Direction::kRead),
                                          testing::ValuesIn(FailureRows())),
                         [](const auto& test) {
                             return DirectionName(std::get<0>(test.param)) + "_" +
                                    std::get<1>(test.param).name;
                         });

class ChunkedArguments : public testing::TestWithParam<Direction> {};

TEST_P(ChunkedArguments, RefusesMissingPointersAndMovesNothingForZeroBytes) {
    const Direction direction = GetParam();
    SimCamera camera;
    uint8_t byte = 0;
    // A missing device or buffer is refused with kEPointer. A zero length returns kSOk before any
    // request, even on a camera with no control, where one byte gives kENoInterface. So the
    // zero-length check comes before the control is looked for.
    EXPECT_EQ(RunChunked(direction, nullptr, &byte, 1), kEPointer);
    EXPECT_EQ(RunChunked(direction, &camera, nullptr, 1), kEPointer);
    EXPECT_EQ(RunChunked(direction, &camera, &byte, 0), kSOk);
    EXPECT_TRUE(camera.Model().Traffic().empty());

    SimCameraConfig channelless;
    channelless.noControl = true;
    SimCamera noChannel(channelless);
    EXPECT_EQ(RunChunked(direction, &noChannel, &byte, 0), kSOk);
    EXPECT_EQ(RunChunked(direction, &noChannel, &byte, 1), kENoInterface);
    EXPECT_TRUE(noChannel.Model().Traffic().empty());
}

TEST_P(ChunkedArguments, ScratchPacketThatCannotBeAllocatedIsOutOfMemory) {
    SimCamera camera;
    std::vector<uint8_t> request = {0xFE, 0x07};
    failNextNothrowArray = true;
    // The scratch packet is allocated after the size query and before any packet, so the failure
    // leaves one logged request, the size query.
    EXPECT_EQ(RunChunked(GetParam(), &camera, request.data(), 2), kEOutOfMemory);
    // Cleared again in case the allocation was never attempted.
    failNextNothrowArray = false;
    const std::vector<SimTraffic> traffic = camera.Model().Traffic();
    ASSERT_EQ(traffic.size(), 1u);
    EXPECT_EQ(traffic[0].direction, SimDirection::kSizeQuery);
}

INSTANTIATE_TEST_SUITE_P(Transport, ChunkedArguments,
                         testing::Values(Direction::kWrite, Direction::kRead),
                         [](const auto& test) { return DirectionName(test.param); });

TEST(ChunkedVersionExchange, TwoBytesTravelAsOneZeroPaddedPacketOfTheControlsSize) {
    SimCamera camera;
    const uint8_t request[2] = {0xFE, 0x07};
    ASSERT_EQ(XuNodeSetChunked(&camera, kNode, kVersionSelector, request, 2), kSOk);
    uint8_t answer[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    ASSERT_EQ(XuNodeGetChunked(&camera, kNode, kVersionSelector, answer, 2), kSOk);

    const std::vector<SimTraffic> traffic = camera.Model().Traffic();
    // The four requests are: size query, set, size query, get. The set and the get are at indices
    // 1 and 3.
    ASSERT_EQ(traffic.size(), 4u);
    std::vector<uint8_t> sent(64, 0);
    sent[0] = 0xFE;
    sent[1] = 0x07;
    EXPECT_EQ(traffic[1].direction, SimDirection::kSet);
    EXPECT_EQ(traffic[1].bytes, sent);
    EXPECT_EQ(traffic[3].direction, SimDirection::kGet);
    EXPECT_EQ(traffic[3].length, 64u);
    EXPECT_EQ(answer[0], 0x13);
    EXPECT_EQ(answer[1], 0x02);
    // Only the two requested bytes of the camera's answer are copied back. The rest of the
    // caller's array keeps its 0xEE.
    EXPECT_EQ(answer[2], 0xEE);
    EXPECT_EQ(answer[3], 0xEE);
    EXPECT_TRUE(camera.Model().ProtocolErrors().empty());
}

TEST(ChunkedVersionExchange, FailedLastReadStillHandsBackTheScratchBytes) {
    SimCamera camera;
    const uint8_t request[2] = {0xFE, 0x07};
    ASSERT_EQ(XuNodeSetChunked(&camera, kNode, kVersionSelector, request, 2), kSOk);
    camera.Model().FailRequest(kVersionSelector, 1, kSimStall);
    uint8_t answer[2] = {0xEE, 0xEE};
    EXPECT_EQ(XuNodeGetChunked(&camera, kNode, kVersionSelector, answer, 2), kSimStall);
    // The failed read still copies the scratch packet back. It is zero-filled, so both bytes
    // become 0 instead of keeping 0xEE.
    EXPECT_EQ(answer[0], 0);
    EXPECT_EQ(answer[1], 0);
}

}  // namespace
