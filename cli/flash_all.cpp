// SPDX-License-Identifier: Apache-2.0
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "cli/commands.h"
#include "cli/flash_outcome.h"
#include "cli/fleet_results.h"
#include "cli/stop_signals.h"
#include "session/camera_roster.h"

namespace {

// The poll period of the flash loop: aborts are acted on and the view is redrawn at least once per
// tenth of a second.
constexpr std::chrono::milliseconds kTenth{100};

// JSON output wins over the terminal check. A live display is chosen only when stderr is a
// terminal; otherwise progress is written as plain lines.
FleetView::Style ViewStyle(const CliOptions& options) {
    if (options.json) {
        return FleetView::Style::kJson;
    }
    return isatty(fileno(stderr)) != 0 ? FleetView::Style::kTerminal : FleetView::Style::kLines;
}

// The cameras --all takes, all there, as many as --expect says; false after saying why not.
bool CamerasAreThere(const CliOptions& options, const CliDevices& devices, int* status) {
    const std::vector<FoundCamera>& cameras = devices.Cameras();
    const QString missing = MissingNamedCamera(options, cameras);
    if (!missing.isEmpty() || cameras.empty()) {
        PrintLine(stderr, missing.isEmpty() ? QStringLiteral("no device found") : missing);
        *status = NoDeviceStatus(devices);
        return false;
    }
    // The --expect check happens before any start record. For example, --expect 4 with 3 cameras
    // prints "3 cameras found, 4 expected" and returns 14 with nothing flashed.
    if (options.expect > 0 && cameras.size() != static_cast<size_t>(options.expect)) {
        PrintLine(stderr, QStringLiteral("%1 cameras found, %2 expected: nothing was flashed")
                              .arg(cameras.size())
                              .arg(options.expect));
        *status = kExitExpect;
        return false;
    }
    return true;
}

}  // namespace

int RunFlashAll(const CliOptions& options, CliDevices& devices, RunPlan& plan,
                RunRecords& places) {
    int status = kExitOk;
    if (!CamerasAreThere(options, devices, &status)) {
        return status;
    }
    RunLog records(places.Recorder());
    FleetView view(ViewStyle(options));
    FleetResults results(view, records);
    // Every start is recorded before the first job's first request: a run whose records refuse
    // one flashes nothing.
    std::vector<int> slotOfCamera;
    // slotOfCamera[i] is the FleetResults slot of devices.Cameras()[i]. Because every start is
    // recorded before any job starts, a refused record returns here with no camera touched.
    for (const FoundCamera& camera : devices.Cameras()) {
        const std::optional<int> slot = results.Start(camera.identity, plan.OrderFor(camera.identity));
        if (!slot) {
            return records.FailureStatus();
        }
        slotOfCamera.push_back(*slot);
    }
    CameraRoster roster(devices.Platform());
    std::vector<FleetCamera> cameras;
    std::vector<int> slotOfJob;
    // Passed-over cameras get their result immediately and no fleet job. For the rest, view.AddJob
    // and slotOfJob are filled in the same order as the cameras vector, so fleet job i, view row i
    // and slotOfJob[i] all refer to the same camera.
    for (size_t i = 0; i < devices.Cameras().size(); ++i) {
        const FoundCamera& camera = devices.Cameras()[i];
        const CameraPlan decided = plan.Decide(camera);
        if (decided.passedOver != PassedOver::kNo) {
            results.Add(slotOfCamera[i], PassedOverResult(decided.passedOver, decided.why));
            continue;
        }
        view.AddJob(camera.identity);
        slotOfJob.push_back(slotOfCamera[i]);
        cameras.push_back({camera.device.get(), camera.node, decided.order,
                           roster.ReturnCheck(camera.identity)});
    }
    const StopSignals stops;
    {
        FlashFleet fleet(cameras,
                         [&view](int camera, const QString& text) { view.Message(camera, text); });
        // A finished job stays finished on every later poll; reported makes sure each result is
        // added and recorded exactly once.
        std::vector<bool> reported(cameras.size(), false);
        bool finished = false;
        while (!finished) {
            // While a signal is pending, Abort is called on every tick. The loop keeps running
            // until WaitAll reports that every job has ended, so interrupted results are still
            // collected and recorded.
            finished = fleet.WaitAll(kTenth);
            if (stops.AbortRequested()) {
                fleet.Abort();
            }
            view.Update(fleet);
            for (int i = 0; i < fleet.Count(); ++i) {
                if (reported[static_cast<size_t>(i)] || !fleet.Progress(i).finished) {
                    continue;
                }
                reported[static_cast<size_t>(i)] = true;
                results.Add(slotOfJob[static_cast<size_t>(i)], fleet.Result(i));
            }
        }
    }
    results.Summary();
    return results.Finish(stops);
}
