// SPDX-License-Identifier: Apache-2.0
#include "cli/fleet_results.h"

#include <algorithm>

#include "cli/cli_options.h"

// The start is recorded first. Only if that succeeds are the order, job id and camera appended to
// the three parallel vectors, so a slot indexes all three. The third accepted camera, for example,
// gets slot 2. On failure nothing is stored and the view is not told.
std::optional<int> FleetResults::Start(const CameraIdentity& camera,
                                       std::shared_ptr<const FlashOrder> order) {
    const QString id = NewJobId();
    if (!records_.Record(StartRecord(id, camera, *order, order->inputs.firmware.get()))) {
        return std::nullopt;
    }
    orders_.push_back(std::move(order));
    jobIds_.push_back(id);
    cameras_.push_back({camera, FlashResult(), false});
    view_.Start(camera);
    return static_cast<int>(cameras_.size()) - 1;
}

void FleetResults::Add(int slot, const FlashResult& result) {
    // slot must be a value returned by Start; it is used as an index without a check. The record's
    // outcome is not tested here, because RunLog remembers the failure and Finish reports it.
    CameraResult& shown = cameras_[static_cast<size_t>(slot)];
    shown.result = result;
    shown.finished = true;
    const QJsonObject record = ResultRecord(jobIds_[static_cast<size_t>(slot)], shown.camera,
                                            *orders_[static_cast<size_t>(slot)], result);
    view_.Result(shown.camera, result, record);
    records_.Record(record);
}

int FleetResults::Finish(const StopSignals& stops) const {
    if (records_.Failed()) {
        return records_.FailureStatus();
    }
    const auto interrupted = [](const CameraResult& each) { return each.result.interrupted; };
    if (std::any_of(cameras_.begin(), cameras_.end(), interrupted)) {
        return stops.ExitCode();
    }
    // A camera refused was not flashed as asked; one skipped already ran what it was to get.
    const auto failed = [](const CameraResult& each) {
        return !each.result.succeeded && each.result.passedOver != PassedOver::kSkipped;
    };
    return std::any_of(cameras_.begin(), cameras_.end(), failed) ? kExitSomeFailed : kExitOk;
}
