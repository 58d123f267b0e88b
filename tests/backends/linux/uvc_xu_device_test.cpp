// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>
#include <linux/usb/video.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

#include "backends/linux/linux_status.h"
#include "backends/linux/uvc_topology.h"
#include "backends/linux/uvc_xu_device.h"
#include "device/xu_transport.h"
#include "tests/backends/linux/descriptor_builder.h"

namespace {

// The descriptor the fake open hands out. close and every query check for it, so a stray or reused
// descriptor shows up.
constexpr int kFd = 7;

// A copy of the fields of each uvc_xu_control_query the driver saw, taken before it writes any
// answer.
struct SeenQuery {
    int fd;
    uint8_t unit;
    uint8_t selector;
    uint8_t query;
    uint16_t size;
    std::vector<uint8_t> sent;  // the buffer as the driver received it
};

// Stands in for the uvcvideo driver: records each query and answers from a script.
struct ScriptedDriver {
    // Each query is recorded in call order, including failed ones, so tests can count ioctls.
    std::vector<SeenQuery> queries;
    std::deque<int> errnos;       // one per query; 0 once used up
    std::vector<uint8_t> answer;  // what a successful get writes
    // The paths passed to open. Together with closes, this shows how often the node was opened and
    // closed.
    std::vector<std::string> opened;
    int closes = 0;
    // When non-zero, open returns its negation, and no descriptor is created.
    int openErrno = 0;

    // The lambdas capture this, so the driver must outlive every device and control built from the
    // returned io.
    LinuxDeviceIo Io() {
        LinuxDeviceIo io;
        io.open = [this](const std::string& path) {
            opened.push_back(path);
            return openErrno != 0 ? -openErrno : kFd;
        };
        io.close = [this](int fd) {
            EXPECT_EQ(fd, kFd);
            ++closes;
        };
        // Capability queries always fail, so the code under test must work from the descriptors
        // alone.
        io.queryCap = [](int, v4l2_capability*) { return ENOTTY; };
        io.xuQuery = [this](int fd, uvc_xu_control_query* q) {
            std::vector<uint8_t> sent;
            // A size of 0 with a null buffer records an empty payload. Otherwise the bytes are
            // copied as the caller's buffer held them, which for a set is the command sent.
            if (q->data != nullptr) {
                sent.assign(q->data, q->data + q->size);
            }
            queries.push_back({fd, q->unit, q->selector, q->query, q->size, sent});
            // Each query consumes at most one scripted errno. When the deque is empty, the query
            // succeeds.
            const int error = errnos.empty() ? 0 : errnos.front();
            if (!errnos.empty()) {
                errnos.pop_front();
            }
            // Only successful gets are answered: min(size, answer.size()) bytes are copied. With
            // answer {0x40, 0x01} and a 2-byte GET_LEN, the caller reads both bytes.
            if (error == 0 && q->query != UVC_SET_CUR) {
                const size_t count = std::min<size_t>(q->size, answer.size());
                std::copy(answer.begin(), answer.begin() + static_cast<std::ptrdiff_t>(count),
                          q->data);
            }
            // The error is returned as a positive errno.
            return error;
        };
        return io;
    }
};

// Camera terminal 1, processing unit 2, our extension unit 3, output terminal 4 and another
// vendor's extension unit 5.
VideoFunction TestFunction() {
    // The output terminal's source is unit 5, so both extension units lie in the function.
    const Bytes bytes = Join(
        {DeviceDescriptor(), Configuration(1, {CameraFunction(0, 0x0110,
                                                              {ExtensionUnit(3, kXuPropertySet, 2),
                                                               ExtensionUnit(5, kOtherVendorXu, 3)},
                                                              4, 5)})});
    std::vector<VideoFunction> functions = ParseVideoFunctions(bytes.data(), bytes.size(), 1);
    EXPECT_EQ(functions.size(), 1u);
    // at(0) throws if parsing gave no function, instead of reading an empty vector.
    return functions.at(0);
}

// Fills the request in the aggregate's member order, with a trailing 0. The set defaults to ours,
// so most cases only vary flags, node and selector.
KsPropertyNode Request(uint32_t flags, uint32_t node, uint32_t selector,
                       const Guid& set = kXuPropertySet) {
    return KsPropertyNode{set, selector, flags, node, 0};
}

class UvcXuDeviceTest : public ::testing::Test {
  protected:
    // 0x200 zero bytes make any later get succeed with zeros unless a test replaces the answer.
    // Open is expected to report errno 0 on success.
    UvcXuDeviceTest() {
        driver.answer.assign(0x200, 0);
        int error = -1;
        EXPECT_EQ(UvcXuDevice::Open("/dev/video0", TestFunction(), driver.Io(), &device, &error),
                  kSOk);
        EXPECT_EQ(error, 0);
        EXPECT_EQ(device->OpenControl(&control), kSOk);
    }

    // Callers that do not care about the returned length get a scratch value.
    Status Ask(const KsPropertyNode& request, void* data, uint32_t length,
               uint32_t* returned = nullptr) {
        uint32_t ignored = 0;
        return control->KsProperty(request, data, length, returned ? returned : &ignored);
    }

    ScriptedDriver driver;
    std::shared_ptr<UvcXuDevice> device;
    std::unique_ptr<XuControl> control;
};

}  // namespace

// A get with no buffer and length 0 is a size query. The driver's two bytes {0x40, 0x01} are read
// little-endian as 0x0140 = 320, and the request ends with kMoreData carrying that length.
TEST_F(UvcXuDeviceTest, SizeQueryIsGetLenAnsweredWithMoreDataAndTheLittleEndianSize) {
    driver.answer = {0x40, 0x01};
    uint32_t returned = 0;
    EXPECT_EQ(Ask(Request(kKsNodeGet, 3, 6), nullptr, 0, &returned), kMoreData);
    EXPECT_EQ(returned, 0x140u);
    ASSERT_EQ(driver.queries.size(), 1u);
    const SeenQuery& q = driver.queries[0];
    EXPECT_EQ(q.fd, kFd);
    EXPECT_EQ(q.unit, 3);
    EXPECT_EQ(q.selector, 6);
    EXPECT_EQ(q.query, UVC_GET_LEN);
    EXPECT_EQ(q.size, 2);

    // The transport's own length query reads the same answer.
    uint32_t length = 0;
    EXPECT_EQ(XuNodeGetLength(device.get(), 3, 6, &length), kSOk);
    EXPECT_EQ(length, 0x140u);
}

// returned starts at 99 so the test shows that a set reports 0 bytes back.
TEST_F(UvcXuDeviceTest, SetAndGetAreSetCurAndGetCurWithTheCallersBytes) {
    uint8_t command[1] = {0xAA};
    uint32_t returned = 99;
    EXPECT_EQ(Ask(Request(kKsNodeSet, 3, 1), command, 1, &returned), kSOk);
    EXPECT_EQ(returned, 0u);

    driver.answer = {0x02, 0x01};
    uint8_t word[2] = {};
    EXPECT_EQ(Ask(Request(kKsNodeGet, 3, 3), word, 2, &returned), kSOk);
    EXPECT_EQ(returned, 2u);
    EXPECT_EQ(word[0], 0x02);
    EXPECT_EQ(word[1], 0x01);

    ASSERT_EQ(driver.queries.size(), 2u);
    EXPECT_EQ(driver.queries[0].query, UVC_SET_CUR);
    EXPECT_EQ(driver.queries[0].unit, 3);
    EXPECT_EQ(driver.queries[0].selector, 1);
    EXPECT_EQ(driver.queries[0].sent, std::vector<uint8_t>{0xAA});
    EXPECT_EQ(driver.queries[1].query, UVC_GET_CUR);
    EXPECT_EQ(driver.queries[1].selector, 3);
    EXPECT_EQ(driver.queries[1].size, 2);
}

// Each errno is tried for set and get, with length 0 (a size query, see above) and length 4. The
// mapping must not depend on which query failed. A following successful get must clear both the
// errno and the name.
TEST_F(UvcXuDeviceTest, DriverErrorsBecomeFailuresAndTheErrnoStaysVisible) {
    const struct {
        int error;
        uint32_t status;
        const char* name;  // what a failure's cause shows
    } cases[] = {
        {ENOENT, 0x80070490u, "ENOENT"},                    // no such control
        {ENOBUFS, 0x8007007Au, "ENOBUFS"},                  // length differs from the control's
        {EIO, 0x8007045Du, "EIO"},                          // transfer failed
        {EPIPE, 0x8007001Fu, "EPIPE"},                      // the device stalled
        {EHOSTDOWN, 0xA0000000u | EHOSTDOWN, "EHOSTDOWN"},  // no Win32 counterpart
    };
    for (const auto& c : cases) {
        for (const uint32_t flags : {kKsNodeSet, kKsNodeGet}) {
            for (const uint32_t length : {0u, 4u}) {
                // The single scripted error is consumed by this request's only query, so the
                // follow-up get succeeds.
                driver.errnos = {c.error};
                uint8_t data[4] = {};
                const Status status = Ask(Request(flags, 3, 6), data, length);
                EXPECT_EQ(status, static_cast<Status>(c.status))
                    << "errno " << c.error << " flags " << flags << " length " << length;
                EXPECT_EQ(device->LastErrno(), c.error);
                EXPECT_EQ(control->LastErrorName(), c.name);
                uint8_t byte = 0;
                EXPECT_EQ(Ask(Request(kKsNodeGet, 3, 2), &byte, 1), kSOk);
                EXPECT_EQ(device->LastErrno(), 0);
                EXPECT_EQ(control->LastErrorName(), "");
            }
        }
    }
}

// A job's channel keeps its own failure's name, whatever another thread's channel on the same
// node sent since.
TEST_F(UvcXuDeviceTest, EachChannelNamesItsOwnLatestFailure) {
    // Both controls share one device and one descriptor.
    std::unique_ptr<XuControl> other;
    ASSERT_EQ(device->OpenControl(&other), kSOk);
    driver.errnos = {EPIPE};
    uint8_t data[4] = {};
    EXPECT_TRUE(Failed(Ask(Request(kKsNodeSet, 3, 6), data, 4)));
    uint32_t returned = 0;
    // The other control's success must not clear or overwrite the name held by the first control.
    EXPECT_EQ(other->KsProperty(Request(kKsNodeGet, 3, 2), data, 1, &returned), kSOk);
    EXPECT_EQ(control->LastErrorName(), "EPIPE");
    EXPECT_EQ(other->LastErrorName(), "");
}

// Each case must be rejected before any ioctl. A foreign unit or set gives kSetNotFound. A
// non-extension entity, an unknown node, node 0, or a selector wider than the query's 8-bit
// selector gives kNotFound. Bad flags and a null buffer give argument errors. 0x10000 does not fit
// the query's 16-bit size field.
TEST_F(UvcXuDeviceTest, RequestsTheDriverCannotServeFailWithoutAnIoctl) {
    uint8_t data[4] = {};
    const struct {
        const char* name;
        KsPropertyNode request;
        void* data;
        uint32_t length;
        Status expected;
    } cases[] = {
        {"another vendor's unit", Request(kKsNodeGet, 5, 2), data, 1, kSetNotFound},
        {"another set on our unit", Request(kKsNodeSet, 3, 2, kOtherVendorXu), data, 1,
         kSetNotFound},
        {"processing unit", Request(kKsNodeGet, 2, 2), data, 1, kNotFound},
        {"output terminal size query", Request(kKsNodeGet, 4, 6), nullptr, 0, kNotFound},
        {"node without entity", Request(kKsNodeSet, 9, 2), data, 1, kNotFound},
        {"node 0", Request(kKsNodeGet, 0, 2), data, 1, kNotFound},
        {"selector beyond 8 bits", Request(kKsNodeGet, 3, 0x106), data, 1, kNotFound},
        {"no topology flag", Request(kKsPropertyTypeGet, 3, 2), data, 1, kEInvalidArg},
        {"get and set at once", Request(kKsNodeGet | kKsNodeSet, 3, 2), data, 1, kEInvalidArg},
        {"buffer missing", Request(kKsNodeGet, 3, 2), nullptr, 4, kEPointer},
        {"longer than any control", Request(kKsNodeSet, 3, 6), data, 0x10000,
         static_cast<Status>(0x8007007Au)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Ask(c.request, c.data, c.length), c.expected) << c.name;
    }
    // Proves none of the rejected requests reached the driver.
    EXPECT_TRUE(driver.queries.empty());
    // Through the transport, such a set is a plain failure.
    const uint8_t byte = 0xAA;
    // The transport's set on another vendor's unit reduces to kEFail and still issues no query.
    EXPECT_EQ(XuNodeSet(device.get(), 5, 1, &byte, 1), kEFail);
    EXPECT_TRUE(driver.queries.empty());
}

// The device and each control share the descriptor. Resetting the device and the first control
// must not close it while the second control lives.
TEST_F(UvcXuDeviceTest, TheNodeIsOpenedOnceAndClosedAfterTheLastControl) {
    std::unique_ptr<XuControl> second;
    ASSERT_EQ(device->OpenControl(&second), kSOk);
    uint8_t byte = 0;
    EXPECT_EQ(Ask(Request(kKsNodeGet, 3, 2), &byte, 1), kSOk);
    device.reset();
    control.reset();
    EXPECT_EQ(driver.closes, 0);
    // A control outliving its device still reaches the same descriptor.
    EXPECT_EQ(second->KsProperty(Request(kKsNodeGet, 3, 2), &byte, 1, nullptr), kSOk);
    second.reset();
    // Opened exactly once, even though three owners held the descriptor.
    EXPECT_EQ(driver.opened, std::vector<std::string>{"/dev/video0"});
    EXPECT_EQ(driver.closes, 1);
    ASSERT_EQ(driver.queries.size(), 2u);
    // The second query is the one made after the device was gone, and it still used kFd.
    EXPECT_EQ(driver.queries[1].fd, kFd);
}

// A failed open leaves no device and never calls close, because no descriptor exists. The errno
// comes back through the out-parameter.
TEST(UvcXuDeviceOpen, PermissionDeniedKeepsTheErrno) {
    ScriptedDriver driver;
    driver.openErrno = EACCES;
    std::shared_ptr<UvcXuDevice> device;
    int error = 0;
    EXPECT_EQ(UvcXuDevice::Open("/dev/video0", TestFunction(), driver.Io(), &device, &error),
              static_cast<Status>(0x80070005u));
    EXPECT_EQ(error, EACCES);
    EXPECT_FALSE(device);
    EXPECT_EQ(driver.closes, 0);
}

// The device is built directly on kFd, so no open happens. The node count is 6 for ids 1 to 5:
// node ids equal unit ids, and 0 is counted but has no entity.
TEST(UvcTopology, NodeIdsAreUnitIdsAndEveryExtensionUnitIsVendorSpecific) {
    ScriptedDriver driver;
    UvcXuDevice device(kFd, TestFunction(), driver.Io());
    std::unique_ptr<Topology> topology;
    ASSERT_EQ(device.OpenTopology(&topology), kSOk);
    uint32_t count = 0;
    ASSERT_EQ(topology->NodeCount(&count), kSOk);
    EXPECT_EQ(count, 6u);

    Guid types[6] = {};
    Status statuses[6] = {};
    for (uint32_t node = 0; node < count; ++node) {
        statuses[node] = topology->NodeType(node, &types[node]);
    }
    EXPECT_TRUE(Failed(statuses[0]));  // no entity has id 0
    for (uint32_t node = 1; node < count; ++node) {
        EXPECT_EQ(statuses[node], kSOk) << node;
    }
    // Both extension units are device-specific, including unit 5 with another vendor's code.
    EXPECT_EQ(types[3], kNodeTypeDevSpecific);
    EXPECT_EQ(types[5], kNodeTypeDevSpecific);
    for (const uint32_t node : {1u, 2u, 4u}) {
        EXPECT_NE(types[node], kNodeTypeDevSpecific) << node;
    }
    // The camera terminal, processing unit and output terminal must all get distinct types.
    EXPECT_NE(types[1], types[2]);
    EXPECT_NE(types[2], types[4]);
    // One past the count must fail, not wrap or clamp.
    EXPECT_TRUE(Failed(topology->NodeType(6, &types[0])));
}

// Each kind gets its own type, and terminals are further split by terminal type.
TEST(UvcNodeType, EachKindOfEntityHasItsOwnType) {
    const auto entity = [](UvcEntityKind kind, uint16_t terminalType = 0) {
        UvcEntity e;
        e.id = 1;
        e.kind = kind;
        e.terminalType = terminalType;
        return e;
    };
    const UvcEntity entities[] = {
        entity(UvcEntityKind::kInputTerminal, kIttCamera),
        entity(UvcEntityKind::kInputTerminal, 0x0401),  // composite connector
        entity(UvcEntityKind::kOutputTerminal, kTtStreaming),
        entity(UvcEntityKind::kOutputTerminal, 0x0301),  // display
        entity(UvcEntityKind::kSelectorUnit),
        entity(UvcEntityKind::kProcessingUnit),
        entity(UvcEntityKind::kEncodingUnit),
    };
    std::vector<Guid> seen;
    for (const UvcEntity& e : entities) {
        const Guid type = UvcNodeType(e);
        EXPECT_NE(type, kNodeTypeDevSpecific);
        for (const Guid& earlier : seen) {
            EXPECT_NE(type, earlier) << GuidText(type);
        }
        seen.push_back(type);
    }
    // A streaming terminal maps to the same type whether it is an input or an output, so for
    // terminals the type follows terminalType rather than direction.
    EXPECT_EQ(UvcNodeType(entity(UvcEntityKind::kInputTerminal, kTtStreaming)),
              UvcNodeType(entity(UvcEntityKind::kOutputTerminal, kTtStreaming)));
}
