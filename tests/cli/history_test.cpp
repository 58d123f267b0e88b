// SPDX-License-Identifier: Apache-2.0
// The station history as the tool keeps and shows it: every job, the killed one too, what
// history lists, and --skip-flashed.

#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/cli/cli_fixture.h"
#include "tests/json_lines.h"

namespace {

class HistoryTest : public CliTest {
  protected:
    QList<QJsonObject> Jobs(const QStringList& filters = {}) {
        const Result r = Run(QStringList{"--history", "h.sqlite", "history", "--json"} + filters);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return JsonLines(r.out.toUtf8());
    }

    QStringList Outcomes(const QStringList& filters = {}) {
        QStringList outcomes;
        for (const QJsonObject& job : Jobs(filters)) {
            outcomes << job["serial"].toString() + ":" + job["outcome"].toString();
        }
        return outcomes;
    }
};

}  // namespace

// Every job is in the station history with what the log would hold, the station, operator and
// order; the default file lies in the data folder.
TEST_F(HistoryTest, EveryJobIsKeptWithItsStationOperatorAndOrder) {
    ASSERT_EQ(Run({"--simulate-cameras", "3", "--simulate-fault", "write@1", "--station", "line-3",
                   "--operator", "Li Wei", "--order", "7731", "flash", "firmware.bin", "--all"})
                  .exitCode,
              8);
    const QString defaultFile = dir.filePath("data/dovrane/history.sqlite");
    ASSERT_TRUE(QFile::exists(defaultFile));
    const Result r = Run({"history", "--json", "--order", "7731"});
    const QList<QJsonObject> jobs = JsonLines(r.out.toUtf8());
    ASSERT_EQ(jobs.size(), 3) << r.err.toStdString();
    for (const QJsonObject& job : jobs) {
        EXPECT_EQ(job["station"].toString(), "line-3");
        EXPECT_EQ(job["operator"].toString(), "Li Wei");
        EXPECT_EQ(job["vidPid"].toString().left(5), "1d6b:");
        EXPECT_EQ(job["firmwareSize"].toInt(), 98304);
        EXPECT_FALSE(job["job"].toString().isEmpty());
    }
    const Result failed = Run({"history", "--failed"});
    EXPECT_EQ(failed.out.count('\n'), 1) << failed.out.toStdString();
    EXPECT_TRUE(failed.out.contains("  SIM0002  sim-2  failure  firmware.bin  35687fa30af2  write "
                                    "failed at packet 2 of 2"))
        << failed.out.toStdString();
}

// history's filters and its two formats for other programs.
TEST_F(HistoryTest, ListsByFilterAsTextJsonOrCsv) {
    const Result flash = Run({"--history", "h.sqlite", "--simulate-cameras", "4", "--order", "a",
                              "flash", "firmware.hex", "--all"});
    ASSERT_EQ(flash.exitCode, 0) << flash.err.toStdString();
    ASSERT_EQ(Run({"--history", "h.sqlite", "--simulate", "--order", "b", "flash", "firmware.bin"})
                  .exitCode,
              0);
    EXPECT_EQ(Outcomes({"--serial", "SIM0002"}), (QStringList{"SIM0002:success"}));
    EXPECT_EQ(Outcomes({"--port", "sim-1"}), (QStringList{"SIM0001:success", "SIM0001:success"}));
    EXPECT_EQ(Outcomes({"--order", "b"}), (QStringList{"SIM0001:success"}));
    EXPECT_EQ(Outcomes({"--limit", "2"}).size(), 2);
    EXPECT_EQ(Outcomes({"--since", "2999-01-01"}), QStringList());
    EXPECT_EQ(Outcomes({"--failed"}), QStringList());
    const QString binSha = Jobs({"--order", "b"})[0]["firmwareSha256"].toString();
    EXPECT_EQ(Outcomes({"--sha256", binSha.toUpper()}), (QStringList{"SIM0001:success"}));

    const Result csv = Run({"--history", "h.sqlite", "history", "--csv", "--limit", "1"});
    const QStringList rows = csv.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].startsWith("job,time,station,operator,order,label,vidPid,devicePath,"));
    EXPECT_EQ(rows[1].count(','), rows[0].count(',')) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].contains(",success,")) << rows[1].toStdString();
    for (const QStringList& bad : {QStringList{"--since", "2026-13-01"},
                                   QStringList{"--sha256", "abc"}, QStringList{"--json", "--csv"},
                                   QStringList{"now"}, QStringList{"--limit", "0"}}) {
        EXPECT_EQ(Run(QStringList{"--history", "h.sqlite", "history"} + bad).exitCode, 2)
            << bad.join(' ').toStdString();
    }
}

// A dovrane-cli killed in the middle of a job leaves its start: history says unfinished.
TEST_F(HistoryTest, KilledJobIsUnfinished) {
    QProcess process;
    Start(&process, {"--history", "h.sqlite", "--simulate", "--simulate-fault", "no-return",
                     "flash", "firmware.bin", "--reset", "--return-timeout", "60"});
    // Away on its reset, the camera never comes back: the job waits for it.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(Outcomes(), (QStringList{"SIM0001:unfinished"}));
}

// --skip-flashed passes over a camera whose serial has a success with this firmware and that
// shows its version; it says so, records a skipped job and ends well.
TEST_F(HistoryTest, SkipFlashedPassesOverWhatRunsTheFirmwareAlready) {
    WriteVersion301(dir.filePath("v301.bin"), Read("firmware.bin"));
    struct Case {
        const char* file;
        bool skipped;  // the second run's
    };
    // A fresh simulated camera shows V2.1.3: the V3.0.1 file's success does not show on it.
    for (const Case& c : {Case{"firmware.bin", true}, Case{"firmware.hex", true},
                          Case{"v301.bin", false}}) {
        const QStringList args = {"--history", "h.sqlite", "--simulate", "flash", c.file,
                                  "--skip-flashed"};
        ASSERT_EQ(Run(args).exitCode, 0) << c.file;
        const Result again = Run(args);
        EXPECT_EQ(again.exitCode, 0) << c.file;
        EXPECT_EQ(again.out.trimmed().split('\n').last().startsWith(
                      "skipped: serial SIM0001 already flashed with this firmware on "),
                  c.skipped)
            << c.file << ": " << again.out.toStdString();
        EXPECT_EQ(Jobs({"--limit", "1"})[0]["outcome"].toString(),
                  c.skipped ? "skipped" : "success");
    }
}

// A camera that drops off a flaky port and comes back is not flashed again by a watch with
// --skip-flashed; without it, it is.
TEST_F(HistoryTest, WatchSkipsTheCameraBackFromADrop) {
    struct Case {
        bool skipFlashed;
        QStringList outcomes;
    };
    for (const Case& c : {Case{true, {"SIM0001:skipped", "SIM0001:success"}},
                          Case{false, {"SIM0001:success", "SIM0001:success"}}}) {
        QFile::remove(dir.filePath("h.sqlite"));
        QStringList args = {"--history", "h.sqlite", "--simulate-cameras", "1", "--simulate-fault",
                            "bounce", "--trace", "trace.txt", "watch", "firmware.bin", "--count",
                            "2"};
        if (c.skipFlashed) {
            args << "--skip-flashed";
        }
        const Result r = Run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(Outcomes(), c.outcomes);
        EXPECT_EQ(CameraTrace(0).filter(" sel=5 ").size(), c.skipFlashed ? 1 : 2);
    }
}

// A history that cannot serve stops the run before anything is flashed, with its own status;
// so does a server URI that is none.
TEST_F(HistoryTest, HistoryThatCannotServeStopsTheRunFirst) {
    QFile text(dir.filePath("notes.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4096, 'x'));
    text.close();
    struct Case {
        QStringList args;
        QProcessEnvironment environment;
        int exitCode;
        const char* message;
    };
    QProcessEnvironment badServer = Environment();
    badServer.insert("DOVRANE_HISTORY_SERVER", "mysql://line-db/line");
    const Case cases[] = {
        {{"--history", "notes.txt"}, Environment(), 15, "notes.txt: file is not a database"},
        {{"--history", "CfgFile"}, Environment(), 15, "CfgFile: is a directory"},
        {{"--history-server", "line-db/line"}, Environment(), 2, "--history-server: 'line-db/line'"},
        {{}, badServer, 2, "DOVRANE_HISTORY_SERVER: 'mysql://line-db/line'"},
        {{"--no-history", "--history-server", "postgresql://line-db/line"}, Environment(), 2,
         "--no-history leaves it nothing"},
    };
    for (const Case& c : cases) {
        QProcess process;
        process.setProcessEnvironment(c.environment);
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(DOVRANE_CLI),
                      QStringList{"--simulate", "--trace", "trace.txt"} + c.args +
                          QStringList{"flash", "firmware.bin"});
        ASSERT_TRUE(process.waitForFinished(30000));
        const QString err = QString::fromLocal8Bit(process.readAllStandardError());
        EXPECT_EQ(process.exitCode(), c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_TRUE(err.contains(c.message)) << err.toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("trace.txt")) &&
                     CameraTrace(0).filter(" sel=6 ").size() > 0);
    }
}
