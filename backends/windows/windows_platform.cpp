// SPDX-License-Identifier: Apache-2.0
#include "backends/windows/windows_platform.h"

#include <utility>

#include "backends/windows/com_device.h"
#include "backends/windows/device_notifications.h"

// The HRESULT of CoCreateInstance is returned as the Status. The calling thread must have COM
// initialised.
Status CreateSystemDevEnum(ICreateDevEnum** devEnum) {
    return CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER,
                            IID_ICreateDevEnum, reinterpret_cast<void**>(devEnum));
}

WindowsPlatform::WindowsPlatform(DevEnumFactory createDevEnum)
    : createDevEnum_(std::move(createDevEnum)) {}

Status WindowsPlatform::EnumerateVideoInputs(
    std::vector<std::shared_ptr<DeviceMoniker>>* monikers) {
    // The list is cleared first, so every early return leaves it empty rather than stale.
    monikers->clear();
    ICreateDevEnum* rawDevEnum = nullptr;
    Status status = createDevEnum_(&rawDevEnum);
    // The pointer is taken into a ComRef before the status is checked, so it is held even when the
    // factory fails.
    const ComRef<ICreateDevEnum> devEnum(rawDevEnum);
    if (Failed(status)) {
        return status;
    }
    // A factory that reports success but hands back no object counts as a missing interface.
    if (!devEnum) {
        return kENoInterface;
    }
    IEnumMoniker* rawEnum = nullptr;
    status = devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &rawEnum, 0);
    const ComRef<IEnumMoniker> monikerEnum(rawEnum);
    if (Failed(status)) {
        return status;
    }
    // S_FALSE with no enumerator: the category is empty or does not exist.
    if (status != kSOk || !monikerEnum) {
        return kSFalse;
    }
    // Reset starts the walk at the first moniker.
    monikerEnum->Reset();
    for (;;) {
        IMoniker* rawMoniker = nullptr;
        const HRESULT next = monikerEnum->Next(1, &rawMoniker, nullptr);
        ComRef<IMoniker> moniker(rawMoniker);
        // S_FALSE (no more monikers) or any error ends the walk. The monikers already gathered are
        // kept, and the result is kSOk.
        if (next != S_OK) {
            break;
        }
        if (moniker) {
            monikers->push_back(WrapMoniker(std::move(moniker)));
        }
    }
    return kSOk;
}

void WindowsPlatform::WatchDeviceChanges(ChangeHandler) {}

bool WindowsPlatform::ListenOnWindow(void* window) {
    return RegisterCaptureNotifications(window);
}

bool WindowsPlatform::ReadWindowMessage(const void* message, DeviceChange* change) const {
    return ReadDeviceChangeMessage(message, change);
}

std::unique_ptr<DevicePlatform> CreateWindowsPlatform() {
    // Uses the default factory, the system enumerator created in process.
    return std::make_unique<WindowsPlatform>();
}
