// SPDX-License-Identifier: Apache-2.0
#include "backends/sim/sim_platform.h"

#include <algorithm>
#include <cstdio>

#include "backends/sim/sim_camera.h"
#include "device/capture_path.h"

namespace {

// Answers four property names from the entry; a fault flag or an empty value makes that name fail
// with kEFail.
class SimPropertyBag final : public PropertyBag {
  public:
    explicit SimPropertyBag(std::shared_ptr<const SimDeviceEntry> device)
        : entry_(std::move(device)) {}

    Status Read(const std::string& name, std::string* value) override {
        if (name == "FriendlyName" && !entry_->friendlyNameUnreadable) {
            *value = entry_->friendlyName;
            return kSOk;
        }
        if (name == "DevicePath" && !entry_->devicePathUnreadable) {
            *value = entry_->devicePath;
            return kSOk;
        }
        if (name == "UsbPortPath" && !entry_->usbPortPath.empty()) {
            *value = entry_->usbPortPath;
            return kSOk;
        }
        if (name == "SerialNumber" && !entry_->serialNumber.empty()) {
            *value = entry_->serialNumber;
            return kSOk;
        }
        return kEFail;
    }

  private:
    // Shared with the platform's list, so the entry stays alive after its device is unplugged.
    std::shared_ptr<const SimDeviceEntry> entry_;
};

class SimMoniker final : public DeviceMoniker {
  public:
    explicit SimMoniker(std::shared_ptr<const SimDeviceEntry> device) : entry_(std::move(device)) {}

    Status OpenPropertyBag(std::unique_ptr<PropertyBag>* bag) override {
        if (entry_->propertyBagFails) {
            return kEFail;
        }
        *bag = std::make_unique<SimPropertyBag>(entry_);
        return kSOk;
    }

    // Every bind hands out the same filter object; a bind fault or a missing filter fails.
    Status BindFilter(std::shared_ptr<XuDevice>* device) override {
        if (entry_->bindFails || !entry_->filter) {
            return kEFail;
        }
        *device = entry_->filter;
        return kSOk;
    }

  private:
    std::shared_ptr<const SimDeviceEntry> entry_;
};

}  // namespace

// The instance is written with at least four digits, zero-padded, e.g. 7 as 0007.
std::string SimDevicePath(uint16_t vendorId, uint16_t productId, int instance) {
    char serial[24];
    std::snprintf(serial, sizeof serial, "7&2f1c3b5&0&%04d", instance);
    return "\\\\?\\" + CaptureInterfacePath(vendorId, productId, 0, serial) + "\\global";
}

SimPlatform::SimPlatform() = default;

// Clearing the handlers stops later resets, vanishings or job ends from scheduling actions on a
// destroyed platform; clock_ is then destroyed first, joining its thread.
SimPlatform::~SimPlatform() {
    for (const std::shared_ptr<SimCamera>& camera : returning_) {
        camera->Model().SetResetHandler({});
        camera->Model().SetGoneHandler({});
        camera->SetJobEndHandler({});
    }
}

// The list is cleared before the failure check, so a failing enumeration leaves it empty; kSFalse
// means the call succeeded with no device attached.
Status SimPlatform::EnumerateVideoInputs(std::vector<std::shared_ptr<DeviceMoniker>>* monikers) {
    const std::lock_guard<std::mutex> lock(mutex_);
    monikers->clear();
    if (enumerationFails_) {
        return kEFail;
    }
    for (const std::shared_ptr<SimDeviceEntry>& entry : devices_) {
        monikers->push_back(std::make_shared<SimMoniker>(entry));
    }
    return monikers->empty() ? kSFalse : kSOk;
}

// Only one watcher is kept; a new one replaces the old.
void SimPlatform::WatchDeviceChanges(ChangeHandler onChange) {
    const std::lock_guard<std::mutex> lock(mutex_);
    watcher_ = std::move(onChange);
}

void SimPlatform::Plug(SimDeviceEntry entry) {
    // The path is copied before the entry is moved into the list.
    const std::string path = entry.devicePath;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        devices_.push_back(std::make_shared<SimDeviceEntry>(std::move(entry)));
    }
    // Notified outside the lock, since a watcher that enumerates would otherwise block on the
    // non-recursive mutex.
    Notify({kDbtDeviceArrival, kDbtDevtypDeviceInterface, path});
}

// Removes the first device with that path and returns it, so the caller may plug the same entry
// back.
std::shared_ptr<SimDeviceEntry> SimPlatform::Take(const std::string& devicePath) {
    const std::lock_guard<std::mutex> lock(mutex_);
    const auto it = std::find_if(devices_.begin(), devices_.end(), [&](const auto& entry) {
        return entry->devicePath == devicePath;
    });
    if (it == devices_.end()) {
        return nullptr;
    }
    std::shared_ptr<SimDeviceEntry> entry = *it;
    devices_.erase(it);
    return entry;
}

bool SimPlatform::Unplug(const std::string& devicePath) {
    if (!Take(devicePath)) {
        return false;
    }
    Notify({kDbtDeviceRemoveComplete, kDbtDevtypDeviceInterface, devicePath});
    return true;
}

// The handler is copied under the lock and called outside it, so it may enumerate or replace
// itself.
void SimPlatform::Notify(const DeviceChange& change) {
    ChangeHandler watcher;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        watcher = watcher_;
    }
    if (watcher) {
        watcher(change);
    }
}

void SimPlatform::PlugLater(SimDeviceEntry entry, std::chrono::milliseconds delay) {
    // The entry is captured by copy, and Plug runs on the clock's thread.
    clock_.After(delay, [this, entry] { Plug(entry); });
}

std::shared_ptr<SimDeviceEntry> SimPlatform::EntryOf(const XuDevice* filter) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    for (const std::shared_ptr<SimDeviceEntry>& entry : devices_) {
        if (entry->filter.get() == filter) {
            return entry;
        }
    }
    return nullptr;
}

// The camera is kept in returning_ so the destructor can clear the handler; the raw filter pointer
// is only compared in EntryOf.
void SimPlatform::UnplugWhenGone(const std::shared_ptr<SimCamera>& camera) {
    returning_.push_back(camera);
    const XuDevice* filter = camera.get();
    camera->Model().SetGoneHandler([this, filter] {
        // The unplug runs as a clock action, not inside the handler; a camera already unplugged is
        // found by no entry and is left alone.
        clock_.After(std::chrono::milliseconds(0), [this, filter] {
            const std::shared_ptr<SimDeviceEntry> entry = EntryOf(filter);
            if (entry) {
                Unplug(entry->devicePath);
            }
        });
    });
}

void SimPlatform::ReturnAfterReset(const std::shared_ptr<SimCamera>& camera,
                                   std::chrono::milliseconds delay) {
    returning_.push_back(camera);
    const XuDevice* filter = camera.get();
    SimXuModel* model = &camera->Model();
    // Reset unplugs the camera at once; after the delay it is plugged back under the same entry,
    // hence the same path and filter, only if Restart reports that it returns.
    model->SetResetHandler([this, filter, model, delay] {
        clock_.After(std::chrono::milliseconds(0), [this, filter, model, delay] {
            const std::shared_ptr<SimDeviceEntry> entry = EntryOf(filter);
            if (!entry || !Unplug(entry->devicePath)) {
                return;
            }
            // The shared entry captured here keeps the device alive while it is off the list.
            clock_.After(delay, [this, entry, model] {
                if (model->Restart()) {
                    Plug(*entry);
                }
            });
        });
    });
}

void SimPlatform::BounceAfterJob(const std::shared_ptr<SimCamera>& camera,
                                 std::chrono::milliseconds delay) {
    returning_.push_back(camera);
    const XuDevice* filter = camera.get();
    // Unlike ReturnAfterReset, the same entry is plugged back after the delay with no Restart, so
    // the firmware state is unchanged.
    camera->SetJobEndHandler([this, filter, delay] {
        clock_.After(std::chrono::milliseconds(0), [this, filter, delay] {
            const std::shared_ptr<SimDeviceEntry> entry = EntryOf(filter);
            if (entry && Unplug(entry->devicePath)) {
                clock_.After(delay, [this, entry] { Plug(*entry); });
            }
        });
    });
}
