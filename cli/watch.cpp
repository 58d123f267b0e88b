// SPDX-License-Identifier: Apache-2.0
#include <QCoreApplication>
#include <QTimer>

#include <atomic>

#include "cli/commands.h"
#include "history/flashed_check.h"
#include "cli/fleet_results.h"
#include "cli/stop_signals.h"
#include "discovery/hotplug.h"
#include "session/flash_watch.h"

namespace {

constexpr int kTenthMs = 100;

}  // namespace

int RunWatch(const CliOptions& options, CliDevices& devices, RunRecords& places) {
    // Read once: every camera of the run gets the same bytes, whatever becomes of the file.
    const std::optional<FlashOrder> order = RunOrder(options);
    if (!order) {
        return kExitPrepare;
    }
    CameraRoster roster(devices.Platform());
    FleetView view(options.json ? FleetView::Style::kJson : FleetView::Style::kLines);
    view.AnnounceResults();
    RunLog records(places.Recorder());
    FleetResults results(view, records, *order);
    std::optional<FlashedCheck> flashedCheck;
    if (options.skipFlashed) {
        flashedCheck.emplace(places.History(), places.Server(), SayError);
    }
    std::vector<int> slotOfJob;
    // Each camera's start is recorded before anything is sent to it; one already flashed with
    // this firmware is passed over.
    const auto decide = [&](const FoundCamera& camera) {
        const std::optional<int> slot = results.Start(camera.identity);
        if (!slot) {
            return FlashWatch::Decision::kStop;
        }
        const std::optional<QString> flashed =
            flashedCheck ? flashedCheck->AlreadyFlashed(camera, *order->inputs.firmware)
                         : std::nullopt;
        if (flashed) {
            results.Add(*slot, PassedOverResult(PassedOver::kSkipped, *flashed));
            return FlashWatch::Decision::kPassOver;
        }
        view.AddJob(camera.identity);
        slotOfJob.push_back(*slot);
        return FlashWatch::Decision::kFlash;
    };
    WatchRules rules{StdStrings(options.only), options.skipPresent, options.count, options.reset};
    FlashWatch watch(roster, *order, rules,
                     [&view](int job, const QString& text) { view.Message(job, text); }, decide);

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
            results.Add(slotOfJob[static_cast<size_t>(job)], watch.Fleet().Result(job));
        }
        if (watch.Done()) {
            app->quit();
        }
    });
    watch.Start();
    tenth.start(kTenthMs);
    app->exec();
    devices.Platform().WatchDeviceChanges({});
    results.Summary();
    return results.Finish(stops);
}
