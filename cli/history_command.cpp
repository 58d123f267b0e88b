// SPDX-License-Identifier: Apache-2.0
#include <QJsonDocument>
#include <QJsonValue>

#include <cstdio>

#include "cli/commands.h"
#include "cli/flash_outcome.h"
#include "history/history_sync.h"

namespace {

// Only the first --serial and the first port narrow the query; with none given, QList::value(0)
// yields an empty string rather than failing.
HistoryQuery QueryOf(const CliOptions& options) {
    HistoryQuery query;
    query.serial = options.serials.value(0);
    query.usbPort = options.ports.value(0);
    query.workOrder = options.workOrder;
    query.since = options.since;
    query.sha256 = options.sha256;
    query.failedOnly = options.failed;
    query.limit = options.limit;
    return query;
}

QString Text(const QJsonValue& value) {
    if (value.isBool()) {
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    }
    if (value.isDouble()) {
        return QString::number(static_cast<qint64>(value.toDouble()));
    }
    return value.toString();
}

// A field is quoted only when it holds a quote, comma, CR or LF, with inner quotes doubled: a"b,c
// becomes "a""b,c". Any other field is written as it stands.
QString CsvField(const QString& text) {
    if (!text.contains(QRegularExpression(QStringLiteral("[\",\\r\\n]")))) {
        return text;
    }
    return QLatin1Char('"') + QString(text).replace(QLatin1Char('"'), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

// One job a line: when, where, which camera, what came of it, which firmware, why.
QString JobLine(const QJsonObject& job) {
    // The fields keep a fixed order and are joined by two spaces, so the lines stay comparable
    // from job to job.
    QStringList fields;
    for (const char* key : {"time", "station", "serial", "usbPort", "outcome", "firmwarePath"}) {
        fields << Text(job[QLatin1String(key)]);
    }
    // Only the first 12 characters of the SHA-256 are shown, or fewer when the stored text is
    // shorter.
    fields << job[QStringLiteral("firmwareSha256")].toString().left(12);
    const QString cause = job[QStringLiteral("cause")].toString();
    // The cause is added only when it is not empty, so a job that went well ends at its hash.
    return fields.join(QStringLiteral("  ")) + (cause.isEmpty() ? QString() : "  " + cause);
}

void PrintJobs(const CliOptions& options, const QList<QJsonObject>& jobs) {
    if (options.csv) {
        // With --csv the header is printed before any row, and still printed when there are no
        // jobs.
        PrintLine(stdout, JobFields().join(QLatin1Char(',')));
    }
    for (const QJsonObject& job : jobs) {
        if (options.json) {
            // Each job is one compact JSON object on its own line, so the output can be read as
            // JSON Lines.
            std::fputs(QJsonDocument(job).toJson(QJsonDocument::Compact).constData(), stdout);
            std::fputc('\n', stdout);
        } else if (options.csv) {
            QStringList row;
            for (const QString& field : JobFields()) {
                row << CsvField(Text(job[field]));
            }
            PrintLine(stdout, row.join(QLatin1Char(',')));
        } else {
            PrintLine(stdout, JobLine(job));
        }
    }
}

// The line's server the options or the environment name, connected; nothing after saying why.
std::unique_ptr<LineServer> ConnectedServer(const CliOptions& options, int* status) {
    // A bad address and a missing address both end with kExitUsage; only a server that is named
    // but cannot be connected to ends with kExitHistory.
    std::optional<ServerAddress> address;
    QString error;
    if (!ServerOfOptions(options, &address, &error)) {
        SayError(error);
        *status = kExitUsage;
        return nullptr;
    }
    // ServerOfOptions succeeds with no address when neither the option nor the environment names a
    // server, so that case is reported here.
    if (!address) {
        SayError(QStringLiteral("no line's server named: --history-server or "
                                "DOVRANE_HISTORY_SERVER"));
        *status = kExitUsage;
        return nullptr;
    }
    auto server = std::make_unique<LineServer>(*address);
    if (!server->Connect(&error)) {
        SayError(QStringLiteral("the line's server %1 cannot be used: %2").arg(server->Key(), error));
        *status = kExitHistory;
        return nullptr;
    }
    return server;
}

}  // namespace

int RunHistory(const CliOptions& options) {
    const bool sync = options.arguments.value(0) == QStringLiteral("sync");
    // --no-history is accepted only when listing from the server (--server without sync). Both
    // sync, which sends from the station history's outbox, and a local listing need the station
    // history.
    if (options.noHistory && !(options.server && !sync)) {
        SayError(QStringLiteral("--no-history leaves history nothing to read"));
        return kExitUsage;
    }
    int status = kExitOk;
    std::unique_ptr<LineServer> server;
    // A server is connected for sync and for --server; on failure, ConnectedServer has already
    // said why and set the status.
    if (sync || options.server) {
        server = ConnectedServer(options, &status);
        if (!server) {
            return status;
        }
    }
    StationHistory station;
    QString error;
    const QString path =
        options.historyPath.isEmpty() ? StationHistory::DefaultPath() : options.historyPath;
    // The station history is opened in every case except a listing from the server.
    if (!(options.server && !sync) && !station.Open(path, &error)) {
        SayError(QStringLiteral("the station history cannot be used: %1").arg(error));
        return kExitHistory;
    }
    if (sync) {
        // SyncOutbox gives the number of records sent, or nothing with *error set when sending
        // stops.
        const std::optional<int> sent = SyncOutbox(station, *server, &error);
        if (!sent) {
            SayError(QStringLiteral("sending to %1 stopped: %2").arg(server->Key(), error));
            return kExitHistory;
        }
        PrintLine(stdout, QStringLiteral("%1 records sent to %2").arg(*sent).arg(server->Key()));
        return kExitOk;
    }
    const std::optional<QList<QJsonObject>> jobs =
        server ? server->Jobs(QueryOf(options), &error) : station.Jobs(QueryOf(options), &error);
    if (!jobs) {
        SayError(QStringLiteral("the history cannot be read: %1").arg(error));
        return kExitHistory;
    }
    PrintJobs(options, *jobs);
    return kExitOk;
}
