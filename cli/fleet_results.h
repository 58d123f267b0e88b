// SPDX-License-Identifier: Apache-2.0
#pragma once

// What becomes of each camera of flash --all and watch: its start and its result are recorded,
// the result shown, and the run's exit status follows from all of them.

#include <vector>

#include "cli/flash_outcome.h"
#include "cli/fleet_view.h"
#include "cli/stop_signals.h"

class FleetResults {
  public:
    FleetResults(FleetView& view, RunLog& records) : view_(view), records_(records) {}

    // A camera about to be flashed with `order`, or passed over: its start is shown and
    // recorded; its slot among the run's cameras, or nothing when the log did not take the
    // start, and then no job must start.
    std::optional<int> Start(const CameraIdentity& camera,
                             std::shared_ptr<const FlashOrder> order);
    void Add(int slot, const FlashResult& result);
    // One line per camera, then the count.
    void Summary() const { view_.Summary(cameras_); }
    // The run's status: a place that did not keep a record first, then a stop by signal, then
    // "some cameras failed"; 0 when every camera succeeded or was passed over.
    int Finish(const StopSignals& stops) const;

  private:
    FleetView& view_;
    RunLog& records_;
    std::vector<std::shared_ptr<const FlashOrder>> orders_;
    std::vector<QString> jobIds_;
    std::vector<CameraResult> cameras_;
};
