// SPDX-License-Identifier: Apache-2.0
#include <QDebug>

#include "app/ostrel.h"
#include "engine/thread_handoff.h"
#include "session/camera_actions.h"
#include "session/flash_session.h"
#include "session/operator_messages.h"

// Shared by the load and reset buttons. A null result has already been reported to the operator,
// so callers only return.
XuDevice* Ostrel::DeviceForAction() {
    XuDevice* device = SelectedDevice();
    if (device == nullptr) {
        Warn(ChooseADeviceText());
    }
    return device;
}

void Ostrel::on_pButnLoadFW_clicked() {
    // busy is nonzero from the hand-off to the worker until the kFinished report, so clicks during
    // a job do nothing.
    if (busy != 0) {
        return;
    }
    XuDevice* device = DeviceForAction();
    if (device == nullptr) {
        return;
    }
    // The row index doubles as the slot in the moniker, filter and node-id tables, because
    // FillDeviceList inserts row i from slot i.
    const int index = ui.DeviceList->currentIndex();
    FlashOrder order = LoadOrder();
    // The firmware is read before the camera is sent anything, so its start names the bytes.
    FirmwareRefusal refusal;
    if (order.inputs.firmwareChecked &&
        !(order.inputs.firmware = LoadFirmware(order.firmwarePath, &refusal))) {
        Warn(refusal.warning);
        return;
    }
    const QString id = NewJobId();
    const CameraIdentity camera = ReadIdentity(*deviceMonikers[index]);
    // The start record is written before the device is opened, so a job that fails in preparation
    // still leaves a start and a result record under one id.
    Record(StartRecord(id, camera, order, order.inputs.firmware.get()));
    auto prepared = std::make_unique<PreparedJob>(OpenAndPrepare(
        device, deviceNodeIds[index], order, [this](const QString& text) { Warn(text); },
        &abort_));
    // A job that stopped at some preparation step never reaches the worker: its result is recorded
    // here, and busy stays 0.
    if (prepared->failedStep != FlashStep::kNone) {
        Record(ResultRecord(id, camera, order, NotReadyResult(*prepared, &abort_)));
        return;
    }
    jobId_ = id;
    jobCamera_ = camera;
    job_ = std::move(prepared);
    progress_ = JobProgress();
    jobDevice_ = deviceFilters[index];  // the handle outlives any refresh until the job ends
    // HandOver comes before the signal is emitted, and RunJob begins with the matching TakeOver on
    // the worker thread.
    HandOver(worker);
    emit StartLoadFwThread(job_->job);
    ui.pButnLoadFW->setEnabled(false);
    ui.pBtnResetDevice->setEnabled(false);
    busy = 1;
}

void Ostrel::RunJob(const data_info& job) {
    TakeOver(worker);
    if (job_) {
        RunPreparedJob(*job_, *worker, {AwaitReturn(), &abort_});
    } else {
        worker->WorkerLoadFw(job);
    }
}

// Ignored while a job runs. Unlike loading, a reset is not recorded and does not mark the window
// busy.
void Ostrel::on_pBtnResetDevice_clicked() {
    if (busy != 0) {
        return;
    }
    XuDevice* device = DeviceForAction();
    if (device == nullptr) {
        return;
    }
    // The reset's own answer is not looked at: the camera may leave the bus on it.
    if (ResetCamera(device, NodeAddress::Node1()).failedStep == FlashStep::kOpen) {
        Warn(DeviceInitFailedText());
    }
}

void Ostrel::HandleWorkerTheardState(qulonglong state) {
    // progress_.Note turns each worker state word into one event and keeps the value, bounds,
    // outcome and elapsed time that the cases below read.
    switch (progress_.Note(state)) {
        case JobProgress::Event::kValue: {
            // Values above the bar's maximum are clamped: with a maximum of 100 and a value of
            // 130, the bar shows 100.
            const auto maximum = static_cast<uint32_t>(ui.ProgsBar->maximum());
            const uint32_t value = progress_.value;
            ui.ProgsBar->setValue(static_cast<int>(value > maximum ? maximum : value));
            break;
        }
        case JobProgress::Event::kMinimum:
            ui.ProgsBar->setMinimum(static_cast<int>(progress_.minimum));
            break;
        case JobProgress::Event::kMaximum:
            ui.ProgsBar->setMaximum(static_cast<int>(progress_.total));
            break;
        case JobProgress::Event::kOutcome:
            // TakeOver on the result pairs with the worker filling it in, before JobCause and the
            // later result record read it.
            if (job_) {
                TakeOver(&job_->result);
            }
            if (progress_.succeeded.value_or(false)) {
                presentMessage_(QMessageBox::Information, FlashSucceededText(progress_.elapsedMs),
                                QString());
            } else {
                presentMessage_(QMessageBox::Warning, FlashFailedText(), JobCause());
            }
            break;
        // The window returns to idle only here: the result record is written, the device handle
        // released, then held-back refreshes run.
        case JobProgress::Event::kFinished:
            busy = 0;
            ui.pButnLoadFW->setEnabled(true);
            ui.pBtnResetDevice->setEnabled(true);
            if (job_) {
                Record(ResultRecord(jobId_, jobCamera_, job_->order, job_->result));
            }
            job_.reset();
            jobDevice_.reset();
            RunDeferredDeviceTraffic();
            break;
        case JobProgress::Event::kOther:
            break;
    }
}

QString Ostrel::JobCause() const {
    return job_ ? DescribeFailure(job_->result) : QString();
}

// Without a usable history no recorder is made, and Record then writes nothing. A bad server
// address only leaves syncing off.
void Ostrel::OpenHistory() {
    QString error;
    if (!history_.Open(StationHistory::DefaultPath(), &error)) {
        qWarning().noquote() << "the station history cannot be used:" << error;
        return;
    }
    std::optional<ServerAddress> server;
    const QString uri = qEnvironmentVariable("DOVRANE_HISTORY_SERVER");
    if (!uri.isEmpty() && !(server = ParseServerUri(uri, &error))) {
        qWarning().noquote() << "DOVRANE_HISTORY_SERVER:" << error;
    }
    if (server) {
        sync_ = std::make_unique<BackgroundSync>(
            history_.Path(), *server, [](const QString& text) { qWarning().noquote() << text; });
    }
    recorder_ = std::make_unique<JobRecorder>(RecordStamp(), &history_, nullptr, sync_.get());
}

void Ostrel::Record(const QJsonObject& record) {
    // Recording failures are only logged, and a job never stops because its record could not be
    // written.
    if (recorder_ && !recorder_->Record(record)) {
        qWarning().noquote() << recorder_->Error();
    }
}

void Ostrel::RunDeferredDeviceTraffic() {
    // Both flags are cleared before acting. A refresh shows the version itself, so it takes the
    // place of a separate version read.
    const bool refresh = refreshAfterJob_;
    const bool version = versionAfterJob_;
    refreshAfterJob_ = false;
    versionAfterJob_ = false;
    if (refresh) {
        RefreshDeviceList();  // shows the selected device's version itself
    } else if (version) {
        ShowDeviceVersion();
    }
}
