// SPDX-License-Identifier: Apache-2.0
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <unistd.h>

#include <cstdio>

#include "cli/commands.h"
#include "cli/flash_outcome.h"
#include "cli/progress.h"
#include "cli/stop_signals.h"
#include "device/skipped_summary.h"
#include "prepare/version_label.h"
#include "session/camera_roster.h"
#include "session/camera_actions.h"
#include "session/operator_messages.h"

namespace {

// Gives "busy" when another process holds the camera for a job, an empty string when the read
// returned no version word, and otherwise the formatted label. The list therefore shows a blank
// version column rather than failing.
QString DisplayVersion(const FoundCamera& camera) {
    const DisplayedVersion shown = ReadDisplayedVersion(camera.device.get(), camera.node);
    if (shown.held) {
        return QStringLiteral("busy");  // the exchange would break that job
    }
    return shown.word ? FormatVersionLabel(*shown.word) : QString();
}

// The one camera a command works on: the one --port or --serial names, else device N; null
// after saying why not, with the status to end with.
const FoundCamera* SelectCamera(const CliOptions& options, const CliDevices& devices, int* status) {
    // The checks run in a fixed order: a named camera that is absent, then a name that matches
    // several cameras, then device N out of range. The first check that fails chooses both the
    // message and the status.
    const std::vector<FoundCamera>& cameras = devices.Cameras();
    const QString missing = MissingNamedCamera(options, cameras);
    if (!missing.isEmpty()) {
        PrintLine(stderr, missing);
        *status = NoDeviceStatus(devices);
        return nullptr;
    }
    // This applies only when --port or --serial was given. If more than one camera is then in the
    // list, none is chosen by index, and the status is kExitNoDevice rather than the busy check of
    // NoDeviceStatus.
    if (cameras.size() > 1 && (!options.ports.isEmpty() || !options.serials.isEmpty())) {
        PrintLine(stderr, QStringLiteral("%1 cameras carry the name given; name one by --port")
                              .arg(cameras.size()));
        *status = kExitNoDevice;
        return nullptr;
    }
    // The cast turns a negative --device into a huge value, so it fails here as well. For example,
    // --device 2 with two cameras (indices 0 and 1) is refused.
    if (static_cast<size_t>(options.device) >= cameras.size()) {
        PrintLine(stderr, ChooseADeviceText());
        *status = NoDeviceStatus(devices);
        return nullptr;
    }
    return &cameras[static_cast<size_t>(options.device)];
}

// One camera's job, its progress on stderr and its verdict last on stdout.
FlashResult FlashCamera(const CliDevices& devices, const FoundCamera& camera,
                        const FlashOrder& order) {
    // The printer is told whether stderr is a terminal, so progress can be drawn in place there
    // and written as plain lines otherwise.
    ProgressPrinter progress(stderr, isatty(fileno(stderr)) != 0);
    CameraRoster roster(devices.Platform());
    // The return check for this camera's identity and the process-wide abort flag travel with the
    // order. The session uses them to look for the camera after its reset and to stop when a
    // signal arrives.
    const FlashResult result = RunFlashSession(
        camera.device.get(), camera.node, order,
        [](const QString& text) { PrintLine(stderr, text.trimmed()); },
        [&progress](JobProgress::Event event, const JobProgress& sofar) {
            progress.OnProgress(event, sofar);
        },
        {roster.ReturnCheck(camera.identity), StopSignals::AbortFlag()});
    // The verdict always goes to stdout. The return description appears only for a camera that
    // came back, and the failure cause goes to stderr only when the job failed.
    if (result.cameBack) {
        PrintLine(stdout, DescribeReturn(result));
    }
    PrintLine(stdout, JobVerdict(result));
    if (!result.succeeded) {
        PrintLine(stderr, DescribeFailure(result));
    }
    return result;
}

}  // namespace

// Gives 3 unless some passed-over device is held by another process for a job. In that case it
// prints the summary of the skipped devices and gives 12.
int NoDeviceStatus(const CliDevices& devices) {
    if (!AnyHeldForAJob(devices.Skipped())) {
        return kExitNoDevice;
    }
    PrintLine(stderr, QString::fromStdString(SummariseSkipped(devices.Skipped())));
    return kExitBusy;
}

int RunList(const CliOptions& options, CliDevices& devices) {
    // With --json, rows are collected and printed as one array after the loop, so no cameras
    // yields an empty array. Otherwise each camera prints one line as it is read.
    QJsonArray rows;
    for (const FoundCamera& camera : devices.Cameras()) {
        const QString label = QString::fromStdString(camera.identity.label);
        const QString version = DisplayVersion(camera);
        if (options.json) {
            rows.append(QJsonObject{{"index", camera.identity.index},
                                    {"label", label},
                                    {"node", static_cast<qint64>(camera.node)},
                                    {"version", version},
                                    {"usbPort", QString::fromStdString(camera.identity.usbPort)},
                                    {"serial", QString::fromStdString(camera.identity.serial)}});
        } else {
            PrintLine(stdout, QStringLiteral("%1  %2  node %3  %4")
                                  .arg(camera.identity.index)
                                  .arg(label)
                                  .arg(camera.node)
                                  .arg(version));
        }
    }
    const bool none = devices.Cameras().empty();
    if (options.json) {
        std::fputs(QJsonDocument(rows).toJson(QJsonDocument::Indented).constData(), stdout);
    } else if (none) {
        PrintLine(stderr, QStringLiteral("no device found"));
    }
    const std::string passedOver = SummariseSkipped(devices.Skipped());
    // The skipped-device summary is shown only when nothing was found and --verbose is off,
    // because --verbose already lists every skipped device. The list command returns 0 even when
    // no camera is found.
    if (none && !options.verbose && !passedOver.empty()) {
        PrintLine(stderr,
                  QString::fromStdString(passedOver) + QStringLiteral(" (--verbose names them)"));
    }
    if (options.verbose) {
        for (const std::string& skipped : devices.Skipped()) {
            PrintLine(stderr, QStringLiteral("skipped %1").arg(QString::fromStdString(skipped)));
        }
    }
    return kExitOk;
}

int RunFlash(const CliOptions& options, CliDevices& devices, RunPlan& plan, RunRecords& places) {
    if (options.all) {
        return RunFlashAll(options, devices, plan, places);
    }
    int status = kExitOk;
    const FoundCamera* camera = SelectCamera(options, devices, &status);
    if (camera == nullptr) {
        return status;
    }
    // The start record is written before any device exchange. If it cannot be recorded, the status
    // comes from the log or history and the camera is never touched.
    RunLog records(places.Recorder());
    const QString job = NewJobId();
    const std::shared_ptr<const FlashOrder> order = plan.OrderFor(camera->identity);
    if (!records.Record(StartRecord(job, camera->identity, *order, order->inputs.firmware.get()))) {
        return records.FailureStatus();  // a job that cannot be recorded does not start
    }
    const CameraPlan decided = plan.Decide(*camera);
    const StopSignals stops;
    FlashResult result;
    // A camera that the plan passes over gets a ready-made result and printed verdict without any
    // session, yet it still gets a result record below.
    if (decided.passedOver != PassedOver::kNo) {
        result = PassedOverResult(decided.passedOver, decided.why);
        PrintLine(stdout, JobVerdict(result));
    } else {
        result = FlashCamera(devices, *camera, *order);
    }
    // A result that cannot be recorded replaces the flash's own status, even after a successful
    // flash.
    if (!records.Record(ResultRecord(job, camera->identity, *order, result))) {
        return records.FailureStatus();
    }
    // An interrupted job ends with the signal's status from StopSignals; every other result maps
    // through FlashExitCode.
    return result.interrupted ? stops.ExitCode() : FlashExitCode(result);
}

int RunReset(const CliOptions& options, CliDevices& devices) {
    int status = kExitOk;
    const FoundCamera* camera = SelectCamera(options, devices, &status);
    if (camera == nullptr) {
        return status;
    }
    // A reset makes no records and consults no plan. When the failure was at open, the generic
    // device-init text comes before the specific cause.
    const FlashResult result = ResetCamera(camera->device.get(), NodeAddress::Id(camera->node));
    if (!result.succeeded) {
        if (result.failedStep == FlashStep::kOpen) {
            PrintLine(stderr, DeviceInitFailedText());
        }
        PrintLine(stderr, DescribeFailure(result));
    }
    return FlashExitCode(result);
}
