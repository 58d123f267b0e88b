// SPDX-License-Identifier: Apache-2.0
#include "cli/fleet_results.h"

#include "cli/cli_options.h"

bool FleetResults::Start(const CameraIdentity& camera) {
    const QString id = NewJobId();
    if (!records_.Record(StartRecord(id, camera, order_, order_.inputs.firmware.get()))) {
        return false;
    }
    jobs_.push_back({id, camera});
    view_.AddCamera(camera);
    return true;
}

void FleetResults::Add(int camera, const FlashResult& result) {
    allSucceeded_ = allSucceeded_ && result.succeeded;
    interrupted_ = interrupted_ || result.interrupted;
    const Job& job = jobs_[static_cast<size_t>(camera)];
    const QJsonObject record = ResultRecord(job.id, job.camera, order_, result);
    view_.Result(camera, result, record);
    records_.Record(record);
}

int FleetResults::Finish(const StopSignals& stops) const {
    if (records_.Failed()) {
        return kExitLogWrite;
    }
    if (interrupted_) {
        return stops.ExitCode();
    }
    return allSucceeded_ ? kExitOk : kExitSomeFailed;
}
