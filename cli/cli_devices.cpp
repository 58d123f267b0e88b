// SPDX-License-Identifier: Apache-2.0
#include "cli/cli_devices.h"

#include <QFile>

#include <algorithm>

#include "backends/sim/demo_cameras.h"
#include "backends/sim/sim_trace.h"
#include "discovery/platforms.h"

namespace {

// How long a simulated camera is away after its reset, about what a real one takes.
constexpr std::chrono::milliseconds kSimulatedReturn{250};

// Joins the names from SimFaultNames into one comma-separated string, which is used only in the
// error that Open reports for a refused --simulate-fault.
QString FaultNames() {
    QStringList names;
    for (const std::string& name : SimFaultNames()) {
        names << QString::fromStdString(name);
    }
    return names.join(", ");
}

// An empty list restricts nothing, so every camera passes when the option was not given. Otherwise
// the value must equal one of the names exactly, with no partial or case-insensitive match.
bool Named(const QStringList& names, const std::string& value) {
    return names.isEmpty() || names.contains(QString::fromStdString(value));
}

}  // namespace

// Converts each entry in order and keeps duplicates and empty entries as they are.
std::vector<std::string> StdStrings(const QStringList& list) {
    std::vector<std::string> strings;
    for (const QString& text : list) {
        strings.push_back(text.toStdString());
    }
    return strings;
}

// The lambda captures its own copies of the three lists, so the filter stays usable after options
// is gone. A camera is chosen only when it passes all three tests. For example, --port 1-1.4 with
// no --serial makes the serial test pass for every camera, so only the camera at port 1-1.4 is
// chosen.
CameraFilter ChosenByOptions(const CliOptions& options) {
    return [only = StdStrings(options.only), ports = options.ports,
            serials = options.serials](const CameraIdentity& camera) {
        return CarriesUsbId(camera.label, only) && Named(ports, camera.usbPort) &&
               Named(serials, camera.serial);
    };
}

// Ports are checked before serials, so when both a port and a serial are missing the port message
// is the one returned. Matching is exact string equality on the found cameras' identities. For
// example, ports {1-1.3, 1-1.4} against cameras found only at 1-1.3 give "no camera at port
// 1-1.4".
QString MissingNamedCamera(const CliOptions& options, const std::vector<FoundCamera>& found) {
    for (const QString& port : options.ports) {
        if (std::none_of(found.begin(), found.end(), [&port](const FoundCamera& camera) {
                return QString::fromStdString(camera.identity.usbPort) == port;
            })) {
            return QStringLiteral("no camera at port %1").arg(port);
        }
    }
    for (const QString& serial : options.serials) {
        if (std::none_of(found.begin(), found.end(), [&serial](const FoundCamera& camera) {
                return QString::fromStdString(camera.identity.serial) == serial;
            })) {
            return QStringLiteral("no camera with serial %1").arg(serial);
        }
    }
    return QString();
}

bool CliDevices::Open(const CliOptions& options, QString* error) {
    // A positive --simulate-cameras sets the count; otherwise the demo count is used. The count
    // bounds the @N index below.
    const int count = options.simulateCameras > 0 ? options.simulateCameras : kDemoCameraCount;
    // Splits KIND[@N] at '@'. "write@1" gives kind "write" and place "1", while "write" gives an
    // empty place, which means camera -1: every camera.
    const QString kind = options.simulateFault.section(QLatin1Char('@'), 0, 0);
    const QString place = options.simulateFault.section(QLatin1Char('@'), 1);
    bool placed = true;
    // For a place that is not a decimal number, such as "write@x", toInt clears placed. An empty
    // place leaves placed true.
    const int camera = place.isEmpty() ? -1 : place.toInt(&placed, 10);
    const std::optional<SimFault> parsed = ParseSimFault(kind.toStdString());
    // Refuses an unknown kind, any fault other than kNone without --simulate, a place that is not
    // a number, an index of count or more (with two cameras "@2" is refused), or a second '@' as
    // in "write@1@2".
    if (!parsed || (*parsed != SimFault::kNone && !options.simulate) || !placed || camera < -1 ||
        camera >= count || options.simulateFault.count(QLatin1Char('@')) > 1) {
        *error = QStringLiteral(
                     "--simulate-fault takes one of %1, optionally @N for camera N only, and "
                     "needs --simulate")
                     .arg(FaultNames());
        return false;
    }
    // The fault is stored only once it has been accepted, so a refused call leaves fault_ and
    // faultyCamera_ as they were.
    fault_ = *parsed;
    faultyCamera_ = camera;
    SimLineup lineup;
    lineup.count = count;
    lineup.fault = fault_;
    lineup.faultyCamera = faultyCamera_;
    lineup.plugEvery = std::chrono::milliseconds(options.simulatePlugEvery);
    lineup.returnAfterReset = kSimulatedReturn;
    // The lineup gets simulated_ by address, so InjectFaultAfterDiscovery and WriteTrace walk the
    // same vector that was handed to the platform here.
    lineup.cameras = &simulated_;
    // The lineup is passed for both kinds of platform; --simulate alone picks the simulated one.
    platform_ =
        CreatePlatform(options.simulate ? PlatformKind::kSimulated : PlatformKind::kNative, lineup);
    // The watch finds its cameras as they come; the other commands now, only those chosen.
    if (options.command != "watch") {
        // Only flash narrows discovery with --only, --port and --serial. The other commands,
        // except watch, pass a default-constructed CameraFilter.
        cameras_ = DiscoverCameras(
            *platform_, options.command == "flash" ? ChosenByOptions(options) : CameraFilter());
    }
    return true;
}

void CliDevices::InjectFaultAfterDiscovery() {
    // With faultyCamera_ at -1, every simulated camera gets the fault. Otherwise only the one at
    // that position in simulated_ gets it. This relies on Open having set fault_ and faultyCamera_
    // first.
    for (size_t i = 0; i < simulated_.size(); ++i) {
        if (faultyCamera_ < 0 || static_cast<size_t>(faultyCamera_) == i) {
            InjectSimFault(fault_, *simulated_[i]);
        }
    }
}

bool CliDevices::WriteTrace(const QString& path) const {
    QFile file(path);
    // Truncate replaces any earlier trace at the path. When the file cannot be opened, nothing is
    // written.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return false;
    }
    for (size_t i = 0; i < simulated_.size(); ++i) {
        // Each camera's section starts with "# camera N", where N is its position in simulated_,
        // followed by one line per traffic entry.
        file.write("# camera " + QByteArray::number(static_cast<qulonglong>(i)) + '\n');
        for (const SimTraffic& t : simulated_[i]->Model().Traffic()) {
            file.write(QByteArray::fromStdString(SimTrafficLine(t)) + '\n');
        }
    }
    // Success is judged by the file's error state after every write, so a write that failed
    // partway reports false. With no simulated cameras, the file is left empty and the result is
    // true.
    return file.error() == QFileDevice::NoError;
}
