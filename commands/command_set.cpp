// SPDX-License-Identifier: Apache-2.0
#include "commands/command_set.h"

#include <limits>

#include "device/xu_transport.h"

namespace {

// The only place that picks the transport family; every command goes through these three.
Status Write(XuDevice* device, NodeAddress at, uint32_t selector, const uint8_t* data,
             uint32_t length) {
    // With fixedNode1 set, at.node is not passed at all; NodeAddress::Node1 sets it to 1 anyway.
    return at.fixedNode1 ? XuSet(device, selector, data, length)
                         : XuNodeSet(device, at.node, selector, data, length);
}

Status Read(XuDevice* device, NodeAddress at, uint32_t selector, uint8_t* data, uint32_t length) {
    return at.fixedNode1 ? XuGet(device, selector, data, length)
                         : XuNodeGet(device, at.node, selector, data, length);
}

Status QueryLength(XuDevice* device, NodeAddress at, uint32_t selector, uint32_t* length) {
    return at.fixedNode1 ? XuGetLength(device, selector, length)
                         : XuNodeGetLength(device, at.node, selector, length);
}

Status WriteByte(XuDevice* device, NodeAddress at, uint32_t selector, uint8_t value) {
    return Write(device, at, selector, &value, 1);
}

// The cast keeps only the low 8 bits after the shift: Byte(0x12345678, 16) is 0x34.
uint8_t Byte(uint32_t value, int shift) {
    return static_cast<uint8_t>(value >> shift);
}

// Stops the open sequence at a failed step: shows its text when asked and hands back the status.
Status FailStep(const OpenReport& report, const char* text, Status status) {
    // An empty report turns the text off, but the status is returned either way.
    if (report) {
        report(text);
    }
    return status;
}

}  // namespace

// Example: kind 0x01, address 0x1000, count 0x20 give 01 00 00 10 00 00 00 00 20, the sum 0x31,
// and the last byte 0xCE.
SegmentHeader BuildSegmentHeader(uint8_t kind, uint32_t address, uint32_t count) {
    SegmentHeader header{kind,
                         Byte(address, 24),
                         Byte(address, 16),
                         Byte(address, 8),
                         Byte(address, 0),
                         Byte(count, 24),
                         Byte(count, 16),
                         Byte(count, 8),
                         Byte(count, 0),
                         0};
    uint8_t sum = 0;
    // The loop stops before the last byte, which is still the 0 placeholder, so only bytes 0..8
    // are summed.
    for (size_t i = 0; i + 1 < header.size(); ++i) {
        sum = static_cast<uint8_t>(sum + header[i]);
    }
    // With the complement in place, all ten bytes add up to 0xFF modulo 256.
    header.back() = static_cast<uint8_t>(~sum);
    return header;
}

Status DevInit(XuDevice* device, NodeAddress at) {
    return WriteByte(device, at, kSelInit, kCmdInit);
}

Status DevHandshake(XuDevice* device, NodeAddress at) {
    Status status = WriteByte(device, at, kSelHandshake, kCmdHandshake1);
    if (Failed(status)) {
        return status;
    }
    uint8_t answer = 0;
    status = Read(device, at, kSelHandshake, &answer, 1);
    if (Failed(status)) {
        return status;
    }
    // The read can succeed and still fail the handshake: any answer other than 0x78 gives kEFail,
    // and the third byte is then not sent.
    if (answer != kHandshakeAnswer) {
        return kEFail;
    }
    return WriteByte(device, at, kSelHandshake, kCmdHandshake3);
}

// The read is sent even when version is null. The word is low byte first: 0x34, 0x12 gives 0x1234.
Status DevReadVersion(XuDevice* device, NodeAddress at, uint16_t* version) {
    uint8_t word[2] = {0, 0};
    const Status status = Read(device, at, kSelVersion, word, sizeof word);
    if (Succeeded(status) && version != nullptr) {
        *version = static_cast<uint16_t>(word[0] | word[1] << 8);
    }
    return status;
}

// A size above 0x7FFFFFFF turns negative in the cast. DevOpen rejects a negative size as it
// rejects 0.
int32_t DevPacketLength(XuDevice* device, NodeAddress at) {
    uint32_t length = 0;
    if (Failed(QueryLength(device, at, kSelData, &length))) {
        return 0;
    }
    return static_cast<int32_t>(length);
}

Status DevReset(XuDevice* device, NodeAddress at) {
    return WriteByte(device, at, kSelInit, kCmdReset);
}

Status DevBeginTransfer(XuDevice* device, NodeAddress at) {
    return WriteByte(device, at, kSelBegin, kCmdBegin);
}

Status DevSendHeader(XuDevice* device, NodeAddress at, uint8_t kind, uint32_t address,
                     uint32_t count) {
    const SegmentHeader header = BuildSegmentHeader(kind, address, count);
    return Write(device, at, kSelHeader, header.data(), static_cast<uint32_t>(header.size()));
}

Status DevWritePacket(XuDevice* device, NodeAddress at, const uint8_t* packet, uint32_t length) {
    return Write(device, at, kSelData, packet, length);
}

Status DevReadPacket(XuDevice* device, NodeAddress at, uint8_t* packet, uint32_t length) {
    return Read(device, at, kSelData, packet, length);
}

Status DevEndTransfer(XuDevice* device, NodeAddress at) {
    return WriteByte(device, at, kSelEnd, kCmdEnd);
}

Status DevOpen(XuDevice* device, NodeAddress at, uint16_t* version, uint16_t* packetLength,
               const OpenReport& report) {
    // The null checks come before any command, so bad arguments send nothing to the device.
    if (device == nullptr || version == nullptr || packetLength == nullptr) {
        return FailStep(report, "传入参数不正确", kEFail);
    }
    // Each step runs only if the one before it succeeded. A failure returns that step's status and
    // its own text.
    Status status = DevInit(device, at);
    if (Failed(status)) {
        return FailStep(report, "初始化设备错误", status);
    }
    status = DevHandshake(device, at);
    if (Failed(status)) {
        return FailStep(report, "设备校验错误", status);
    }
    status = DevReadVersion(device, at, version);
    if (Failed(status)) {
        return FailStep(report, "读取设备版本号错误", status);
    }
    // A size that does not fit the 16-bit packet length would be truncated into a wrong one.
    const int32_t length = DevPacketLength(device, at);
    // Only sizes from 1 to 65535 are accepted. For example, 64 gives 64, while 70000 or a failed
    // query ends up below.
    if (length > 0 && length <= std::numeric_limits<uint16_t>::max()) {
        *packetLength = static_cast<uint16_t>(length);
        return kSOk;
    }
    *packetLength = kDefaultPacketLength;
    return FailStep(report, "读取包长度失败", kEFail);
}

Status DevReadDisplayVersion(XuDevice* device, uint32_t node, uint16_t* version) {
    const uint8_t request[2] = {0xFE, 0x07};
    uint8_t answer[2] = {0, 0};
    Status status = XuNodeSetChunked(device, node, kSelDisplayVersion, request, sizeof request);
    // Success codes other than kSOk, such as kSFalse, also count as failure here and become
    // kEFail.
    if (status != kSOk) {
        return Failed(status) ? status : kEFail;
    }
    status = XuNodeGetChunked(device, node, kSelDisplayVersion, answer, sizeof answer);
    if (status != kSOk) {
        return Failed(status) ? status : kEFail;
    }
    *version = static_cast<uint16_t>(answer[0] | answer[1] << 8);
    return kSOk;
}
