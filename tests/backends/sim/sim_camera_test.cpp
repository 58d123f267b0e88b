// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backends/sim/sim_camera.h"
#include "commands/command_set.h"

// The engine's tests trust the simulated camera to refuse what a device would refuse; these
// check that it does, talking to the model in UVC terms and to the camera in kernel-streaming
// terms.

namespace {

// kNode is the vendor node the default camera answers on (its topology marks only node 4 as
// vendor-specific). kPacket is the size the data control (selector 6) reports and insists on: a
// 31-byte set is refused with "holds 32".
constexpr uint32_t kNode = 4;
constexpr uint32_t kPacket = 32;

// One request to a model. A set sends `bytes`, and a get receives into `bytes`, so the outcome of
// a get can be read back from the Step after Send.
struct Step {
    SimDirection direction;
    uint32_t selector;
    std::vector<uint8_t> bytes;  // a get's length is the size of this buffer
};

Step Set(uint32_t selector, std::vector<uint8_t> bytes) {
    return {SimDirection::kSet, selector, std::move(bytes)};
}
// The buffer is zero-filled, so a get that the model answers partly or not at all leaves zeros.
Step Get(uint32_t selector, uint32_t length) {
    return {SimDirection::kGet, selector, std::vector<uint8_t>(length)};
}
// Builds the header with BuildSegmentHeader and sends it to selector 5. A header of any other
// length than the 10 bytes that control holds is refused, as the HeaderOfWrongLength row shows.
Step Header(uint8_t kind, uint32_t address, uint32_t count) {
    const SegmentHeader header = BuildSegmentHeader(kind, address, count);
    return Set(5, {header.begin(), header.end()});
}
// One full data packet on selector 6, every byte `fill`. The default fill is one that test data
// written elsewhere never needs to match.
Step Packet(uint8_t fill = 0x5A) {
    return Set(6, std::vector<uint8_t>(kPacket, fill));
}
// Begin and End are one-byte sets on selectors 4 and 8. The rows below show that a header needs a
// Begin first, and that End needs a header whose announced bytes have all arrived.
Step Begin() {
    return Set(4, {0x33});
}
Step End() {
    return Set(8, {0x44});
}

// Opens a session in the only order the model accepts: initialise on selector 1, then ask for the
// handshake, read its one-byte answer and complete it on selector 2. The `then` steps follow. Each
// of these steps, taken alone or out of order, is one of the refused rows below.
std::vector<Step> Session(std::vector<Step> then = {}) {
    std::vector<Step> steps = {Set(1, {0xAA}), Set(2, {0x87}), Get(2, 1), Set(2, {0xC3})};
    steps.insert(steps.end(), then.begin(), then.end());
    return steps;
}

// The length always comes from the buffer size, so a Get(6, 32) asks for 32 bytes. `step` is
// non-const because a get writes its answer into step.bytes.
Status Send(SimXuModel& model, Step& step) {
    const auto length = static_cast<uint32_t>(step.bytes.size());
    return step.direction == SimDirection::kSet
               ? model.Set(kNode, step.selector, step.bytes.data(), length)
               : model.Get(kNode, step.selector, step.bytes.data(), length);
}

// Takes `steps` by value, so anything the gets read is discarded. An ASSERT in a void helper
// returns only from the helper, so the calling test goes on after a failed step, and the message
// names that step's index.
void RunAll(SimXuModel& model, std::vector<Step> steps) {
    for (size_t i = 0; i < steps.size(); ++i) {
        ASSERT_EQ(Send(model, steps[i]), kSOk) << "step " << i;
    }
}

struct ProtocolRow {
    std::string name;
    // The model must accept every step before the last, and it must stall on the last one.
    std::vector<Step> steps;  // all succeed but the last, which the device refuses
    std::string error;        // a part of the one error it records
};

// Each row is a request sequence whose last step the model must refuse and log as a protocol
// error.
std::vector<ProtocolRow> ProtocolRows() {
    // A proper header whose last byte (index 9 of the 10) is bumped, so its checksum no longer
    // matches and the model reports "bad checksum".
    SegmentHeader badSum = BuildSegmentHeader(2, 0, kPacket);
    ++badSum[9];
    // A version request of 64 bytes. Its first two bytes are the ones ReadReportsTheBytesReturned
    // sends and has accepted, but its final padding byte is nonzero, so the padding alone is what
    // makes the model reject it.
    std::vector<uint8_t> junkRequest(64, 0);
    junkRequest[0] = 0xFE;
    junkRequest[1] = 0x07;
    junkRequest[63] = 0x01;
    // Worked counts: in CountNotWholePackets the header announces 40 bytes. The first 32-byte
    // packet fits, but the second would run to 64, past 40, so it is refused. In EndBeforeAllBytes
    // 64 bytes are announced and only 32 arrive before End. In ReadBeyondCount a read-back header
    // (kind 0x82) announces 10 bytes: one 32-byte read is allowed, and a second one is not.
    return {
        {"HandshakeBeforeInitialise", {Set(2, {0x87})}, "handshake before initialise"},
        {"HandshakeCompletedUnanswered",
         {Set(1, {0xAA}), Set(2, {0x87}), Set(2, {0xC3})},
         "completed before it was answered"},
        {"HandshakeReadUnasked", {Set(1, {0xAA}), Get(2, 1)}, "handshake read without"},
        {"BeginBeforeHandshake", {Set(1, {0xAA}), Begin()}, "begin before the handshake"},
        {"VersionBeforeHandshake", {Set(1, {0xAA}), Get(3, 2)}, "version read before"},
        {"ResetBeforeHandshake", {Set(1, {0x76})}, "reset before the handshake"},
        {"HeaderWithoutBegin", Session({Header(2, 0, kPacket)}), "header without begin"},
        {"SecondHeader", Session({Begin(), Header(2, 0, kPacket), Header(2, 0, kPacket)}),
         "second header"},
        {"BadChecksum", Session({Begin(), Set(5, {badSum.begin(), badSum.end()})}), "bad checksum"},
        {"DataWithoutHeader", Session({Begin(), Packet()}), "data packet without a write header"},
        {"DataWithoutBegin", Session({Packet()}), "data packet without a write header"},
        {"CountNotWholePackets", Session({Begin(), Header(2, 0, 40), Packet(), Packet()}),
         "packet beyond the announced count 40"},
        {"EndBeforeAllBytes", Session({Begin(), Header(2, 0, 2 * kPacket), Packet(), End()}),
         "end after 32 of 64 bytes"},
        {"EndWithoutHeader", Session({Begin(), End()}), "end without a header"},
        {"EndWithoutBegin", Session({End()}), "end without a header"},
        {"ReadInWriteTransfer", Session({Begin(), Header(2, 0, kPacket), Get(6, kPacket)}),
         "data read without a read-back header"},
        {"ReadBeyondCount",
         Session({Begin(), Header(0x82, 0, 10), Get(6, kPacket), Get(6, kPacket)}),
         "read beyond the announced count 10"},
        {"HeaderOfWrongLength", Session({Begin(), Set(5, std::vector<uint8_t>(9))}),
         "length 9 but the control holds 10"},
        {"PacketOfWrongLength",
         Session({Begin(), Header(2, 0, kPacket), Set(6, std::vector<uint8_t>(kPacket - 1))}),
         "length 31 but the control holds 32"},
        {"NoSuchControl", {Set(7, {0x00})}, "no such control"},
        {"WriteToReadOnlyControl", Session({Set(3, {0x00, 0x00})}), "read-only"},
        {"ReadOfWriteOnlyControl", {Get(1, 1)}, "write-only"},
        {"UnknownBeginByte", Session({Set(4, {0x34})}), "unknown command 0x34"},
        {"VersionRequestWithJunkPadding", {Set(9, junkRequest)}, "not a version request"},
        {"VersionReadWithoutRequest", {Get(9, 64)}, "version read without a request"},
    };
}

// Fixture parameterised by one ProtocolRow per instance.
class Protocol : public testing::TestWithParam<ProtocolRow> {};

// Replays every step but the last and requires that no error was recorded so far. This proves the
// refusal comes from the last step and not from an earlier misstep. Then the last step must stall,
// leave exactly one error containing the row's phrase, and appear in the traffic log as the final
// entry with the stall status.
TEST_P(Protocol, DeviceStallsAndRecordsTheError) {
    const ProtocolRow& row = GetParam();
    SimXuModel model;
    // The steps are copied because `row` is const, while Send writes into the buffers of gets.
    std::vector<Step> steps = row.steps;
    Step last = steps.back();
    steps.pop_back();
    RunAll(model, steps);
    ASSERT_TRUE(model.ProtocolErrors().empty());

    EXPECT_EQ(Send(model, last), kSimStall);

    const std::vector<std::string> errors = model.ProtocolErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(row.error), std::string::npos) << errors[0];
    EXPECT_EQ(model.Traffic().back().status, kSimStall);
}

// Test names come from the rows, so each row's name must be unique and a valid test identifier.
INSTANTIATE_TEST_SUITE_P(SimXuModel, Protocol, testing::ValuesIn(ProtocolRows()),
                         [](const auto& test) { return test.param.name; });

// Byte i is (i * 13 + 1) mod 256; for example, i = 20 gives 261, which is 5. Since 13 is odd, no
// byte repeats within 256 positions. So in 100 bytes, a byte that lands in the wrong place or is
// altered shows up in the comparison.
std::vector<uint8_t> Pattern(uint32_t length) {
    std::vector<uint8_t> bytes(length);
    for (uint32_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<uint8_t>(i * 13 + 1);
    }
    return bytes;
}

// Writes 100 bytes as four padded packets, then reads them back with an exact count.
std::vector<uint8_t> WriteAndReadBack(SimXuModel& model, const std::vector<uint8_t>& data) {
    // A write header of kind 2 at 0x8000 announces 128 bytes (four whole packets), even though
    // there are only 100 bytes of data. `data` must hold at least 100 bytes.
    std::vector<Step> write = Session({Begin(), Header(2, 0x8000, 4 * kPacket)});
    // Each packet starts as 0xFF and receives up to 32 data bytes, capped at 100. The packet at 96
    // takes only 4 data bytes and keeps 28 bytes of 0xFF padding.
    for (uint32_t at = 0; at < 4 * kPacket; at += kPacket) {
        Step packet = Packet(0xFF);
        std::copy(data.begin() + at, data.begin() + std::min<uint32_t>(at + kPacket, 100),
                  packet.bytes.begin());
        write.push_back(packet);
    }
    // End closes the write. A new Begin then opens a read-back (kind 0x82) at the same address
    // that announces exactly 100 bytes.
    write.push_back(End());
    write.push_back(Begin());
    write.push_back(Header(0x82, 0x8000, 100));
    RunAll(model, write);
    std::vector<uint8_t> readBack;
    // Four 32-byte reads give 128 bytes. The last read starts at 96, still inside the count of
    // 100, so it is allowed even though it runs past the count. Its tail returns the 0xFF padding
    // that was stored.
    for (int i = 0; i < 4; ++i) {
        Step packet = Get(6, kPacket);
        EXPECT_EQ(Send(model, packet), kSOk);
        readBack.insert(readBack.end(), packet.bytes.begin(), packet.bytes.end());
    }
    Step end = End();
    EXPECT_EQ(Send(model, end), kSOk);
    return readBack;
}

// Data comes back exactly as written, padding included. Memory of kind 1 at the same address was
// never written and reads as 0xFF, so each kind is its own address space. The final End leaves no
// transfer open.
TEST(SimXuModel, ServesWrittenBytesBackByKindAndAddress) {
    SimXuModel model;
    const std::vector<uint8_t> data = Pattern(100);

    const std::vector<uint8_t> readBack = WriteAndReadBack(model, data);

    std::vector<uint8_t> expected = data;
    expected.resize(4 * kPacket, 0xFF);
    EXPECT_EQ(readBack, expected);
    EXPECT_EQ(model.Memory(2, 0x8000, 4 * kPacket), expected);
    EXPECT_EQ(model.Memory(1, 0x8000, 4), std::vector<uint8_t>(4, 0xFF));
    EXPECT_TRUE(model.ProtocolErrors().empty());
    EXPECT_FALSE(model.TransferOpen());
}

// With read-back corruption armed at offset 40, only that byte of what is read is inverted. Its
// neighbour and the stored memory keep the written value, so the corruption lies in the answer and
// not in the memory.
TEST(SimXuModel, CorruptedReadBackLeavesMemoryIntact) {
    SimXuModel model;
    model.CorruptReadBack(40);
    const std::vector<uint8_t> data = Pattern(100);

    const std::vector<uint8_t> readBack = WriteAndReadBack(model, data);

    EXPECT_EQ(readBack[40], static_cast<uint8_t>(~data[40]));
    EXPECT_EQ(readBack[39], data[39]);
    EXPECT_EQ(model.Memory(2, 0x8000 + 40, 1)[0], data[40]);
}

// The reset byte on selector 1 is accepted only after a handshake (ResetBeforeHandshake is
// refused). It is counted, and it closes the session, the initialisation and the open transfer. A
// Begin straight after it therefore stalls.
TEST(SimXuModel, ResetForgetsTheSessionAndIsCounted) {
    SimXuModel model;
    RunAll(model, Session({Begin(), Set(1, {0x76})}));

    EXPECT_EQ(model.ResetCount(), 1u);
    EXPECT_FALSE(model.SessionOpen());
    EXPECT_FALSE(model.Initialised());
    EXPECT_FALSE(model.TransferOpen());
    Step begin = Begin();
    EXPECT_EQ(Send(model, begin), kSimStall);
}

// A host may probe the device again (initialise and handshake) in the middle of a transfer,
// and may give up on a transfer and begin the next one.
TEST(SimXuModel, ProbeMidTransferAndANewBeginKeepTheProtocolGoing) {
    // First transfer: 64 bytes announced at 0, and only the first packet is sent.
    SimXuModel model;
    RunAll(model, Session({Begin(), Header(2, 0, 2 * kPacket), Packet(0x11)}));
    // A full fresh initialise and handshake, plus a version read, happens while that transfer is
    // open. The second packet then still continues it, so offset 32 holds 0x22 and End completes
    // it.
    RunAll(model, Session({Get(3, 2), Packet(0x22), End()}));
    // A transfer at 0x100 is left half-sent by a second Begin. The new transfer at 0x200 then runs
    // to its End without any error.
    RunAll(model, {Begin(), Header(2, 0x100, 2 * kPacket), Packet(0x33), Begin(),
                   Header(2, 0x200, kPacket), Packet(0x44), End()});

    EXPECT_TRUE(model.ProtocolErrors().empty());
    EXPECT_EQ(model.Memory(2, 0, 2 * kPacket)[kPacket], 0x22);
    EXPECT_EQ(model.Memory(2, 0x200, 1)[0], 0x44);
}

// An armed failure counts only the sets and gets of its selector, starting from when it is armed.
// The size query on selector 6 does not count. So with a count of 2 on selector 6, the second
// packet set stalls and the first and third succeed.
TEST(SimXuModel, InjectedStatusesCountSetsAndGetsOfTheirSelector) {
    SimXuModel model;
    model.FailRequest(1, 1, kSimStall);
    Step initialise = Set(1, {0xAA});
    EXPECT_EQ(Send(model, initialise), kSimStall);
    EXPECT_FALSE(model.Initialised());  // a refused request is not acted on

    // kSFalse is a success status, so the model acts on the initialise even though the status is
    // injected.
    model.FailRequest(1, 1, kSFalse);
    EXPECT_EQ(Send(model, initialise), kSFalse);
    EXPECT_TRUE(model.Initialised());  // a success code other than 0 is acted on

    model.FailRequest(6, 2, kSimStall);
    // Three packets are announced, so even after one stalled packet, the two that are accepted
    // stay inside the count.
    RunAll(model, {Set(2, {0x87}), Get(2, 1), Set(2, {0xC3}), Begin(), Header(2, 0, 3 * kPacket)});
    uint32_t size = 0;
    EXPECT_EQ(model.GetLen(kNode, 6, &size), kSOk);
    Step packet = Packet();
    EXPECT_EQ(Send(model, packet), kSOk);
    EXPECT_EQ(Send(model, packet), kSimStall);
    EXPECT_EQ(Send(model, packet), kSOk);
}

// VanishAfter(2) lets exactly two requests through, here one set and one size query. Every request
// after that gets kSimDeviceGone, but it is still logged, which makes four entries.
TEST(SimXuModel, VanishedDeviceFailsEveryLaterRequest) {
    SimXuModel model;
    model.VanishAfter(2);
    uint32_t size = 0;
    Step initialise = Set(1, {0xAA});
    EXPECT_EQ(Send(model, initialise), kSOk);
    EXPECT_EQ(model.GetLen(kNode, 6, &size), kSOk);
    EXPECT_EQ(Send(model, initialise), kSimDeviceGone);
    EXPECT_EQ(model.GetLen(kNode, 6, &size), kSimDeviceGone);
    EXPECT_EQ(model.Traffic().size(), 4u);
}

// The log holds sets, gets and size queries alike, in call order, refused ones included. The
// version read (entry 4) returns the configured word 0x0304 low byte first, as {0x04, 0x03}. Entry
// 2 is the handshake answer. With the log disabled, further requests leave the count at 7.
TEST(SimXuModel, LogsEveryRequestInOrder) {
    SimXuConfig config;
    config.versionWord = 0x0304;
    SimXuModel model(config);
    RunAll(model, Session({Get(3, 2)}));
    uint32_t size = 0;
    ASSERT_EQ(model.GetLen(kNode, 6, &size), kSOk);
    model.FailSizeQuery(9, kSimStall);
    EXPECT_EQ(model.GetLen(kNode, 9, &size), kSimStall);

    const std::vector<SimTraffic> traffic = model.Traffic();
    ASSERT_EQ(traffic.size(), 7u);
    EXPECT_EQ(traffic[0].direction, SimDirection::kSet);
    EXPECT_EQ(traffic[0].bytes, std::vector<uint8_t>{0xAA});
    EXPECT_EQ(traffic[2].direction, SimDirection::kGet);
    EXPECT_EQ(traffic[2].bytes, std::vector<uint8_t>{0x78});
    EXPECT_EQ(traffic[4].bytes, (std::vector<uint8_t>{0x04, 0x03}));
    EXPECT_EQ(traffic[5].direction, SimDirection::kSizeQuery);
    EXPECT_EQ(traffic[5].node, kNode);
    EXPECT_EQ(traffic[5].selector, 6u);
    EXPECT_EQ(traffic[5].reportedSize, kPacket);
    EXPECT_EQ(traffic[6].status, kSimStall);

    model.SetTrafficLogEnabled(false);
    EXPECT_EQ(model.GetLen(kNode, 6, &size), kSOk);
    EXPECT_EQ(model.Traffic().size(), 7u);
}

// Builds a property request on the extension-unit property set. Callers choose the selector, the
// direction flags and the node.
KsPropertyNode Request(uint32_t selector, uint32_t flags, uint32_t node) {
    KsPropertyNode request{};
    request.set = kXuPropertySet;
    request.id = selector;
    request.flags = flags;
    request.nodeId = node;
    return request;
}

// Each refusal comes before the model: another property set, node 0 (present but not
// vendor-specific), node 99 (beyond the five nodes), and flags without the node bit. `returned`,
// seeded with 7, ends at 0, and none of these reaches the traffic log. A zero-length get with no
// buffer is a size query, answered with kMoreData and 32.
TEST(SimCamera, AnswersOnlyItsPropertySetOnItsVendorNode) {
    SimCamera camera;
    uint8_t byte = 0xAA;
    uint32_t returned = 7;
    KsPropertyNode otherSet = Request(1, kKsNodeSet, kNode);
    otherSet.set = kCaptureCategory;

    EXPECT_EQ(camera.KsProperty(otherSet, &byte, 1, &returned), kSetNotFound);
    EXPECT_EQ(camera.KsProperty(Request(1, kKsNodeSet, 0), &byte, 1, &returned), kNotFound);
    EXPECT_EQ(camera.KsProperty(Request(1, kKsNodeSet, 99), &byte, 1, &returned), kNotFound);
    EXPECT_EQ(camera.KsProperty(Request(1, kKsPropertyTypeSet, kNode), &byte, 1, &returned),
              kEInvalidArg);
    EXPECT_EQ(returned, 0u);
    EXPECT_TRUE(camera.Model().Traffic().empty());

    EXPECT_EQ(camera.KsProperty(Request(1, kKsNodeSet, kNode), &byte, 1, &returned), kSOk);
    EXPECT_EQ(camera.KsProperty(Request(6, kKsNodeGet, kNode), nullptr, 0, &returned), kMoreData);
    EXPECT_EQ(returned, kPacket);
    EXPECT_EQ(camera.Model().Traffic().size(), 2u);
}

// The length alone decides: with a valid buffer but length 0, the camera still treats the get as a
// size query, leaves the byte untouched and logs a kSizeQuery.
TEST(SimCamera, AGetOfLengthZeroIsASizeQueryWhateverTheBuffer) {
    SimCamera camera;
    uint8_t byte = 0xAA;
    uint32_t returned = 0;
    EXPECT_EQ(camera.KsProperty(Request(6, kKsNodeGet, kNode), &byte, 0, &returned), kMoreData);
    EXPECT_EQ(returned, kPacket);
    EXPECT_EQ(byte, 0xAA);
    ASSERT_EQ(camera.Model().Traffic().size(), 1u);
    EXPECT_EQ(camera.Model().Traffic()[0].direction, SimDirection::kSizeQuery);
}

// Selector 9 takes a 64-byte version request, zero-padded after its first two bytes, and then
// answers a 64-byte get. `returned` reports all 64 bytes. The first two answer bytes are the ones
// the default model reports.
TEST(SimCamera, ReadReportsTheBytesReturned) {
    SimCamera camera;
    const uint8_t request[64] = {0xFE, 0x07};
    uint8_t answer[64] = {};
    uint32_t returned = 0;
    ASSERT_EQ(camera.KsProperty(Request(9, kKsNodeSet, kNode), const_cast<uint8_t*>(request), 64,
                                &returned),
              kSOk);
    ASSERT_EQ(camera.KsProperty(Request(9, kKsNodeGet, kNode), answer, 64, &returned), kSOk);
    EXPECT_EQ(returned, 64u);
    EXPECT_EQ(answer[0], 0x13);
    EXPECT_EQ(answer[1], 0x02);
}

// Returns one node type per index of the camera's topology, in index order.
std::vector<Guid> TypesOf(SimCamera& camera) {
    std::unique_ptr<Topology> topology;
    EXPECT_EQ(camera.OpenTopology(&topology), kSOk);
    uint32_t count = 0;
    EXPECT_EQ(topology->NodeCount(&count), kSOk);
    std::vector<Guid> types(count);
    for (uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(topology->NodeType(i, &types[i]), kSOk);
    }
    return types;
}

// The default topology has five nodes, and only node 4 is vendor-specific. Moving the unit to node
// 7 extends the list to eight nodes. A second unit at 2 marks node 2, while node 4 keeps the
// default list's vendor type but has no model behind it.
TEST(SimCamera, TopologyHasTheVendorNodesAmongOthers) {
    SimCamera plain;
    const std::vector<Guid> types = TypesOf(plain);
    ASSERT_EQ(types.size(), 5u);
    for (uint32_t i = 0; i < types.size(); ++i) {
        EXPECT_EQ(types[i] == kNodeTypeDevSpecific, i == kNode) << i;
    }

    SimCameraConfig config;
    config.xuNode = 7;
    config.secondXuNode = 2;
    SimCamera twoUnits(config);
    const std::vector<Guid> extended = TypesOf(twoUnits);
    ASSERT_EQ(extended.size(), 8u);
    EXPECT_EQ(extended[7], kNodeTypeDevSpecific);
    EXPECT_EQ(extended[2], kNodeTypeDevSpecific);
    EXPECT_EQ(extended[4], kNodeTypeDevSpecific);  // the default list's own vendor node
    EXPECT_NE(extended[5], kNodeTypeDevSpecific);
    EXPECT_NE(twoUnits.ModelAt(2), nullptr);
    EXPECT_EQ(twoUnits.ModelAt(4), nullptr);  // vendor-specific, but nothing answers there
}

// Each camera shows one discovery fault. Missing interfaces give kENoInterface. An empty topology
// opens fine but counts zero nodes. An unreadable type fails only for its own node, while node 0
// still reads. Index 5 fails because it is past the five nodes.
TEST(SimCamera, DiscoveryFaults) {
    std::unique_ptr<XuControl> control;
    std::unique_ptr<Topology> topology;
    uint32_t count = 0;
    Guid type{};

    SimCameraConfig faults;
    faults.noControl = true;
    faults.noTopology = true;
    SimCamera bare(faults);
    EXPECT_EQ(bare.OpenControl(&control), kENoInterface);
    EXPECT_EQ(bare.OpenTopology(&topology), kENoInterface);

    // The config is reset between cameras so that one fault's flags do not carry into the next
    // camera.
    faults = SimCameraConfig{};
    faults.zeroNodes = true;
    SimCamera empty(faults);
    ASSERT_EQ(empty.OpenTopology(&topology), kSOk);
    EXPECT_EQ(topology->NodeCount(&count), kSOk);
    EXPECT_EQ(count, 0u);

    faults = SimCameraConfig{};
    faults.unreadableNodeTypes = {kNode};
    SimCamera unreadable(faults);
    ASSERT_EQ(unreadable.OpenTopology(&topology), kSOk);
    EXPECT_TRUE(Failed(topology->NodeType(kNode, &type)));
    EXPECT_EQ(topology->NodeType(0, &type), kSOk);
    EXPECT_TRUE(Failed(topology->NodeType(5, &type)));
}

// The unit at node 2 is given a wrong handshake answer, so its handshake fails while node 4's
// succeeds. It logs three requests (initialise, handshake set, handshake read), with no completion
// after the bad answer. Node 4 logs all four. The two sessions are independent.
TEST(SimCamera, SecondUnitIsADeviceOfItsOwn) {
    SimCameraConfig config;
    config.secondXuNode = 2;
    SimCamera camera(config);
    camera.ModelAt(2)->SetHandshakeAnswer(0x00);

    EXPECT_EQ(DevInit(&camera, NodeAddress::Id(2)), kSOk);
    EXPECT_EQ(DevHandshake(&camera, NodeAddress::Id(2)), kEFail);
    EXPECT_EQ(DevInit(&camera, NodeAddress::Id(kNode)), kSOk);
    EXPECT_EQ(DevHandshake(&camera, NodeAddress::Id(kNode)), kSOk);

    EXPECT_FALSE(camera.ModelAt(2)->SessionOpen());
    EXPECT_TRUE(camera.Model().SessionOpen());
    EXPECT_EQ(camera.ModelAt(2)->Traffic().size(), 3u);
    EXPECT_EQ(camera.Model().Traffic().size(), 4u);
}

}  // namespace
