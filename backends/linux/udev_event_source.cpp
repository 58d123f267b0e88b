// SPDX-License-Identifier: Apache-2.0
#include <libudev.h>

#include <QSocketNotifier>
#include <memory>

#include "backends/linux/uevent.h"

namespace {

// One overload per libudev type lets UdevPtr<T> release each object with its matching unref call.
struct UdevDeleter {
    void operator()(udev* context) const { udev_unref(context); }
    void operator()(udev_monitor* monitor) const { udev_monitor_unref(monitor); }
    void operator()(udev_device* device) const { udev_device_unref(device); }
};
template <typename T>
using UdevPtr = std::unique_ptr<T, UdevDeleter>;

// Maps a null getter result to an empty string, so std::string is never built from null.
std::string Text(const char* text) {
    return text != nullptr ? text : std::string();
}

// Every field and property is copied out. The UEvent therefore does not depend on the udev_device,
// which Drain releases as soon as the sink returns.
UEvent EventOf(udev_device* device) {
    UEvent event;
    event.action = Text(udev_device_get_action(device));
    event.devPath = Text(udev_device_get_devpath(device));
    event.subsystem = Text(udev_device_get_subsystem(device));
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_device_get_properties_list_entry(device)) {
        event.properties[Text(udev_list_entry_get_name(entry))] =
            Text(udev_list_entry_get_value(entry));
    }
    return event;
}

class UdevEventSource final : public DeviceEventSource {
  public:
    bool Start(Sink sink) override {
        // The monitor listens to the "udev" netlink group, so events arrive after udev has handled
        // them. The subsystem filter is installed before receiving is enabled. On any failure this
        // returns false with no sink and no notifier, so Drain is never connected.
        context_.reset(udev_new());
        if (!context_) {
            return false;
        }
        monitor_.reset(udev_monitor_new_from_netlink(context_.get(), "udev"));
        if (!monitor_ ||
            udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "video4linux",
                                                            nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor_.get()) < 0) {
            return false;
        }
        // The sink is stored before the notifier exists, so the first activation always finds it
        // set.
        sink_ = std::move(sink);
        notifier_ = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(monitor_.get()),
                                                      QSocketNotifier::Read);
        // The lambda captures this. The notifier is owned by this object, so the connection cannot
        // outlive the source.
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Drain(); });
        return true;
    }

  private:
    // The monitor's socket is non-blocking: take every queued event, then wait again.
    void Drain() {
        // The loop stops when udev_monitor_receive_device returns null because the queue is empty.
        // Each device is unreferenced at the end of its own iteration.
        while (UdevPtr<udev_device> device{udev_monitor_receive_device(monitor_.get())}) {
            sink_(EventOf(device.get()));
        }
    }

    // Members are destroyed in reverse order. notifier_ goes first, so no Drain can run after the
    // sink, and the monitor is unreferenced before its context.
    UdevPtr<udev> context_;
    UdevPtr<udev_monitor> monitor_;
    Sink sink_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace

std::unique_ptr<DeviceEventSource> CreateUdevEventSource() {
    return std::make_unique<UdevEventSource>();
}
