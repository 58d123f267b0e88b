// SPDX-License-Identifier: Apache-2.0
#include "device/forwarding_device.h"

Status ForwardingDevice::OpenControl(std::unique_ptr<XuControl>* control) {
    // A null out-pointer fails before the inner device is asked for anything.
    if (control == nullptr) {
        return kEPointer;
    }
    std::unique_ptr<XuControl> inner;
    const Status status = inner_->OpenControl(&inner);
    if (Failed(status)) {
        return status;
    }
    *control = WrapControl(std::move(inner));
    // The inner status is passed on as it is, so a success code other than kSOk comes through
    // unchanged.
    return status;
}
