// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "backends/sim/sim_camera.h"
#include "backends/sim/sim_platform.h"
#include "device/skipped_summary.h"
#include "discovery/discovery.h"

namespace {

// Holds the three parallel arrays that EnumVideoDevices fills slot by slot. nodeIds is
// value-initialised so unused slots hold zeros.
struct Table {
    MonikerTable monikers;
    FilterTable filters;
    NodeIdTable nodeIds{};
};

// Each entry gets its own SimCamera as its filter. Only the product id varies, which keeps plugged
// entries apart.
SimDeviceEntry Camera(SimCameraConfig config = {}, const char* name = "Cam",
                      uint16_t productId = 0x0102) {
    SimDeviceEntry entry;
    entry.friendlyName = name;
    entry.devicePath = SimDevicePath(0x1d6b, productId, 1);
    entry.filter = std::make_shared<SimCamera>(std::move(config));
    return entry;
}

// The cast holds only for entries made by Camera, which always stores a SimCamera.
SimCamera& SimOf(const SimDeviceEntry& entry) {
    return static_cast<SimCamera&>(*entry.filter);
}

// Counts leading slots holding both a moniker and a filter. It stops at the first gap or at
// kDeviceTableSlots, so a skipped device that left a hole would show up as a lower count.
int UsedSlots(const Table& table) {
    int used = 0;
    while (used < kDeviceTableSlots && table.monikers[used] && table.filters[used]) {
        ++used;
    }
    return used;
}

}  // namespace

// Node 4 answers the handshake with 0x55, which discovery treats as a refusal. It then tries the
// second vendor node, 5, and records that node.
TEST(Discovery, SecondVendorNodeWinsWhenTheFirstRefusesTheHandshake) {
    SimCameraConfig config;
    config.xuNode = 4;
    config.secondXuNode = 5;
    SimDeviceEntry entry = Camera(config);
    SimOf(entry).ModelAt(4)->SetHandshakeAnswer(0x55);
    SimPlatform platform;
    platform.Plug(entry);

    Table table;
    ASSERT_EQ(EnumVideoDevices(platform, table.monikers, table.filters, table.nodeIds), 1);
    EXPECT_EQ(table.nodeIds[0], 5u);

    // The refusing node saw the initialise and both first handshake steps, and no 0xC3.
    const std::vector<SimTraffic> traffic = SimOf(entry).ModelAt(4)->Traffic();
    ASSERT_EQ(traffic.size(), 3u);
    EXPECT_EQ(traffic[0].selector, 1u);
    EXPECT_EQ(traffic[0].bytes, std::vector<uint8_t>{0xAA});
    EXPECT_EQ(traffic[1].bytes, std::vector<uint8_t>{0x87});
    EXPECT_EQ(traffic[2].direction, SimDirection::kGet);
    // The get records the byte the model answered, 0x55.
    EXPECT_EQ(traffic[2].bytes, std::vector<uint8_t>{0x55});
}

// Node 4 answers correctly, so probing stops there and node 6 sees no traffic.
TEST(Discovery, FirstAnsweringVendorNodeWinsAndTheSecondIsNeverProbed) {
    SimCameraConfig config;
    config.xuNode = 4;
    config.secondXuNode = 6;
    SimDeviceEntry entry = Camera(config);
    SimPlatform platform;
    platform.Plug(entry);

    Table table;
    ASSERT_EQ(EnumVideoDevices(platform, table.monikers, table.filters, table.nodeIds), 1);
    EXPECT_EQ(table.nodeIds[0], 4u);
    EXPECT_TRUE(SimOf(entry).ModelAt(6)->Traffic().empty());
    // Discovery leaves the accepted device's command channel initialised.
    EXPECT_TRUE(SimOf(entry).ModelAt(4)->SessionOpen());
}

// breakIt runs before the camera is built, setting entry flags or config. breakCamera runs on the
// built camera for states a config cannot express.
struct RejectCase {
    const char* name;
    void (*breakIt)(SimDeviceEntry& entry, SimCameraConfig& config);
    void (*breakCamera)(SimCamera& camera) = nullptr;  // what only the made camera can have
};

class DiscoveryRejects : public ::testing::TestWithParam<RejectCase> {};

TEST_P(DiscoveryRejects, SkipsTheBrokenDeviceAndKeepsTheNextOne) {
    // The entry is only scratch space for breakIt's flags. Camera builds a fresh entry from the
    // config, so the flags are copied across afterwards.
    SimDeviceEntry broken;
    SimCameraConfig config;
    GetParam().breakIt(broken, config);
    SimDeviceEntry entry = Camera(config, "Broken");
    if (GetParam().breakCamera != nullptr) {
        GetParam().breakCamera(SimOf(entry));
    }
    entry.propertyBagFails = broken.propertyBagFails;
    entry.devicePathUnreadable = broken.devicePathUnreadable;
    entry.bindFails = broken.bindFails;
    SimPlatform platform;
    platform.Plug(entry);
    // A good camera with another product id follows the broken one. It must land in slot 0,
    // leaving one used slot and no gap.
    platform.Plug(Camera({}, "Good", 0x0200));

    Table table;
    ASSERT_EQ(EnumVideoDevices(platform, table.monikers, table.filters, table.nodeIds), 1);
    std::string label;
    ASSERT_TRUE(GetDeviceLabel(table.monikers[0].get(), &label));
    // rfind at position 0 is a starts-with test, since the label continues past the name with the
    // vendor and product text.
    EXPECT_EQ(label.rfind("Good", 0), 0u) << label;
    EXPECT_EQ(UsedSlots(table), 1);
    // A camera held for another job must see no traffic at all, not even the initialise.
    if (GetParam().breakCamera != nullptr) {
        EXPECT_TRUE(SimOf(entry).Model().Traffic().empty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, DiscoveryRejects,
    ::testing::Values(
        RejectCase{"NoPropertyBag",
                   [](SimDeviceEntry& e, SimCameraConfig&) { e.propertyBagFails = true; }},
        RejectCase{"NoDevicePath",
                   [](SimDeviceEntry& e, SimCameraConfig&) { e.devicePathUnreadable = true; }},
        RejectCase{"FilterCannotBind",
                   [](SimDeviceEntry& e, SimCameraConfig&) { e.bindFails = true; }},
        RejectCase{"NoTopology", [](SimDeviceEntry&, SimCameraConfig& c) { c.noTopology = true; }},
        RejectCase{"NoNodes", [](SimDeviceEntry&, SimCameraConfig& c) { c.zeroNodes = true; }},
        RejectCase{"NoControl", [](SimDeviceEntry&, SimCameraConfig& c) { c.noControl = true; }},
        RejectCase{"VendorNodeTypeUnreadable",
                   [](SimDeviceEntry&, SimCameraConfig& c) { c.unreadableNodeTypes = {4}; }},
        // Another program's job: the probe's initialise would abort it, so nothing is sent.
        RejectCase{"HeldForAnotherProgramsJob", [](SimDeviceEntry&, SimCameraConfig&) {},
                   [](SimCamera& camera) { camera.HoldElsewhere("dovrane-cli (pid 4242)"); }}),
    [](const auto& p) { return std::string(p.param.name); });

// Eleven cameras with product ids 0x0100 to 0x010A are plugged. Enumeration returns 10 once the
// table is full and never sends anything to the eleventh.
TEST(Discovery, TableHoldsTenDevicesAndTheEleventhIsNeverProbed) {
    SimPlatform platform;
    std::vector<SimDeviceEntry> entries;
    for (uint16_t i = 0; i < 11; ++i) {
        entries.push_back(Camera({}, "Cam", static_cast<uint16_t>(0x0100 + i)));
        platform.Plug(entries.back());
    }
    Table table;
    EXPECT_EQ(EnumVideoDevices(platform, table.monikers, table.filters, table.nodeIds), 10);
    EXPECT_EQ(UsedSlots(table), 10);
    EXPECT_TRUE(SimOf(entries[10]).Model().Traffic().empty());
}

// With nothing plugged, and again with a camera plugged but enumeration failing, the result is -1
// and no slot is filled.
TEST(Discovery, EnumerationThatCannotStartOrIsEmptyLeavesTheTableAlone) {
    SimPlatform platform;
    Table table;
    EXPECT_EQ(EnumVideoDevices(platform, table.monikers, table.filters, table.nodeIds), -1);
    platform.Plug(Camera());
    platform.SetEnumerationFails(true);
    EXPECT_EQ(EnumVideoDevices(platform, table.monikers, table.filters, table.nodeIds), -1);
    EXPECT_EQ(UsedSlots(table), 0);
}

struct LabelCase {
    const char* name;
    const char* friendlyName;  // null: unreadable
    const char* devicePath;    // null: unreadable
    const char* label;
};

class DeviceLabel : public ::testing::TestWithParam<LabelCase> {};

// The label is the friendly name, four spaces, then the path upper-cased and cut to the VID&PID
// part. A path without a vid marker is upper-cased whole. An unreadable name leaves the spaces in
// front, while an unreadable path leaves the name alone with no spaces.
TEST_P(DeviceLabel, JoinsNameFourSpacesAndTheVendorProductText) {
    const LabelCase& c = GetParam();
    SimDeviceEntry entry = Camera();
    // An empty string paired with the unreadable flag models a property that cannot be read.
    entry.friendlyName = c.friendlyName ? c.friendlyName : "";
    entry.friendlyNameUnreadable = c.friendlyName == nullptr;
    entry.devicePath = c.devicePath ? c.devicePath : "";
    entry.devicePathUnreadable = c.devicePath == nullptr;
    SimPlatform platform;
    platform.Plug(entry);
    std::vector<std::shared_ptr<DeviceMoniker>> monikers;
    ASSERT_EQ(platform.EnumerateVideoInputs(&monikers), kSOk);
    std::string label = "unchanged";
    ASSERT_TRUE(GetDeviceLabel(monikers[0].get(), &label));
    EXPECT_EQ(label, c.label);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, DeviceLabel,
    ::testing::Values(
        LabelCase{"VidPid", "USB Camera", "\\\\?\\usb#vid_abcd&pid_1234&mi_00#6&1#{guid}",
                  "USB Camera    VID_ABCD&PID_1234"},
        LabelCase{"NoVid", "Cam", "root#image#0000#{x}", "Cam    ROOT#IMAGE#0000#{X}"},
        LabelCase{"NameUnreadable", nullptr, "usb#vid_abcd&pid_1234", "    VID_ABCD&PID_1234"},
        LabelCase{"PathUnreadable", "Cam", nullptr, "Cam"},
        LabelCase{"ChineseName", "摄像头", "usb#VID_1D6B&PID_0102#x",
                  "摄像头    VID_1D6B&PID_0102"}),
    [](const auto& p) { return std::string(p.param.name); });

// A property bag that fails to open returns false without writing the label, and so does a null
// moniker.
TEST(DeviceLabel, UnopenablePropertyBagLeavesTheLabelAlone) {
    SimDeviceEntry entry = Camera();
    entry.propertyBagFails = true;
    SimPlatform platform;
    platform.Plug(entry);
    std::vector<std::shared_ptr<DeviceMoniker>> monikers;
    platform.EnumerateVideoInputs(&monikers);
    std::string label = "unchanged";
    EXPECT_FALSE(GetDeviceLabel(monikers[0].get(), &label));
    EXPECT_FALSE(GetDeviceLabel(nullptr, &label));
    EXPECT_EQ(label, "unchanged");
}

// An empty list gives an empty string. Otherwise the reasons after each "path: " prefix are
// counted in one line, with "node" singular for a count of one. AnyHeldForAJob spots an entry
// whose reason begins with kHeldForAJob followed by the holder.
TEST(SkippedSummary, CountsTheNodesAndTheirReasonsInOneLine) {
    EXPECT_EQ(SummariseSkipped({}), "");
    EXPECT_EQ(SummariseSkipped({"/dev/video1: not a video-capture node",
                                "/dev/video3: cannot open: Permission denied",
                                "/dev/video5: not a video-capture node"}),
              "3 video nodes passed over: 2 not a video-capture node, 1 cannot open: Permission "
              "denied");
    EXPECT_EQ(SummariseSkipped({"/dev/video0: no extension unit"}),
              "1 video node passed over: 1 no extension unit");
    EXPECT_FALSE(AnyHeldForAJob({"/dev/video0: no extension unit"}));
    EXPECT_TRUE(
        AnyHeldForAJob({"/dev/video0: no extension unit",
                        std::string("/dev/video2: ") + kHeldForAJob + "dovrane-cli (pid 7)"}));
}
