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

// The poll period in milliseconds: every 100 ms the timer below checks the stop signals, pending
// device changes and finished jobs.
constexpr int kTenthMs = 100;

}  // namespace

int RunWatch(const CliOptions& options, CliDevices& devices, RunPlan& plan, RunRecords& places) {
    CameraRoster roster(devices.Platform());
    FleetView view(options.json ? FleetView::Style::kJson : FleetView::Style::kLines);
    view.AnnounceResults();
    RunLog records(places.Recorder());
    FleetResults results(view, records);
    // Indexed by the job number that TakeFinished hands back. An entry is pushed only when decide
    // answers kFlash, so the lookup holds as long as jobs are numbered in that same order.
    std::vector<int> slotOfJob;
    // Each camera's start is recorded before anything is sent to it; one the plan passes over
    // gets its result at once.
    const auto decide = [&](const FoundCamera& camera) {
        using Decision = FlashWatch::Decision;
        // With no slot from Start, the camera gets the default-constructed Decision and nothing is
        // added to the view or to slotOfJob.
        const std::optional<int> slot = results.Start(camera.identity, plan.OrderFor(camera.identity));
        if (!slot) {
            return Decision{};
        }
        const CameraPlan decided = plan.Decide(camera);
        if (decided.passedOver != PassedOver::kNo) {
            // A passed-over camera is finished right here: its result fills its slot, and its
            // Decision carries no order.
            results.Add(*slot, PassedOverResult(decided.passedOver, decided.why));
            return Decision{Decision::Kind::kPassOver, nullptr};
        }
        // The view learns of the job before the slot is pushed and kFlash is returned, so messages
        // for this job find it.
        view.AddJob(camera.identity);
        slotOfJob.push_back(*slot);
        return Decision{Decision::Kind::kFlash, decided.order};
    };
    WatchRules rules{StdStrings(options.only), options.skipPresent, options.count};
    FlashWatch watch(roster, rules,
                     [&view](int job, const QString& text) { view.Message(job, text); }, decide);

    // Device changes may come from any thread; this one looks at the cameras again at its next
    // tenth, once for any number of changes since.
    std::atomic<bool> changed{false};
    devices.Platform().WatchDeviceChanges([&changed](const DeviceChange& change) {
        // The string callback does nothing, so whatever IsCaptureDeviceChange passes to it is
        // dropped.
        if (IsCaptureDeviceChange(change, [](const std::string&) {})) {
            changed.store(true);
        }
    });
    QCoreApplication* app = QCoreApplication::instance();
    // The handlers stay installed until the function returns, which covers the event loop, the
    // summary and Finish.
    const StopSignals stops;
    QTimer tenth;
    QObject::connect(&tenth, &QTimer::timeout, [&] {
        // Once a stop is asked for, or the records fail, no further camera is taken; jobs already
        // running go on.
        if (stops.StopRequested() || records.Failed()) {
            watch.StopAccepting();
        }
        if (stops.AbortRequested()) {
            watch.Abort();
        }
        // The exchange clears the flag, so a burst of changes between ticks becomes a single
        // OnDeviceChange.
        if (changed.exchange(false)) {
            watch.OnDeviceChange();
        }
        // Finished jobs are recorded before the Done check, so the last jobs' results are in
        // before the loop quits.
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
    // The empty handler stops change callbacks that would otherwise write to the local flag after
    // this function has returned.
    devices.Platform().WatchDeviceChanges({});
    results.Summary();
    return results.Finish(stops);
}
