// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "backends/linux/uevent.h"

namespace {

using namespace std::string_literals;

// The path appears both after the "@" of each header and as the DEVPATH value, so a case can make
// the two agree or disagree.
const std::string kVideoPath =
    "/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0/video4linux/video0";

// One parameterised case. The name becomes the gtest instance name, so each name must be unique
// and usable as an identifier. action and subsystem are compared only when parses is true.
struct UeventCase {
    const char* name;
    std::string message;  // may hold 0 bytes
    bool parses;
    const char* action;
    const char* subsystem;
};

class KernelUevent : public ::testing::TestWithParam<UeventCase> {};

}  // namespace

// The parser gets a pointer and a byte count rather than a C string, so the embedded zero bytes
// between properties count toward the size.
TEST_P(KernelUevent, ParsesOnlyConsistentKernelMessages) {
    const UeventCase& c = GetParam();
    // An allocation of exactly the message's size, so reading past it is caught.
    std::unique_ptr<char[]> exact(new char[c.message.size()]);
    std::copy(c.message.begin(), c.message.end(), exact.get());
    const std::optional<UEvent> event = ParseKernelUevent(exact.get(), c.message.size());
    // A fatal assertion is used so that the optional is never dereferenced when a message that
    // should fail parses, or one that should parse fails.
    ASSERT_EQ(event.has_value(), c.parses);
    if (event) {
        EXPECT_EQ(event->action, c.action);
        EXPECT_EQ(event->subsystem, c.subsystem);
    }
}

// Concatenation keeps every zero byte only because each literal with a "\0" carries the s suffix.
// A plain literal converted to std::string would stop at its first zero. The failing cases cover:
// the header path disagreeing with DEVPATH, the header action disagreeing with ACTION, a message
// starting with "libudev", no SUBSYSTEM, a header with nothing after it, no bytes at all, and only
// zero bytes.
INSTANTIATE_TEST_SUITE_P(
    Messages, KernelUevent,
    ::testing::Values(
        UeventCase{"VideoAdd",
                   "add@" + kVideoPath + "\0ACTION=add\0DEVPATH="s + kVideoPath +
                       "\0SUBSYSTEM=video4linux\0MAJOR=81\0MINOR=0\0DEVNAME=video0\0SEQNUM=4711\0"s,
                   true, "add", "video4linux"},
        UeventCase{"VideoRemoveWithoutFinalZero",
                   "remove@" + kVideoPath + "\0ACTION=remove\0DEVPATH="s + kVideoPath +
                       "\0SUBSYSTEM=video4linux\0MAJOR=81\0MINOR=0\0DEVNAME=video0"s,
                   true, "remove", "video4linux"},
        UeventCase{"UsbInterfaceBind",
                   "bind@/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0\0ACTION=bind\0"
                   "DEVPATH=/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1:1.0\0SUBSYSTEM=usb\0"
                   "DEVTYPE=usb_interface\0DRIVER=uvcvideo\0PRODUCT=1d6b/102/100\0"
                   "INTERFACE=14/1/0\0MODALIAS=usb:v1D6Bp0102d0100dcEFdsc02dp01ic0Eisc01ip00in00\0"
                   "SEQNUM=4712\0"s,
                   true, "bind", "usb"},
        UeventCase{"HeaderDisagreesWithDevpath",
                   "add@/devices/virtual/other\0ACTION=add\0DEVPATH="s + kVideoPath +
                       "\0SUBSYSTEM=video4linux\0"s,
                   false, "", ""},
        UeventCase{"HeaderDisagreesWithAction",
                   "remove@" + kVideoPath + "\0ACTION=add\0DEVPATH="s + kVideoPath +
                       "\0SUBSYSTEM=video4linux\0"s,
                   false, "", ""},
        UeventCase{"UdevsOwnMessage",
                   "libudev\0\xfe\xed\xca\xfe\x28\0\0\0ACTION=add\0DEVPATH="s + kVideoPath +
                       "\0SUBSYSTEM=video4linux\0"s,
                   false, "", ""},
        UeventCase{"NoSubsystem",
                   "add@" + kVideoPath + "\0ACTION=add\0DEVPATH="s + kVideoPath + "\0"s, false, "",
                   ""},
        UeventCase{"HeaderOnly", "add@" + kVideoPath, false, "", ""},
        UeventCase{"Empty", "", false, "", ""}, UeventCase{"Zeros", "\0\0\0\0"s, false, "", ""}),
    [](const auto& p) { return std::string(p.param.name); });

// The value is everything after the first '=', so "RESULT=a=b" must come back as "a=b".
TEST(KernelUevent, KeepsEveryPropertyAndValuesWithEqualsSigns) {
    const std::string message =
        "change@/devices/virtual/misc/x\0ACTION=change\0"
        "DEVPATH=/devices/virtual/misc/x\0SUBSYSTEM=misc\0"
        "NOEQUALS\0=nokey\0RESULT=a=b\0"s;
    const std::optional<UEvent> event = ParseKernelUevent(message.data(), message.size());
    ASSERT_TRUE(event);
    EXPECT_EQ(event->devPath, "/devices/virtual/misc/x");
    EXPECT_EQ(event->Property("RESULT"), "a=b");
    // Pins the number of stored properties at 4 for the six strings after the header, so any
    // change in how the strings without '=' or without a key are kept shows up here.
    EXPECT_EQ(event->properties.size(), 4u);
    EXPECT_EQ(event->Property("NOEQUALS"), "");
}
