// SPDX-License-Identifier: Apache-2.0
// The line's PostgreSQL server as stations use it: their records arrive once each, also after
// the server was down, a login it refuses stops no flash, and a camera flashed at another
// station is known.

#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/cli/cli_fixture.h"
#include "tests/history/postgres_fixture.h"
#include "tests/json_lines.h"

namespace {

class LineServerCliTest : public CliTest {
  protected:
    void SetUp() override {
        CliTest::SetUp();
        ASSERT_TRUE(database.Created());
    }

    // The server's jobs, as history --server lists them.
    QList<QJsonObject> ServerJobs() {
        const Result r =
            Run({"--history-server", database.Uri(), "history", "--server", "--json"});
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        return JsonLines(r.out.toUtf8());
    }

    TestDatabase database;
};

}  // namespace

// Two stations, each with its own file, flash four cameras each: the server holds the eight
// jobs once each, and syncing again sends nothing.
TEST_F(LineServerCliTest, TwoStationsSendTheirJobsOnceEach) {
    QProcess stations[2];
    for (int s = 0; s < 2; ++s) {
        Start(&stations[s], {"--history", QString("station-%1.sqlite").arg(s), "--station",
                             QString("station-%1").arg(s), "--history-server", database.Uri(),
                             "--simulate-cameras", "4", "flash", "firmware.bin", "--all"});
    }
    for (QProcess& station : stations) {
        ASSERT_TRUE(station.waitForFinished(60000));
        EXPECT_EQ(station.exitCode(), 0) << station.readAllStandardError().toStdString();
    }
    const QList<QJsonObject> jobs = ServerJobs();
    ASSERT_EQ(jobs.size(), 8);
    QSet<QString> ids;
    QMap<QString, int> perStation;
    for (const QJsonObject& job : jobs) {
        EXPECT_EQ(job["outcome"].toString(), "success");
        ids.insert(job["job"].toString());
        ++perStation[job["station"].toString()];
    }
    EXPECT_EQ(ids.size(), 8);
    EXPECT_EQ(perStation["station-0"], 4);
    EXPECT_EQ(perStation["station-1"], 4);
    const Result again =
        Run({"--history", "station-1.sqlite", "--history-server", database.Uri(), "history", "sync"});
    EXPECT_EQ(again.exitCode, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.startsWith("0 records sent to ")) << again.out.toStdString();
}

// The server goes down in the middle of a watch: the cameras are flashed all the same, a warning
// says so once, and once it is back history sync sends what waited; nothing is lost or doubled.
TEST_F(LineServerCliTest, ServerDownMidWatchLosesNothing) {
    QProcess watch;
    Start(&watch, {"--history", "h.sqlite", "--history-server", database.Uri(),
                   "--simulate-cameras", "4", "--simulate-plug-every", "700", "watch",
                   "firmware.bin", "--count", "4"});
    // The first camera is in after 0.7 s and flashed within 0.2 s; the server goes then.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_TRUE(TestDatabase::Server("stop"));
    ASSERT_TRUE(watch.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(watch.readAllStandardError());
    EXPECT_EQ(watch.exitCode(), 0) << err.toStdString();
    EXPECT_TRUE(err.contains("the line's server")) << err.toStdString();
    EXPECT_EQ(err.count("the line's server"), 1) << "said once: " << err.toStdString();
    ASSERT_TRUE(TestDatabase::Server("start"));
    const Result sync =
        Run({"--history", "h.sqlite", "--history-server", database.Uri(), "history", "sync"});
    EXPECT_EQ(sync.exitCode, 0) << sync.err.toStdString();
    EXPECT_FALSE(sync.out.startsWith("0 ")) << sync.out.toStdString();
    const QList<QJsonObject> jobs = ServerJobs();
    EXPECT_EQ(jobs.size(), 4);
    for (const QJsonObject& job : jobs) {
        EXPECT_EQ(job["outcome"].toString(), "success");
    }
}

// A login the server refuses is a warning at the start, not a stop; the records wait.
TEST_F(LineServerCliTest, RefusedLoginStopsNoFlash) {
    const Result r = Run({"--history", "h.sqlite", "--history-server",
                          "postgresql://nobody@/" + database.Name(), "--simulate", "flash",
                          "firmware.bin"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("the line's server postgresql://nobody@/" + database.Name() +
                               " cannot take the records"))
        << r.err.toStdString();
    EXPECT_TRUE(r.out.trimmed().endsWith("ms")) << r.out.toStdString();
}

// A camera flashed at one station is passed over at another with --skip-flashed: the second
// station's own file knows nothing of it, the server does.
TEST_F(LineServerCliTest, SkipFlashedAsksTheServerForCamerasOfOtherStations) {
    ASSERT_EQ(Run({"--history", "a.sqlite", "--station", "station-a", "--history-server",
                   database.Uri(), "--simulate", "flash", "firmware.bin"})
                  .exitCode,
              0);
    const Result b = Run({"--history", "b.sqlite", "--station", "station-b", "--history-server",
                          database.Uri(), "--simulate", "flash", "firmware.bin", "--skip-flashed"});
    EXPECT_EQ(b.exitCode, 0) << b.err.toStdString();
    EXPECT_TRUE(b.out.trimmed().endsWith(" at station-a")) << b.out.toStdString();
    EXPECT_EQ(ServerJobs().value(0)["outcome"].toString(), "skipped");
}
