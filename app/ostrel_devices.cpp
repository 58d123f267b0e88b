// SPDX-License-Identifier: Apache-2.0
#include <QDebug>

#include "app/ostrel.h"
#include "discovery/hotplug.h"
#include "prepare/version_label.h"
#include "session/camera_actions.h"

namespace {

// Lets the hot-plug filter write its diagnostics to Qt's debug stream.
void QtDebugLine(const std::string& line) {
    qDebug().noquote() << QString::fromStdString(line);
}

}  // namespace

XuDevice* Ostrel::SelectedDevice() const {
    bool ok = false;
    // A row whose data is missing or zero, or an index outside the tables, yields no device.
    const qlonglong handle = ui.DeviceList->currentData(Qt::UserRole).toLongLong(&ok);
    const int index = ui.DeviceList->currentIndex();
    if (!ok || handle == 0 || index < 0 || index >= kDeviceTableSlots) {
        return nullptr;
    }
    // The row's handle is trusted only while the table still holds that device.
    XuDevice* device = deviceFilters[index].get();
    return reinterpret_cast<qlonglong>(device) == handle ? device : nullptr;
}

// The form connected this slot by name (by method index), which only the string form matches.
void Ostrel::DetachDeviceListSlot() {
    disconnect(ui.DeviceList, SIGNAL(currentIndexChanged(int)), this,
               SLOT(on_DeviceList_currentIndexChanged(int)));
}

int Ostrel::FillDeviceList() {
    // The slot is detached first, so clearing and refilling the combo never calls it. It is
    // reconnected only when rows exist.
    DetachDeviceListSlot();
    ui.DeviceList->clear();
    int rows = 0;
    // Rows stop at the first empty slot or unreadable label, so row i always names slot i.
    for (int slot = 0; slot < kDeviceTableSlots && deviceMonikers[slot] && deviceFilters[slot];
         ++slot) {
        std::string label;
        if (!GetDeviceLabel(deviceMonikers[slot].get(), &label)) {
            break;
        }
        const auto handle = reinterpret_cast<qlonglong>(deviceFilters[slot].get());
        ui.DeviceList->insertItem(rows, QString::fromStdString(label), QVariant(handle));
        ++rows;
    }
    if (rows > 0) {
        // Row 0 is selected while the slot is detached, so the version is read once, explicitly,
        // here.
        ui.DeviceList->setCurrentIndex(0);
        ShowDeviceVersion();
        connect(ui.DeviceList, SIGNAL(currentIndexChanged(int)), this,
                SLOT(on_DeviceList_currentIndexChanged(int)), Qt::UniqueConnection);
    }
    return rows;
}

void Ostrel::RefreshDeviceList() {
    DetachDeviceListSlot();
    ui.DeviceList->clear();
    // All handles are dropped before enumerating anew. A running job's device stays alive through
    // jobDevice_.
    for (int slot = 0; slot < kDeviceTableSlots; ++slot) {
        deviceMonikers[slot].reset();
        deviceFilters[slot].reset();
    }
    EnumVideoDevices(platform_, deviceMonikers, deviceFilters, deviceNodeIds);
    FillDeviceList();
}

void Ostrel::OnDeviceChange(const DeviceChange& change) {
    if (!IsCaptureDeviceChange(change, QtDebugLine)) {
        return;
    }
    // A change during a job is only noted, and RunDeferredDeviceTraffic refreshes the list once
    // the job finishes.
    if (busy != 0) {
        refreshAfterJob_ = true;
        return;
    }
    RefreshDeviceList();
}

void Ostrel::on_DeviceList_currentIndexChanged(int) {
    if (busy != 0) {
        // Version reads are held back the same way, since only the job talks to devices while it
        // runs.
        versionAfterJob_ = true;
        return;
    }
    ShowDeviceVersion();
}

void Ostrel::ShowDeviceVersion() {
    XuDevice* device = SelectedDevice();
    if (device == nullptr) {
        return;
    }
    const DisplayedVersion shown =
        ReadDisplayedVersion(device, deviceNodeIds[ui.DeviceList->currentIndex()]);
    ui.label_Device_Ver->setText(shown.word ? FormatVersionLabel(*shown.word) : QString());
}

#ifdef Q_OS_WIN
bool Ostrel::nativeEvent(const QByteArray&, void* message, long*) {
    DeviceChange change;
    if (platform_.ReadWindowMessage(message, &change)) {
        OnDeviceChange(change);
    }
    return false;  // Qt goes on with every message
}
#endif
