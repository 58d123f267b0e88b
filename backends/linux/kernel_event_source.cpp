// SPDX-License-Identifier: Apache-2.0
#include <linux/netlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <memory>

#include "backends/linux/uevent.h"

namespace {

constexpr uint32_t kKernelGroup = 1;
constexpr size_t kMessageLimit = 8192;  // the kernel's uevents stay below 2 KiB

class KernelEventSource final : public DeviceEventSource {
  public:
    // The notifier is destroyed before the descriptor it watches is closed.
    ~KernelEventSource() override {
        notifier_.reset();
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }

    bool Start(Sink sink) override {
        // Non-blocking, so Drain can read until EAGAIN without stalling the event loop.
        fd_ =
            ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
        if (fd_ < 0) {
            return false;
        }
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = kKernelGroup;
        // A failed bind returns with fd_ still open; the destructor closes it.
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) < 0) {
            return false;
        }
        // The sink is stored before the notifier exists, so the first Drain always has somewhere
        // to send events.
        sink_ = std::move(sink);
        notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
        // The notifier belongs to the thread that called Start, so Drain and the sink run on that
        // thread's event loop.
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
        return true;
    }

  private:
    void Drain() {
        // Each recvmsg reads one datagram. A message longer than the buffer is flagged MSG_TRUNC
        // and skipped below.
        char buffer[kMessageLimit];
        for (;;) {
            sockaddr_nl sender{};
            iovec part{buffer, sizeof buffer};
            msghdr message{};
            message.msg_name = &sender;
            message.msg_namelen = sizeof sender;
            message.msg_iov = &part;
            message.msg_iovlen = 1;
            const ssize_t length = ::recvmsg(fd_, &message, 0);
            if (length < 0) {
                return;  // drained (EAGAIN) or broken; the notifier tells when more arrives
            }
            // Only the kernel (port 0) speaks on this group; anything else is forged.
            const bool truncated = (message.msg_flags & MSG_TRUNC) != 0;
            if (sender.nl_pid != 0 || truncated) {
                continue;
            }
            // Messages the parser rejects are dropped silently, and reading goes on.
            if (const std::optional<UEvent> event =
                    ParseKernelUevent(buffer, static_cast<size_t>(length))) {
                sink_(*event);
            }
        }
    }

    int fd_ = -1;
    Sink sink_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

// Returns a source that is not yet started; nothing is opened until Start.
std::unique_ptr<DeviceEventSource> CreateKernelEventSource() {
    return std::make_unique<KernelEventSource>();
}
