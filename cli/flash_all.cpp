// SPDX-License-Identifier: Apache-2.0
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "cli/commands.h"
#include "cli/flash_outcome.h"
#include "cli/fleet_results.h"
#include "cli/stop_signals.h"

namespace {

constexpr std::chrono::milliseconds kTenth{100};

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

int RunFlashAll(const CliOptions& options, CliDevices& devices, FlashLog* log) {
    int status = kExitOk;
    if (!CamerasAreThere(options, devices, &status)) {
        return status;
    }
    const std::optional<FlashOrder> order = RunOrder(options);
    if (!order) {
        return kExitPrepare;
    }
    RunLog records(log);
    FleetView view(ViewStyle(options));
    FleetResults results(view, records, *order);
    // Every start is recorded before the first job's first request: a run whose log refuses
    // one flashes nothing.
    for (const FoundCamera& camera : devices.Cameras()) {
        if (!results.Start(camera.identity)) {
            return kExitLogWrite;
        }
    }
    CameraRoster roster(devices.Platform());
    std::vector<FleetCamera> cameras;
    for (const FoundCamera& camera : devices.Cameras()) {
        cameras.push_back(
            {camera.device.get(), camera.node, ReturnCheck(options, roster, camera.identity)});
    }
    const StopSignals stops;
    {
        FlashFleet fleet(cameras, *order,
                         [&view](int camera, const QString& text) { view.Message(camera, text); });
        std::vector<bool> reported(cameras.size(), false);
        bool finished = false;
        while (!finished) {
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
                results.Add(i, fleet.Result(i));
            }
        }
        view.Summary(fleet);
    }
    return results.Finish(stops);
}
