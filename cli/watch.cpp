// SPDX-License-Identifier: Apache-2.0
#include <QCoreApplication>
#include <QTimer>

#include <atomic>

#include "cli/commands.h"
#include "cli/fleet_results.h"
#include "cli/stop_signals.h"
#include "discovery/hotplug.h"
#include "session/flash_watch.h"

namespace {

constexpr int kTenthMs = 100;

}  // namespace

int RunWatch(const CliOptions& options, CliDevices& devices, FlashLog* log) {
    // Read once: every camera of the run gets the same bytes, whatever becomes of the file.
    const std::optional<FlashOrder> order = RunOrder(options);
    if (!order) {
        return kExitPrepare;
    }
    CameraRoster roster(devices.Platform());
    FleetView view(options.json ? FleetView::Style::kJson : FleetView::Style::kLines);
    view.AnnounceResults();
    RunLog records(log);
    FleetResults results(view, records, *order);
    WatchRules rules{StdStrings(options.only), options.skipPresent, options.count, options.reset};
    FlashWatch watch(
        roster, *order, rules, [&view](int job, const QString& text) { view.Message(job, text); },
        [&results](const CameraIdentity& camera) { return results.Start(camera); });

    // Device changes may come from any thread; this one looks at the cameras again at its next
    // tenth, once for any number of changes since.
    std::atomic<bool> changed{false};
    devices.Platform().WatchDeviceChanges([&changed](const DeviceChange& change) {
        if (IsCaptureDeviceChange(change, [](const std::string&) {})) {
            changed.store(true);
        }
    });
    QCoreApplication* app = QCoreApplication::instance();
    const StopSignals stops;
    QTimer tenth;
    QObject::connect(&tenth, &QTimer::timeout, [&] {
        if (stops.StopRequested() || records.Failed()) {
            watch.StopAccepting();
        }
        if (stops.AbortRequested()) {
            watch.Abort();
        }
        if (changed.exchange(false)) {
            watch.OnDeviceChange();
        }
        for (const int job : watch.TakeFinished()) {
            results.Add(job, watch.Fleet().Result(job));
        }
        if (watch.Done()) {
            app->quit();
        }
    });
    watch.Start();
    tenth.start(kTenthMs);
    app->exec();
    devices.Platform().WatchDeviceChanges({});
    view.Summary(watch.Fleet());
    return results.Finish(stops);
}
