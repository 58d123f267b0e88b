// SPDX-License-Identifier: Apache-2.0
#include "tests/backends/linux/fake_uvc_kernel.h"

#include <linux/usb/video.h>
#include <sys/file.h>

#include <cerrno>

namespace {

// A device that vanished reads as ENODEV; any other refusal as a stalled request.
int ErrnoOf(Status status) {
    return status == kSimDeviceGone ? ENODEV : EPIPE;
}

}  // namespace

// Every callback captures this, so this FakeUvcKernel has to outlive the returned LinuxDeviceIo
// and any platform that holds it.
LinuxDeviceIo FakeUvcKernel::Io() {
    LinuxDeviceIo io;
    // Failures come back as a negative errno. Success returns the next descriptor, counting up
    // from 100; descriptors are never reused, and each one maps to its /dev path in open_.
    io.open = [this](const std::string& path) {
        const auto node = nodes.find(path);
        if (node == nodes.end()) {
            return -ENOENT;
        }
        if (node->second.openErrno != 0) {
            return -node->second.openErrno;
        }
        // Only successful opens are counted, so a test can compare opens with closes to find
        // handles that were left open.
        ++opens;
        open_[nextFd_] = path;
        return nextFd_++;
    };
    // Closing an unknown descriptor, or one already closed, is not counted.
    io.close = [this](int fd) { closes += open_.erase(fd) == 1 ? 1 : 0; };
    io.queryCap = [this](int fd, v4l2_capability* caps) {
        // at() throws when the descriptor was never opened or the node was removed from nodes.
        const Node& node = nodes.at(open_.at(fd));
        if (node.queryCapErrno != 0) {
            return node.queryCapErrno;
        }
        // uvcvideo reports the union of its nodes in capabilities, the node's own in
        // device_caps.
        *caps = v4l2_capability{};
        caps->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING |
                             V4L2_CAP_DEVICE_CAPS;
        caps->device_caps = node.deviceCaps;
        return 0;
    };
    io.xuQuery = [this](int fd, uvc_xu_control_query* query) { return Query(fd, query); };
    // While heldBy is non-empty, every operation without LOCK_UN is refused with EWOULDBLOCK, and
    // an unlock always succeeds. No lock taken through this fake is recorded.
    io.lock = [this](int fd, int operation) {
        const bool held = !nodes.at(open_.at(fd)).heldBy.empty();
        return held && (operation & LOCK_UN) == 0 ? EWOULDBLOCK : 0;
    };
    io.lockHolder = [this](int fd) { return nodes.at(open_.at(fd)).heldBy; };
    return io;
}

// Errors come back as positive errno values. An unknown descriptor gives EBADF, and a unit with no
// model in the node's map gives ENOENT.
int FakeUvcKernel::Query(int fd, uvc_xu_control_query* query) {
    const auto path = open_.find(fd);
    if (path == open_.end()) {
        return EBADF;
    }
    Node& node = nodes.at(path->second);
    const auto unit = node.units.find(query->unit);
    if (unit == node.units.end()) {
        return ENOENT;
    }
    SimXuModel& model = *unit->second;
    Status status = kSOk;
    switch (query->query) {
        case UVC_GET_LEN: {
            // The length reply is two bytes, low byte first; for example, a size of 32 gives
            // data[0] = 0x20 and data[1] = 0.
            if (query->size != 2) {
                return ENOBUFS;
            }
            uint32_t size = 0;
            status = model.GetLen(query->unit, query->selector, &size);
            query->data[0] = static_cast<uint8_t>(size & 0xFF);
            query->data[1] = static_cast<uint8_t>(size >> 8);
            break;
        }
        case UVC_GET_CUR:
            status = model.Get(query->unit, query->selector, query->data, query->size);
            break;
        case UVC_SET_CUR:
            status = model.Set(query->unit, query->selector, query->data, query->size);
            break;
        default:
            return EINVAL;
    }
    return Failed(status) ? ErrnoOf(status) : 0;
}
