// SPDX-License-Identifier: Apache-2.0
#include <QCoreApplication>

#include <cstdio>

#include "cli/cli_devices.h"
#include "cli/cli_help.h"
#include "cli/commands.h"
#ifdef _WIN32
#include "backends/windows/com_apartment.h"
#endif

namespace {

int RunDeviceCommand(const CliOptions& options) {
    // Before discovery, whose probe is the first request: firmware or a recipe that cannot be
    // followed, or a place that cannot take the records, stops the run before any flash.
    const bool flashes = options.command == "flash" || options.command == "watch";
    // Only flash, watch and recipe build a plan; list and reset leave it null and never use it.
    std::unique_ptr<RunPlan> plan;
    if (flashes || options.command == "recipe") {
        int status = kExitOk;
        plan = RunPlan::Make(options, &status);
        if (!plan) {
            return status;
        }
    }
    // Records are opened only for flash and watch. A log, history or server that cannot be used
    // therefore ends the run before any camera is found.
    RunRecords records;
    if (flashes) {
        const int status = records.Open(options);
        if (status != kExitOk) {
            return status;
        }
        if (options.skipFlashed) {
            // With --no-history, History() is null, so the check has only the server's records to
            // go by.
            plan->CheckRecords(records.History(), records.Server());
        }
    }
    CliDevices devices;
    QString error;
    if (!devices.Open(options, &error)) {
        // A failure to open the devices is reported as a usage error.
        std::fprintf(stderr, "dovrane-cli: %s\n", error.toLocal8Bit().constData());
        return kExitUsage;
    }
    devices.InjectFaultAfterDiscovery();
    int status = kExitOk;
    if (options.command == "list") {
        status = RunList(options, devices);
    } else if (options.command == "flash") {
        status = RunFlash(options, devices, *plan, records);
    } else if (options.command == "watch") {
        status = RunWatch(options, devices, *plan, records);
    } else if (options.command == "recipe") {
        status = RunRecipeCheck(options, devices, *plan);
    } else {
        status = RunReset(options, devices);
    }
    // The trace is written after the command, whatever its outcome. A failed write turns success
    // into kExitFailure but keeps an earlier failure status.
    if (!options.tracePath.isEmpty() && !devices.WriteTrace(options.tracePath)) {
        std::fprintf(stderr, "dovrane-cli: cannot write the trace to %s\n",
                     options.tracePath.toLocal8Bit().constData());
        return status == kExitOk ? kExitFailure : status;
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    // As a local constructed before the application object, the COM apartment is released after
    // it, once main ends.
    const ComApartment com;  // device discovery and control are COM calls
#endif
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("dovrane"));  // the window's data folder
    CliOptions options;
    QString error;
    // mid(1) drops the program's own name before parsing.
    if (!ParseCliOptions(app.arguments().mid(1), &options, &error)) {
        std::fprintf(stderr, "dovrane-cli: %s\n\n%s", error.toLocal8Bit().constData(),
                     CliHelpText().toLocal8Bit().constData());
        return kExitUsage;
    }
    if (options.help) {
        std::fputs(CliHelpText(options.command).toLocal8Bit().constData(), stdout);
        return kExitOk;
    }
    if (options.version) {
        std::printf("dovrane-cli %s\n", DOVRANE_VERSION);
        return kExitOk;
    }
    // These commands need no devices and return before discovery. This includes recipe sign, while
    // the other recipe uses go on to the device path.
    if (options.command == "version") {
        return RunVersion(options);
    }
    if (options.command == "hex2bin") {
        return RunHexToBin(options);
    }
    if (options.command == "pack") {
        return RunPack(options);
    }
    if (options.command == "history") {
        return RunHistory(options);
    }
    if (options.command == "recipe" && options.arguments[0] == "sign") {
        return RunRecipeSign(options);
    }
    return RunDeviceCommand(options);
}
