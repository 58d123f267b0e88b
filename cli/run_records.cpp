// SPDX-License-Identifier: Apache-2.0
#include "cli/run_records.h"

#include <cstdio>

bool ServerOfOptions(const CliOptions& options, std::optional<ServerAddress>* server,
                     QString* error) {
    // --history-server takes precedence over DOVRANE_HISTORY_SERVER. When neither names a server,
    // the result is true and *server is left as it was.
    const QString uri = options.historyServer.isEmpty()
                            ? qEnvironmentVariable("DOVRANE_HISTORY_SERVER")
                            : options.historyServer;
    if (uri.isEmpty()) {
        return true;
    }
    QString why;
    *server = ParseServerUri(uri, &why);
    if (!*server) {
        *error = (options.historyServer.isEmpty() ? QStringLiteral("DOVRANE_HISTORY_SERVER: ")
                                                  : QStringLiteral("--history-server: ")) +
                 why;
    }
    return server->has_value();
}

int RunRecords::Open(const CliOptions& options) {
    QString error;
    // The order of the checks means a bad server or an impossible combination of options is
    // reported before any file is opened.
    if (!ServerOfOptions(options, &server_, &error)) {
        SayError(error);
        return kExitUsage;
    }
    // Records reach the server through the station history's file, so --no-history cannot be
    // combined with a server.
    if (server_ && options.noHistory) {
        SayError(QStringLiteral("the line's server takes its records from the station history: "
                                "--no-history leaves it nothing"));
        return kExitUsage;
    }
    if (!options.logPath.isEmpty() && !log_.Open(options.logPath)) {
        SayError(QStringLiteral("cannot open the flash log %1").arg(log_.Error()));
        return kExitLog;
    }
    if (!options.noHistory) {
        const QString path =
            options.historyPath.isEmpty() ? StationHistory::DefaultPath() : options.historyPath;
        if (!history_.Open(path, &error)) {
            SayError(QStringLiteral("the station history cannot be used: %1").arg(error));
            return kExitHistory;
        }
        historyOpen_ = true;
    }
    if (server_) {
        // The background sync reads from the history's path, which is why it is made only after
        // the history has opened.
        sync_ = std::make_unique<BackgroundSync>(history_.Path(), *server_, SayError);
    }
    // The recorder gets a null history with --no-history, a null log without --log, and a null
    // sync without a server.
    recorder_ = std::make_unique<JobRecorder>(
        RecordStamp{options.station, options.operatorName, options.workOrder}, History(),
        options.logPath.isEmpty() ? nullptr : &log_, sync_.get());
    return kExitOk;
}

void SayError(const QString& text) {
    std::fprintf(stderr, "dovrane-cli: %s\n", text.toLocal8Bit().constData());
}
