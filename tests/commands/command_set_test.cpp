// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "backends/sim/sim_camera.h"
#include "commands/command_set.h"
#include "device/xu_transport.h"

namespace {

// Node id of the camera's main extension unit; every NodeAddress::Id addressing in this file
// points here.
constexpr uint32_t kXuNode = 4;

// Inputs to BuildSegmentHeader and the exact ten bytes it must return for them.
struct HeaderRow {
    uint8_t kind;
    uint32_t address;
    uint32_t count;
    SegmentHeader expected;
};

// Read off the rows: the kind byte comes first, then the address and the count, most significant
// byte first, and the last byte is 0xFF minus the low byte of the sum of the nine before it. For
// example, 0x02 + 0x80 + 0x01 = 0x83 gives 0x7C, and nine 0xFF bytes sum to 0x8F7, which gives
// 0x08. The 0x82 row shows that a high bit in the kind is carried into the first byte and into the
// checksum like any other bit.
TEST(SegmentHeader, MatchesTheDocumentedBytes) {
    const std::vector<HeaderRow> rows = {
        {2, 0x00008000, 0x100, {0x02, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x01, 0x00, 0x7C}},
        {1, 0x00000000, 0x200, {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0xFC}},
        {0x82, 0x00008000, 0x100, {0x82, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x01, 0x00, 0xFC}},
        {0xFF,
         0xFFFFFFFF,
         0xFFFFFFFF,
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x08}},
        {0x01,
         0x12345678,
         0x9ABCDEF0,
         {0x01, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0xC6}},
    };
    for (const HeaderRow& row : rows) {
        // The kind is streamed as an int so a failure prints a number rather than a raw character.
        EXPECT_EQ(BuildSegmentHeader(row.kind, row.address, row.count), row.expected)
            << "kind " << int{row.kind};
    }
}

// A camera whose extension unit is node 4, with a second unit on node 1 so that both
// addressings reach a device that records what it received.
SimCameraConfig TwoUnitCamera() {
    SimCameraConfig config;
    config.xuNode = kXuNode;
    config.secondXuNode = 1;
    return config;
}

// Gives every command the same call shape, so DevSendHeader's extra arguments are bound in a
// lambda. The selector and bytes are what the addressed unit must record for that single request.
struct CommandRow {
    std::string name;
    std::function<Status(XuDevice*, NodeAddress)> send;
    uint32_t selector;
    std::vector<uint8_t> bytes;
};

std::vector<CommandRow> CommandRows() {
    // The DevSendHeader row takes its expected payload from the builder tested above, so this row
    // checks that the command sends the builder's bytes unchanged on selector 5.
    const SegmentHeader header = BuildSegmentHeader(2, 0x8000, 0x100);
    return {
        {"DevInit", DevInit, 1, {0xAA}},
        {"DevReset", DevReset, 1, {0x76}},
        {"DevBeginTransfer", DevBeginTransfer, 4, {0x33}},
        {"DevEndTransfer", DevEndTransfer, 8, {0x44}},
        {"DevSendHeader",
         [](XuDevice* d, NodeAddress at) { return DevSendHeader(d, at, 2, 0x8000, 0x100); }, 5,
         std::vector<uint8_t>(header.begin(), header.end())},
    };
}

// The bool chooses the addressing: true sends to NodeAddress::Node1, false to
// NodeAddress::Id(kXuNode).
class Command : public testing::TestWithParam<std::tuple<bool, CommandRow>> {};

TEST_P(Command, SendsItsPayloadToTheAddressedNodeOnly) {
    const auto& [fixedNode1, row] = GetParam();
    SimCamera camera(TwoUnitCamera());
    const NodeAddress at = fixedNode1 ? NodeAddress::Node1() : NodeAddress::Id(kXuNode);
    // Both units are picked out here so the test can prove that the unit not addressed saw no
    // traffic at all.
    SimXuModel& addressed = fixedNode1 ? *camera.ModelAt(1) : camera.Model();
    SimXuModel& other = fixedNode1 ? camera.Model() : *camera.ModelAt(1);

    const Status status = row.send(&camera, at);

    const std::vector<SimTraffic> traffic = addressed.Traffic();
    // Exactly one request: a command sends a single set, with no size query and no read before it.
    ASSERT_EQ(traffic.size(), 1u);
    EXPECT_EQ(traffic[0].direction, SimDirection::kSet);
    EXPECT_EQ(traffic[0].node, fixedNode1 ? 1u : kXuNode);
    EXPECT_EQ(traffic[0].selector, row.selector);
    EXPECT_EQ(traffic[0].length, row.bytes.size());
    EXPECT_EQ(traffic[0].bytes, row.bytes);
    // Any failing device status comes back as kEFail, while a non-failing one, success or
    // positive, comes back unchanged.
    EXPECT_EQ(status, Failed(traffic[0].status) ? kEFail : traffic[0].status);
    EXPECT_TRUE(other.Traffic().empty());
}

INSTANTIATE_TEST_SUITE_P(CommandSet, Command,
                         testing::Combine(testing::Bool(), testing::ValuesIn(CommandRows())),
                         [](const auto& test) {
                             // Names read like DevReset_Node1 or DevSendHeader_NodeId.
                             return std::get<1>(test.param).name +
                                    (std::get<0>(test.param) ? "_Node1" : "_NodeId");
                         });

// With no device, every command fails with kEFail, except DevPacketLength, which returns 0.
TEST(CommandSet, NullDeviceFailsEveryCommand) {
    // Odd preset values, so the checks after the loop prove that no failing call wrote its
    // out-parameters.
    uint16_t version = 0x1111;
    uint16_t packet = 0x2222;
    uint8_t byte = 0;
    for (NodeAddress at : {NodeAddress::Node1(), NodeAddress::Id(kXuNode)}) {
        EXPECT_EQ(DevInit(nullptr, at), kEFail);
        EXPECT_EQ(DevHandshake(nullptr, at), kEFail);
        EXPECT_EQ(DevReadVersion(nullptr, at, &version), kEFail);
        EXPECT_EQ(DevPacketLength(nullptr, at), 0);
        EXPECT_EQ(DevReset(nullptr, at), kEFail);
        EXPECT_EQ(DevBeginTransfer(nullptr, at), kEFail);
        EXPECT_EQ(DevSendHeader(nullptr, at, 2, 0, 32), kEFail);
        EXPECT_EQ(DevEndTransfer(nullptr, at), kEFail);
        EXPECT_EQ(DevWritePacket(nullptr, at, &byte, 1), kEFail);
        EXPECT_EQ(DevReadPacket(nullptr, at, &byte, 1), kEFail);
        EXPECT_EQ(DevOpen(nullptr, at, &version, &packet), kEFail);
    }
    EXPECT_EQ(version, 0x1111);
    EXPECT_EQ(packet, 0x2222);
}

// The whole exchange of one segment in the order the device insists on.
TEST(CommandSet, DrivesAWholeSegmentTransferThroughTheDevice) {
    // The open, the packet-length query, then begin, header, packets and end for the write, the
    // same again with the read-back flag for reading, and finally the reset.
    SimCameraConfig config;
    config.xu.versionWord = 0x0102;
    SimCamera camera(config);
    const NodeAddress at = NodeAddress::Id(kXuNode);
    uint16_t version = 0;
    uint16_t packet = 0;
    ASSERT_EQ(DevOpen(&camera, at, &version, &packet), kSOk);
    EXPECT_EQ(version, 0x0102);
    // With the default control size of 32, the 64 data bytes take exactly two packets in each
    // direction.
    ASSERT_EQ(DevPacketLength(&camera, at), 32);

    std::vector<uint8_t> data(64);
    for (size_t i = 0; i < data.size(); ++i) {
        // Multiples of 7, cut to a byte, so every byte differs from its neighbours and a swapped
        // or shifted packet shows up.
        data[i] = static_cast<uint8_t>(i * 7);
    }
    ASSERT_EQ(DevBeginTransfer(&camera, at), kSOk);
    ASSERT_EQ(DevSendHeader(&camera, at, 2, 0x8000, 64), kSOk);
    ASSERT_EQ(DevWritePacket(&camera, at, data.data(), 32), kSOk);
    ASSERT_EQ(DevWritePacket(&camera, at, data.data() + 32, 32), kSOk);
    ASSERT_EQ(DevEndTransfer(&camera, at), kSOk);

    std::vector<uint8_t> readBack(64);
    ASSERT_EQ(DevBeginTransfer(&camera, at), kSOk);
    // Same kind, address and count as the write, with the read-back flag set, so the reads must
    // return the bytes just stored.
    ASSERT_EQ(DevSendHeader(&camera, at, 2 | kReadBackFlag, 0x8000, 64), kSOk);
    ASSERT_EQ(DevReadPacket(&camera, at, readBack.data(), 32), kSOk);
    ASSERT_EQ(DevReadPacket(&camera, at, readBack.data() + 32, 32), kSOk);
    ASSERT_EQ(DevEndTransfer(&camera, at), kSOk);
    ASSERT_EQ(DevReset(&camera, at), kSOk);

    EXPECT_EQ(camera.Model().Memory(2, 0x8000, 64), data);
    EXPECT_EQ(readBack, data);
    EXPECT_EQ(camera.Model().ResetCount(), 1u);
    // The reset ends the session that the handshake opened.
    EXPECT_FALSE(camera.Model().SessionOpen());
    EXPECT_TRUE(camera.Model().ProtocolErrors().empty());
}

// The requests field is how many selector-2 requests the device logs before the handshake stops.
struct HandshakeRow {
    std::string name;
    std::function<void(SimXuModel&)> setup;
    Status expected;
    size_t requests;
};

class Handshake : public testing::TestWithParam<HandshakeRow> {};

// The handshake sets 0x87, reads one byte, then sets 0xC3, all one byte long on selector 2. A
// failure at step n leaves exactly n requests.
TEST_P(Handshake, StopsAtTheFirstFailingStep) {
    const HandshakeRow& row = GetParam();
    SimCamera camera;
    ASSERT_EQ(DevInit(&camera, NodeAddress::Id(kXuNode)), kSOk);
    // Clearing after DevInit leaves only the handshake's own requests to count.
    camera.Model().ClearTraffic();
    row.setup(camera.Model());

    EXPECT_EQ(DevHandshake(&camera, NodeAddress::Id(kXuNode)), row.expected);

    const std::vector<SimTraffic> traffic = camera.Model().Traffic();
    ASSERT_EQ(traffic.size(), row.requests);
    // The middle entry is empty because the read's bytes are the device's answer and are not
    // compared.
    const std::vector<uint8_t> expectedBytes[] = {{0x87}, {}, {0xC3}};
    for (size_t i = 0; i < traffic.size(); ++i) {
        EXPECT_EQ(traffic[i].selector, 2u);
        EXPECT_EQ(traffic[i].length, 1u);
        EXPECT_EQ(traffic[i].direction, i == 1 ? SimDirection::kGet : SimDirection::kSet);
        if (i != 1) {
            EXPECT_EQ(traffic[i].bytes, expectedBytes[i]);
        }
    }
    // The session is open exactly when the handshake succeeded.
    EXPECT_EQ(camera.Model().SessionOpen(), Succeeded(row.expected));
}

std::vector<HandshakeRow> HandshakeRows() {
    // A stalled step becomes kEFail, but a positive status on the last write is returned as it is.
    std::vector<HandshakeRow> rows = {
        {"Answered", [](SimXuModel&) {}, kSOk, 3},
        {"FirstWriteFails", [](SimXuModel& m) { m.FailRequest(2, 1, kSimStall); }, kEFail, 1},
        {"ReadFails", [](SimXuModel& m) { m.FailRequest(2, 2, kSimStall); }, kEFail, 2},
        {"LastWriteFails", [](SimXuModel& m) { m.FailRequest(2, 3, kSimStall); }, kEFail, 3},
        {"LastWriteStatusPassesThrough", [](SimXuModel& m) { m.FailRequest(2, 3, kSFalse); },
         kSFalse, 3},
    };
    // Every wrong answer stops the handshake after the read, with 2 requests logged. The list
    // includes 0x87 and 0xC3, the bytes the handshake itself sends, so a device that only echoes
    // them fails.
    for (int answer : {0x00, 0x77, 0x79, 0x87, 0xC3, 0xFF}) {
        const auto byte = static_cast<uint8_t>(answer);
        rows.push_back({"WrongAnswer" + std::to_string(answer),
                        [byte](SimXuModel& m) { m.SetHandshakeAnswer(byte); }, kEFail, 2});
    }
    return rows;
}

INSTANTIATE_TEST_SUITE_P(CommandSet, Handshake, testing::ValuesIn(HandshakeRows()),
                         [](const auto& test) { return test.param.name; });

// The version word travels low byte first: 0xA1B2 arrives as B2 A1. A null out-pointer still
// returns kSOk, and a failed read leaves the caller's value as it was.
TEST(CommandSet, VersionWordIsLittleEndianAndKeptOnFailure) {
    SimCameraConfig config;
    config.xu.versionWord = 0xA1B2;
    SimCamera camera(config);
    const NodeAddress at = NodeAddress::Id(kXuNode);
    ASSERT_EQ(DevInit(&camera, at), kSOk);
    ASSERT_EQ(DevHandshake(&camera, at), kSOk);

    uint16_t version = 0;
    ASSERT_EQ(DevReadVersion(&camera, at, &version), kSOk);
    EXPECT_EQ(version, 0xA1B2);
    EXPECT_EQ(camera.Model().Traffic().back().bytes, (std::vector<uint8_t>{0xB2, 0xA1}));
    EXPECT_EQ(DevReadVersion(&camera, at, nullptr), kSOk);

    camera.Model().FailRequest(3, 1, kSimStall);
    version = 0x5555;
    EXPECT_EQ(DevReadVersion(&camera, at, &version), kEFail);
    EXPECT_EQ(version, 0x5555);
}

// Whatever goes wrong with the selector-6 size query (a stall, an answer without a size, a size of
// zero, or a device that is gone before any request) gives 0, never an error code.
TEST(CommandSet, PacketLengthIsTheControlSizeOrZero) {
    struct Row {
        std::string name;
        std::function<void(SimXuModel&)> setup;
        int32_t expected;
    };
    const std::vector<Row> rows = {
        {"Reported", [](SimXuModel&) {}, 512},
        {"QueryFails", [](SimXuModel& m) { m.FailSizeQuery(6, kSimStall); }, 0},
        {"AnsweredWithoutSize", [](SimXuModel& m) { m.FailSizeQuery(6, kSFalse); }, 0},
        {"ReportsZero", [](SimXuModel& m) { m.ZeroSizeQuery(6); }, 0},
        {"DeviceGone", [](SimXuModel& m) { m.VanishAfter(0); }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SimCameraConfig config;
        config.xu.packetLength = 512;
        SimCamera camera(config);
        row.setup(camera.Model());
        EXPECT_EQ(DevPacketLength(&camera, NodeAddress::Id(kXuNode)), row.expected);
    }
}

// One row per outcome of the open sequence.
struct OpenRow {
    std::string name;
    // Applied to the config before the camera is built. The fault, by contrast, is armed on the
    // built model.
    std::function<void(SimCameraConfig&)> configure;
    std::function<void(SimXuModel&)> fault;
    Status expected;
    std::string text;  // the one report, empty for none
    // Whether the version out-parameter must hold the camera's word after the call.
    bool versionStored;
    uint16_t packetLength;  // expected out value; kUntouchedPacket when not written
};

// Presets for the out-parameters, so the test can see which steps wrote them.
constexpr uint16_t kUntouchedVersion = 0xBEEF;
constexpr uint16_t kUntouchedPacket = 0x1234;

void NoChange(SimCameraConfig&) {}
void NoFault(SimXuModel&) {}

std::vector<OpenRow> OpenRows() {
    // DevOpen runs initialise (selector 1), handshake (selector 2), version read (selector 3) and
    // packet length (selector 6). Each failure has its own report. A failed packet-length step
    // keeps the stored version and writes kDefaultPacketLength. The limit is 16 bits: 0xFFFF
    // passes and 0x10000 fails. VanishAfter(4) lets through the one initialise request and the
    // three handshake requests, so the device is gone at the version read. With xuNode set to 2,
    // nothing answers at node 1, so initialise fails.
    return {
        {"Opens", NoChange, NoFault, kSOk, "", true, 48},
        {"PositiveInitialiseStatusCarriesOn", NoChange,
         [](SimXuModel& m) { m.FailRequest(1, 1, kSFalse); }, kSOk, "", true, 48},
        {"InitialiseFails", NoChange, [](SimXuModel& m) { m.FailRequest(1, 1, kSimStall); }, kEFail,
         "初始化设备错误", false, kUntouchedPacket},
        {"NoExtensionUnitOnNode", [](SimCameraConfig& c) { c.xuNode = 2; }, NoFault, kEFail,
         "初始化设备错误", false, kUntouchedPacket},
        {"HandshakeWrongAnswer", NoChange, [](SimXuModel& m) { m.SetHandshakeAnswer(0x58); },
         kEFail, "设备校验错误", false, kUntouchedPacket},
        {"HandshakeWriteFails", NoChange, [](SimXuModel& m) { m.FailRequest(2, 1, kSimStall); },
         kEFail, "设备校验错误", false, kUntouchedPacket},
        {"VersionReadFails", NoChange, [](SimXuModel& m) { m.FailRequest(3, 1, kSimStall); },
         kEFail, "读取设备版本号错误", false, kUntouchedPacket},
        {"PacketLengthQueryFails", NoChange, [](SimXuModel& m) { m.FailSizeQuery(6, kSimStall); },
         kEFail, "读取包长度失败", true, kDefaultPacketLength},
        {"PacketLengthZero", NoChange, [](SimXuModel& m) { m.ZeroSizeQuery(6); }, kEFail,
         "读取包长度失败", true, kDefaultPacketLength},
        {"PacketLengthBeyond16Bits", [](SimCameraConfig& c) { c.xu.packetLength = 0x10000; },
         NoFault, kEFail, "读取包长度失败", true, kDefaultPacketLength},
        {"PacketLengthLargest16Bit", [](SimCameraConfig& c) { c.xu.packetLength = 0xFFFF; },
         NoFault, kSOk, "", true, 0xFFFF},
        {"DeviceGoneAfterHandshake", NoChange, [](SimXuModel& m) { m.VanishAfter(4); }, kEFail,
         "读取设备版本号错误", false, kUntouchedPacket},
    };
}

// The bool decides whether a report callback is passed. Silent runs must give the same status and
// out-parameters as reported ones.
class Open : public testing::TestWithParam<std::tuple<bool, OpenRow>> {};

TEST_P(Open, ReturnsReportsAndStoresAsTheStepDecides) {
    const auto& [reporting, row] = GetParam();
    SimCameraConfig config;
    // Node 1 here, so NodeAddress::Node1 reaches the unit. The version and packet values are the
    // ones the rows expect to be stored.
    config.xuNode = 1;
    config.xu.versionWord = 0x0001;
    config.xu.packetLength = 48;
    row.configure(config);
    SimCamera camera(config);
    row.fault(camera.Model());
    std::vector<std::string> reports;
    OpenReport report;
    // When not reporting, the OpenReport stays empty, and DevOpen must run without calling it.
    if (reporting) {
        report = [&reports](const std::string& text) { reports.push_back(text); };
    }
    uint16_t version = kUntouchedVersion;
    uint16_t packet = kUntouchedPacket;

    EXPECT_EQ(DevOpen(&camera, NodeAddress::Node1(), &version, &packet, report), row.expected);

    EXPECT_EQ(version, row.versionStored ? 0x0001 : kUntouchedVersion);
    EXPECT_EQ(packet, row.packetLength);
    // A failing run reports once, with its step's text. A successful run reports nothing.
    if (reporting && !row.text.empty()) {
        EXPECT_EQ(reports, std::vector<std::string>{row.text});
    } else {
        EXPECT_TRUE(reports.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(CommandSet, Open,
                         testing::Combine(testing::Bool(), testing::ValuesIn(OpenRows())),
                         [](const auto& test) {
                             return std::get<1>(test.param).name +
                                    (std::get<0>(test.param) ? "_Reported" : "_Silent");
                         });

TEST(CommandSet, OpenWithMissingArgumentsReportsThemAndSendsNothing) {
    SimCamera camera;
    const NodeAddress at = NodeAddress::Id(kXuNode);
    std::vector<std::string> reports;
    const OpenReport report = [&reports](const std::string& text) { reports.push_back(text); };
    uint16_t word = 0;

    // The same word serves both outputs here. The null device must be refused before either is
    // touched.
    EXPECT_EQ(DevOpen(nullptr, at, &word, &word, report), kEFail);
    EXPECT_EQ(DevOpen(&camera, at, nullptr, &word, report), kEFail);
    EXPECT_EQ(DevOpen(&camera, at, &word, nullptr, report), kEFail);

    // Each of the three calls reports the same argument error once, and none of them reaches the
    // camera.
    EXPECT_EQ(reports, std::vector<std::string>(3, "传入参数不正确"));
    EXPECT_TRUE(camera.Model().Traffic().empty());
}

}  // namespace
