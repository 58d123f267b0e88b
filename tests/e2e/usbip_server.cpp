// SPDX-License-Identifier: Apache-2.0
#include "tests/e2e/usbip_server.h"

#include <fcntl.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "tests/e2e/usbip_wire.h"

namespace {

// Endpoint 0 is the control pipe. Endpoint 1 is the only other endpoint served; it is used only
// for IN transfers.
constexpr uint32_t kControlEndpoint = 0;
constexpr uint32_t kStreamingEndpointNumber = 1;

// Writes one line to a sysfs attribute; false with the errno in *error.
bool WriteSysfs(const std::string& path, const std::string& line, int* error) {
    // The whole line must go out in one write; a short write counts as failure. The descriptor is
    // closed in every case.
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    const bool written = write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
    *error = written ? 0 : errno;
    close(fd);
    return written;
}

// Loops until `size` bytes have arrived and retries after EINTR. End of stream or an error gives
// false, and any bytes already read are then lost to the caller.
bool ReadFull(int fd, void* buffer, size_t size) {
    auto* at = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        const ssize_t got = read(fd, at, size);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        at += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

bool WriteFull(int fd, const void* buffer, size_t size) {
    const auto* at = static_cast<const uint8_t*>(buffer);
    while (size > 0) {
        // No SIGPIPE when the host has gone: the caller sees the failure instead.
        const ssize_t put = send(fd, at, size, MSG_NOSIGNAL);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        at += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// Holds one connection's state: the descriptor, the camera that answers control transfers, and the
// seqnums of bulk IN submits held without a reply. The OUT data that follows a submit header must
// be read before the next header, or every later header is misread.
class Session {
  public:
    Session(int fd, UvcCameraFunction& camera) : fd_(fd), camera_(camera) {}

    // False when the connection has gone.
    bool Next(const UsbipCommand& command) {
        if (command.command == kUsbipCmdUnlink) {
            // erase returns 1 when the submit was still held, giving -ECONNRESET; that submit now
            // never gets a RET_SUBMIT. An unknown seqnum, or one already unlinked, gives 0.
            const int32_t status = pending_.erase(command.unlinkSeqnum) > 0 ? -ECONNRESET : 0;
            const UsbipHeaderBytes ret = EncodeRetUnlink(command.seqnum, status);
            return WriteFull(fd_, ret.data(), ret.size());
        }
        std::vector<uint8_t> out;
        // OUT data is taken off the stream for every OUT submit, even one that is then stalled, so
        // the next read starts on a header.
        if (command.direction == kUsbipDirOut) {
            out.resize(command.transferLength);
            if (!ReadFull(fd_, out.data(), out.size())) {
                return false;
            }
        }
        if (command.endpoint == kControlEndpoint) {
            return Control(command, out);
        }
        // Bulk IN submits get no reply here; they are answered only through an unlink.
        if (command.endpoint == kStreamingEndpointNumber && command.direction == kUsbipDirIn) {
            pending_.insert(command.seqnum);
            return true;
        }
        // Any other endpoint or direction is answered as a stall with no data.
        return Reply(command.seqnum, -EPIPE, {});
    }

  private:
    bool Control(const UsbipCommand& command, const std::vector<uint8_t>& out) {
        ControlReply reply = camera_.Control(DecodeSetupPacket(command.setup), out);
        if (reply.stall) {
            return Reply(command.seqnum, -EPIPE, {});
        }
        if (command.direction == kUsbipDirOut) {
            // A successful OUT reports the host's whole transferLength as the actual length, and
            // no data follows the header.
            const UsbipHeaderBytes ret = EncodeRetSubmit(command.seqnum, 0, command.transferLength);
            return WriteFull(fd_, ret.data(), ret.size());
        }
        // An IN reply is cut to the host's buffer: 32 bytes from the camera with transferLength 2
        // sends 2. Shorter replies go out unchanged.
        reply.data.resize(std::min<size_t>(reply.data.size(), command.transferLength));
        return Reply(command.seqnum, 0, reply.data);
    }

    bool Reply(uint32_t seqnum, int32_t status, const std::vector<uint8_t>& in) {
        const UsbipHeaderBytes ret =
            EncodeRetSubmit(seqnum, status, static_cast<uint32_t>(in.size()));
        // The header is written first; the data follows only when the header went out.
        return WriteFull(fd_, ret.data(), ret.size()) && WriteFull(fd_, in.data(), in.size());
    }

    const int fd_;
    UvcCameraFunction& camera_;
    std::set<uint32_t> pending_;
};

}  // namespace

bool AttachToVhci(uint32_t port, uint32_t devid, int* fd, std::string* error) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        *error = std::string("socketpair: ") + std::strerror(errno);
        return false;
    }
    // The attach line is "port fd devid speed"; the fd is this process's end that is handed to the
    // kernel.
    const std::string line = std::to_string(port) + " " + std::to_string(pair[1]) + " " +
                             std::to_string(devid) + " " + std::to_string(kUsbSpeedHigh);
    int failure = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Only EBUSY is retried, every 50 ms for up to 5 s. Any other error ends the loop at once, and
    // success leaves `failure` at 0.
    while (!WriteSysfs(std::string(kVhciDirectory) + "/attach", line, &failure) &&
           failure == EBUSY && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // pair[1] is closed on both outcomes; on failure pair[0] is closed too, so nothing leaks.
    close(pair[1]);  // the kernel holds its own reference now
    if (failure != 0) {
        close(pair[0]);
        *error = "attach to vhci port " + std::to_string(port) + ": " + std::strerror(failure);
        return false;
    }
    *fd = pair[0];
    return true;
}

bool DetachFromVhci(uint32_t port, std::string* error) {
    int failure = 0;
    if (!WriteSysfs(std::string(kVhciDirectory) + "/detach", std::to_string(port), &failure)) {
        *error = "detach vhci port " + std::to_string(port) + ": " + std::strerror(failure);
        return false;
    }
    return true;
}

bool AwaitRepliesRead(int fd, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // What the peer has not read yet still counts against this end's send buffer.
        int unread = 0;
        // A failing ioctl is treated like an empty queue and returns true. Otherwise the queue is
        // polled every millisecond until it is empty or the deadline passes.
        if (ioctl(fd, SIOCOUTQ, &unread) != 0 || unread == 0) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

ServeEnd ServeUsbip(int fd, UvcCameraFunction& camera, const std::function<bool()>& keepGoing) {
    Session session(fd, camera);
    while (keepGoing()) {
        pollfd ready{fd, POLLIN, 0};
        // The 200 ms timeout lets keepGoing() be asked again while no command arrives. A timeout
        // or EINTR only loops.
        const int polled = poll(&ready, 1, 200);
        if (polled < 0 && errno != EINTR) {
            return ServeEnd::kBrokenStream;
        }
        if (polled <= 0) {
            continue;
        }
        UsbipHeaderBytes header;
        // Once poll reports the socket readable, a short header means the host closed or broke the
        // connection, and this ends as kHostClosed.
        if (!ReadFull(fd, header.data(), header.size())) {
            return ServeEnd::kHostClosed;
        }
        UsbipCommand command;
        // A header no vhci sends leaves the stream's framing unknown, so serving stops as
        // kBrokenStream.
        if (!DecodeUsbipCommand(header, &command)) {
            return ServeEnd::kBrokenStream;
        }
        if (!session.Next(command)) {
            return ServeEnd::kHostClosed;
        }
    }
    return ServeEnd::kStopped;
}
