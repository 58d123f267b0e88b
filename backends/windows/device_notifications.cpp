// SPDX-License-Identifier: Apache-2.0
#include "backends/windows/device_notifications.h"

#include <cstddef>
#include <cstring>

#include "backends/windows/device_broadcast.h"
#include "backends/windows/notification_filter.h"

// These tie the portable offsets used by ReadDeviceBroadcast to the SDK's real structures, so any
// layout difference fails the build instead of misreading records.
static_assert(sizeof(DEV_BROADCAST_HDR) == kBroadcastHeaderSize, "DEV_BROADCAST_HDR");
static_assert(offsetof(DEV_BROADCAST_HDR, dbch_devicetype) == kBroadcastTypeOffset,
              "dbch_devicetype");
static_assert(offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) == kBroadcastNameOffset,
              "dbcc_name");
static_assert(sizeof(DEV_BROADCAST_DEVICEINTERFACE_W) == 32, "the filter record is 32 bytes");

namespace {

// The events whose lParam points to a DEV_BROADCAST record (DBT_DEVICEARRIVAL to
// DBT_CUSTOMEVENT); for the others it may be 0 or mean something else.
bool CarriesRecord(uint32_t eventCode) {
    // The range test relies on the DBT event codes between these two being numbered consecutively;
    // other codes such as DBT_DEVNODES_CHANGED are left without a record.
    return eventCode >= DBT_DEVICEARRIVAL && eventCode <= DBT_CUSTOMEVENT;
}

}  // namespace

void FillCaptureNotificationFilter(DEV_BROADCAST_DEVICEINTERFACE_W* filter) {
    // Zeroing clears the reserved field and the name, so the registration filters only by the
    // class GUID.
    std::memset(filter, 0, sizeof *filter);
    // Windows uses dbcc_size to tell which record type it has been given.
    filter->dbcc_size = sizeof *filter;
    filter->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    std::memcpy(&filter->dbcc_classguid, &kCaptureCategory, sizeof filter->dbcc_classguid);
}

bool RegisterCaptureNotifications(void* window) {
    DEV_BROADCAST_DEVICEINTERFACE_W filter;
    FillCaptureNotificationFilter(&filter);
    // The handle is not kept: the registration ends with the window.
    return RegisterDeviceNotificationW(static_cast<HWND>(window), &filter,
                                       DEVICE_NOTIFY_WINDOW_HANDLE) != nullptr;
}

bool ReadDeviceChangeMessage(const void* message, DeviceChange* change) {
    const auto* msg = static_cast<const MSG*>(message);
    // A null pointer or any other message is rejected without touching `change`.
    if (msg == nullptr || msg->message != WM_DEVICECHANGE) {
        return false;
    }
    *change = DeviceChange{};
    // For WM_DEVICECHANGE the event code travels in wParam; the record pointer, if any, is in
    // lParam.
    change->eventCode = static_cast<uint32_t>(msg->wParam);
    // A zero lParam is skipped even in the record range, leaving the type 0 and the name empty
    // from the reset above.
    if (CarriesRecord(change->eventCode) && msg->lParam != 0) {
        ReadDeviceBroadcast(reinterpret_cast<const void*>(msg->lParam), change);
    }
    return true;
}
