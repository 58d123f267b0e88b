// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include "backends/windows/device_broadcast.h"
#include "tests/backends/windows/broadcast_records.h"

namespace {

// The UTF-16 name as it sits in a record, with its expected UTF-8 form below. Both are ASCII, so
// they match character for character.
const std::u16string kName = u"\\\\?\\usb#vid_1d6b&pid_0102#{65e8773d-8f56-11d0-a3b9-00a0c9223196}";
const std::string kNameUtf8 = "\\\\?\\usb#vid_1d6b&pid_0102#{65e8773d-8f56-11d0-a3b9-00a0c9223196}";

struct RecordCase {
    const char* name;
    std::vector<uint8_t> record;
    uint32_t type;
    std::string deviceName;
};

// A record that declares `size` bytes while more follow in memory.
std::vector<uint8_t> WithSize(std::vector<uint8_t> record, uint32_t size) {
    // Overwrites only the size field at offset 0, so the buffer still holds bytes past the
    // declared end.
    PutU32(&record, 0, size);
    return record;
}

// A record that ends after `size` bytes, its allocation included.
std::vector<uint8_t> Cut(std::vector<uint8_t> record, uint32_t size) {
    // Shrinks the buffer and the size field together, so nothing lies past the record's end.
    record.resize(size);
    PutU32(&record, 0, size);
    return record;
}

class BroadcastRecords : public ::testing::TestWithParam<RecordCase> {};

// The event code and name are preset before reading. The test checks that the event code is left
// alone and that the stale name is always replaced, even by an empty one.
TEST_P(BroadcastRecords, TypeAndNameWithinTheRecord) {
    const RecordCase& c = GetParam();
    DeviceChange change;
    change.eventCode = kDbtDeviceArrival;
    change.name = "stale";
    ReadDeviceBroadcast(c.record.data(), &change);
    EXPECT_EQ(change.eventCode, kDbtDeviceArrival);
    EXPECT_EQ(change.deviceType, c.type);
    EXPECT_EQ(change.name, c.deviceName);
}

// Cut(..., 28) leaves no name, so the name starts at byte 28. A size of 28 + 3 * 2 holds three
// UTF-16 units, giving "ABC", and one extra odd byte is dropped as half a unit. Lone surrogates
// come out as the replacement character. Records of another type, and a record whose size is below
// its header, give no name, and the short record also gives type 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, BroadcastRecords,
    ::testing::Values(
        RecordCase{"TerminatedName", InterfaceRecord(kName + u'\0'), 5, kNameUtf8},
        // Nothing after the last unit: the record's end is the name's end.
        RecordCase{"NameFillsTheRecord", InterfaceRecord(kName), 5, kNameUtf8},
        RecordCase{"SizeEndsMidName", WithSize(InterfaceRecord(u"ABCDEF"), 28 + 3 * 2), 5, "ABC"},
        RecordCase{"OddByteAfterTheName", Cut(InterfaceRecord(u"ABCD"), 28 + 3 * 2 + 1), 5, "ABC"},
        RecordCase{"NoRoomForAName", Cut(InterfaceRecord(u"AB"), 28), 5, ""},
        RecordCase{"NonAsciiName", InterfaceRecord(u"USB \u6444\u50cf\u5934 \U0001F4F7"), 5,
                   u8"USB \u6444\u50cf\u5934 \U0001F4F7"},
        RecordCase{"UnpairedSurrogate",
                   InterfaceRecord(u"A\xD800"
                                   u"B\xDC00"),
                   5,
                   "A\xEF\xBF\xBD"
                   "B\xEF\xBF\xBD"},
        RecordCase{"VolumeRecordHasNoName", BroadcastRecord(2, 20), 2, ""},
        RecordCase{"PortRecordIsNotReadAsAnInterface", BroadcastRecord(3, 40), 3, ""},
        RecordCase{"RecordShorterThanItsHeader", BroadcastRecord(5, 8), 0, ""}),
    [](const ::testing::TestParamInfo<RecordCase>& each) { return each.param.name; });

}  // namespace
