// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "backends/sim/sim_camera.h"
#include "device/xu_transport.h"
#include "tests/device/recording_device.h"

namespace {

// Node-taking operations address node 7. The others are expected to carry node 1, as SingleOps
// records.
constexpr uint32_t kNode = 7;
constexpr uint32_t kSelector = 6;
// This pattern sits in the size output so a failed length query can be seen to leave it unwritten.
constexpr uint32_t kUntouched = 0x5A5A5A5A;

struct Buffers {
    uint8_t data[4] = {1, 2, 3, 4};
    uint32_t size = kUntouched;
};

// The kind picks the expectations. Writes carry kWriteRequest flags, while reads and length
// queries both carry kReadRequest.
enum class Kind { kWrite, kRead, kLength };

struct SingleOp {
    std::string name;
    Kind kind;
    uint32_t node;  // the node the request must carry
    std::function<Status(XuDevice*, Buffers&)> run;
};

// Lists six operations, and each one runs through the same three parameterised tests below.
std::vector<SingleOp> SingleOps() {
    return {
        {"XuSet", Kind::kWrite, 1,
         [](XuDevice* d, Buffers& b) { return XuSet(d, kSelector, b.data, sizeof b.data); }},
        {"XuGet", Kind::kRead, 1,
         [](XuDevice* d, Buffers& b) { return XuGet(d, kSelector, b.data, sizeof b.data); }},
        {"XuGetLength", Kind::kLength, 1,
         [](XuDevice* d, Buffers& b) { return XuGetLength(d, kSelector, &b.size); }},
        {"XuNodeSet", Kind::kWrite, kNode,
         [](XuDevice* d, Buffers& b) {
             return XuNodeSet(d, kNode, kSelector, b.data, sizeof b.data);
         }},
        {"XuNodeGet", Kind::kRead, kNode,
         [](XuDevice* d, Buffers& b) {
             return XuNodeGet(d, kNode, kSelector, b.data, sizeof b.data);
         }},
        {"XuNodeGetLength", Kind::kLength, kNode,
         [](XuDevice* d, Buffers& b) { return XuNodeGetLength(d, kNode, kSelector, &b.size); }},
    };
}

class SingleOperation : public testing::TestWithParam<SingleOp> {};

TEST_P(SingleOperation, SendsOneRecordToItsNodeAndReleasesTheChannel) {
    const SingleOp& op = GetParam();
    RecordingDevice device;
    Buffers buffers;

    const Status status = op.run(&device, buffers);

    // Exactly one platform request per operation, with no retry or size probe first.
    ASSERT_EQ(device.calls.size(), 1u);
    const RecordedCall& call = device.calls[0];
    const uint32_t flags = op.kind == Kind::kWrite ? kWriteRequest : kReadRequest;
    // Compares the whole request record byte for byte. For example, XuNodeSet must send selector
    // 6, flags 0x10000002 and node 7.
    EXPECT_EQ(call.record, ExpectedRecord(kSelector, flags, op.node));
    // RecordingDevice records the count as it was on entry before writing kStaleCount. A 0 here
    // proves the transport clears the count before each call.
    EXPECT_EQ(call.returnedOnEntry, 0u);
    // A length query sends a null buffer and length 0. RecordingDevice answers with controlSize 32
    // and its default kMoreData, which the transport turns into kSOk.
    if (op.kind == Kind::kLength) {
        EXPECT_EQ(call.data, nullptr);
        EXPECT_EQ(call.length, 0u);
        EXPECT_EQ(status, kSOk);
        EXPECT_EQ(buffers.size, device.controlSize);
    } else {
        EXPECT_EQ(call.data, buffers.data);
        EXPECT_EQ(call.length, sizeof buffers.data);
        EXPECT_EQ(status, kSOk);
    }
    // The Control destructor counts the release. An equal count therefore means the channel was
    // destroyed before the operation returned.
    EXPECT_EQ(device.controlsOpened, 1);
    EXPECT_EQ(device.controlsReleased, 1);
}

TEST_P(SingleOperation, NullFilterFailsAndAMissingChannelKeepsItsOwnStatus) {
    const SingleOp& op = GetParam();
    Buffers buffers;
    // A null device yields kEFail without touching the buffers.
    EXPECT_EQ(op.run(nullptr, buffers), kEFail);

    // An open failure, including an arbitrary code such as 0x80001234, is returned unchanged, and
    // no request is made.
    for (Status openStatus : {kENoInterface, static_cast<Status>(0x80001234u)}) {
        RecordingDevice device;
        device.openStatus = openStatus;
        EXPECT_EQ(op.run(&device, buffers), openStatus);
        EXPECT_TRUE(device.calls.empty());
    }
    // The buffers are shared by every run above, so the size must still be the sentinel.
    EXPECT_EQ(buffers.size, kUntouched);
}

TEST_P(SingleOperation, MapsThePlatformAnswer) {
    const SingleOp& op = GetParam();
    struct Row {
        Status platform;
        Status expected;  // for a write or read; a length query is mapped on its own
    };
    // For reads and writes, the success codes listed pass through as they are. The failure codes,
    // kMoreData included, all collapse to kEFail.
    const std::vector<Row> rows = {
        {kSOk, kSOk},
        {kSFalse, kSFalse},
        {0x7FFFFFFF, 0x7FFFFFFF},
        {kEInvalidArg, kEFail},
        {kSimStall, kEFail},
        {kMoreData, kEFail},
        {static_cast<Status>(0x80000000u), kEFail},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.platform);
        RecordingDevice device;
        // Overriding the first call's status also replaces sizeAnswer for a length query, because
        // Answer prefers an entry in statusOfCall.
        device.statusOfCall[0] = row.platform;
        Buffers buffers;
        const Status status = op.run(&device, buffers);
        if (op.kind != Kind::kLength) {
            EXPECT_EQ(status, row.expected);
        } else if (row.platform == kMoreData) {
            EXPECT_EQ(status, kSOk);
            EXPECT_EQ(buffers.size, device.controlSize);
        } else {
            // Only kMoreData carries a size; success included, anything else is a failure.
            EXPECT_EQ(status, kEFail);
            EXPECT_EQ(buffers.size, kUntouched);
        }
    }
}

// Each instance is named after its operation, such as XuNodeGetLength.
INSTANTIATE_TEST_SUITE_P(Transport, SingleOperation, testing::ValuesIn(SingleOps()),
                         [](const auto& test) { return test.param.name; });

// Argument checks come before the channel is opened, so a null buffer or size pointer opens
// nothing.
TEST(SingleOperationArguments, MissingBufferIsRefusedBeforeAnyRequest) {
    RecordingDevice device;
    EXPECT_EQ(XuSet(&device, 1, nullptr, 1), kEPointer);
    EXPECT_EQ(XuNodeGet(&device, kNode, 3, nullptr, 2), kEPointer);
    EXPECT_EQ(XuNodeGetLength(&device, kNode, 6, nullptr), kEPointer);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(device.controlsOpened, 0);
}

// withholdControl makes OpenControl report kSOk but hand out no channel. The single and chunked
// operations all report that as kENoInterface.
TEST(SingleOperationArguments, SuccessWithoutAChannelIsNoInterface) {
    RecordingDevice device;
    device.withholdControl = true;
    uint8_t byte = 0xAA;
    EXPECT_EQ(XuSet(&device, 1, &byte, 1), kENoInterface);
    EXPECT_EQ(XuNodeSetChunked(&device, kNode, 9, &byte, 1), kENoInterface);
    EXPECT_EQ(XuNodeGetChunked(&device, kNode, 9, &byte, 1), kENoInterface);
}

TEST(SingleOperationOnSimCamera, DeviceRefusalIsEFailAndSuccessCodesPassThrough) {
    SimCameraConfig config;
    config.xuNode = 1;
    // The simulated camera's extension unit sits on node 1.
    SimCamera camera(config);
    const uint8_t initialise = 0xAA;
    uint8_t byte = 0;

    EXPECT_EQ(XuSet(&camera, 7, &initialise, 1), kEFail);   // no such control: a stall
    EXPECT_EQ(XuNodeGet(&camera, 4, 3, &byte, 1), kEFail);  // not the extension unit's node
    // A success code the model is told to answer with, here kSFalse, passes through, and the
    // initialise write still takes effect.
    camera.Model().FailRequest(1, 1, kSFalse);
    EXPECT_EQ(XuNodeSet(&camera, 1, 1, &initialise, 1), kSFalse);
    EXPECT_TRUE(camera.Model().Initialised());
    // Once the model has vanished, both a write and a length query fail with kEFail, and the size
    // output stays unwritten.
    camera.Model().VanishAfter(0);
    EXPECT_EQ(XuSet(&camera, 1, &initialise, 1), kEFail);
    uint32_t size = kUntouched;
    EXPECT_EQ(XuGetLength(&camera, 6, &size), kEFail);
    EXPECT_EQ(size, kUntouched);
}

}  // namespace
