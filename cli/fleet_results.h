// SPDX-License-Identifier: Apache-2.0
#pragma once

// What becomes of each camera's job in flash --all and watch: its start and its result are
// recorded, the result shown, and the run's exit status follows from all of them.

#include <vector>

#include "cli/flash_outcome.h"
#include "cli/fleet_view.h"
#include "cli/stop_signals.h"

class FleetResults {
  public:
    FleetResults(FleetView& view, RunLog& records, const FlashOrder& order)
        : view_(view), records_(records), order_(order) {}

    // A camera whose job is about to start, numbered from 0 in this order: its start is shown
    // and recorded; false when the log did not take it, and then the job must not start.
    bool Start(const CameraIdentity& camera);
    void Add(int camera, const FlashResult& result);
    // The run's status: a log that missed a record first, then a stop by signal, then "some
    // cameras failed"; 0 when every camera succeeded.
    int Finish(const StopSignals& stops) const;

  private:
    struct Job {
        QString id;
        CameraIdentity camera;
    };

    FleetView& view_;
    RunLog& records_;
    const FlashOrder& order_;
    std::vector<Job> jobs_;
    bool allSucceeded_ = true;
    bool interrupted_ = false;
};
