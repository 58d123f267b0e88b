// SPDX-License-Identifier: Apache-2.0
// The station history with a million records (500 000 jobs, a start and a result each, on
// 100 000 serials): how long `history --serial` takes to answer, in the library and as the
// tool runs it. Usage: history_bench [dovrane-cli]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "history/history_store.h"
#include "history/station_history.h"

namespace {

constexpr int kJobs = 500000;
constexpr int kSerials = 100000;
// Records are written 20 000 jobs at a time, which makes 25 batches of 40 000 records each.
constexpr int kBatch = 20000;

// n and n + 100000 give the same serial, so each serial ends up with 500000 / 100000 = 5 jobs. For
// example, n = 123 gives SN000123.
QString Serial(int n) {
    return QStringLiteral("SN%1").arg(n % kSerials, 6, 10, QLatin1Char('0'));
}

QList<QJsonObject> Batch(int first) {
    QList<QJsonObject> records;
    for (int n = first; n < first + kBatch; ++n) {
        // Times are built from n alone, each field padded to two digits. The month runs 1 to 12,
        // the day 1 to 28 and the hour 0 to 23, and the minute and second cycle with n.
        const QString time = QStringLiteral("2026-%1-%2T%3:%4:%5.000Z")
                                 .arg(1 + n / 45000 % 12, 2, 10, QLatin1Char('0'))
                                 .arg(1 + n / 1500 % 28, 2, 10, QLatin1Char('0'))
                                 .arg(n / 60 % 24, 2, 10, QLatin1Char('0'))
                                 .arg(n % 60, 2, 10, QLatin1Char('0'))
                                 .arg(n % 59, 2, 10, QLatin1Char('0'));
        // Each job gets a fresh UUID. The result record copies the start record and then changes
        // its event and adds an outcome.
        QJsonObject start{{"event", "start"},
                          {"job", QUuid::createUuid().toString(QUuid::WithoutBraces)},
                          {"time", time},
                          {"station", QStringLiteral("station-%1").arg(n % 6)},
                          {"order", QStringLiteral("%1").arg(7000 + n / 1000)},
                          {"label", "Cam    VID_1D6B&PID_0102"},
                          {"vidPid", "1d6b:0102"},
                          {"usbPort", QStringLiteral("1-%1").arg(n % 8)},
                          {"serial", Serial(n)},
                          {"firmwarePath", "fw.bin"},
                          {"firmwareSize", 98304},
                          {"firmwareSha256", QString("ab").repeated(32)}};
        QJsonObject result = start;
        result["event"] = "result";
        // Every fiftieth job fails (n = 0, 50, 100 and so on), so each query also returns
        // failures.
        result["outcome"] = n % 50 == 0 ? "failure" : "success";
        result["elapsedMs"] = 102;
        records << start << result;
    }
    return records;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString path = dir.filePath("history.sqlite");
    StationHistory history;
    QString error;
    // The store is opened through StationHistory before the bulk write, which then goes to the
    // same file.
    if (!history.Open(path, &error)) {
        std::printf("history_bench: %s\n", error.toLocal8Bit().constData());
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    {
        // A second, separately named connection writes the records through AppendRecords. The
        // block closes before removeDatabase, so no QSqlDatabase object still uses the connection
        // when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench");
        db.setDatabaseName(path);
        db.open();
        for (int first = 0; first < kJobs; first += kBatch) {
            if (!AppendRecords(db, Batch(first), &error)) {
                std::printf("history_bench: %s\n", error.toLocal8Bit().constData());
                return 1;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase("bench");
    std::printf("history_bench: %d records (%d jobs, %d serials) written in %.1f s\n", 2 * kJobs,
                kJobs, kSerials, static_cast<double>(clock.elapsed()) / 1000);

    std::vector<double> library;
    for (int run = 0; run < 20; ++run) {
        HistoryQuery query;
        // The stride 4999 spreads the 20 queries over the serials: 19 × 4999 = 94981 stays below
        // 100000.
        query.serial = Serial(run * 4999);
        clock.start();
        const std::optional<QList<QJsonObject>> jobs = history.Jobs(query, &error);
        library.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        // Each query must find exactly 5 jobs. Otherwise the bench prints the count, or -1 when
        // the query itself failed, and exits with 1.
        if (!jobs || jobs->size() != kJobs / kSerials) {
            std::printf("history_bench: the query found %d jobs\n",
                        jobs ? static_cast<int>(jobs->size()) : -1);
            return 1;
        }
    }
    std::printf("jobs of one serial (5 of 500 000), in the library: median %.2f ms, worst %.2f ms\n",
                Median(library), *std::max_element(library.begin(), library.end()));
    // Given a tool path, the whole process is timed, start-up included. The stride 7919 picks
    // other serials than the library runs do.
    if (argc > 1) {
        std::vector<double> tool;
        for (int run = 0; run < 10; ++run) {
            QProcess process;
            clock.start();
            process.start(QString::fromLocal8Bit(argv[1]),
                          {"--history", path, "history", "--serial", Serial(run * 7919)});
            // Waits at most 60 s. The exit status is not checked, and a timeout still records the
            // elapsed time.
            process.waitForFinished(60000);
            tool.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        }
        std::printf("dovrane-cli history --serial, the whole process: median %.1f ms\n",
                    Median(tool));
    }
    return 0;
}
