// SPDX-License-Identifier: Apache-2.0
// Every job that touched a camera leaves its start and its result, whatever ends the run: a
// signal in the middle of a wait, a log that stops taking records.

#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <thread>

#include "tests/cli/cli_fixture.h"
#include "tests/json_lines.h"

namespace {

void Signal(const QProcess& process, int number) {
    ::kill(static_cast<pid_t>(process.processId()), number);
}

// Waits, at most 30 s, until the log holds `count` records of that event.
bool AwaitRecords(const QString& path, const char* event, int count) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 30000) {
        QFile file(path);
        int seen = 0;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QJsonObject& record : JsonLines(file.readAll())) {
                seen += record["event"] == event ? 1 : 0;
            }
        }
        if (seen >= count) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace

// Stopped while it waits for cameras that do not come back from their reset: the second Ctrl+C,
// or one SIGTERM, ends the waits at once, and each camera already written is recorded as
// interrupted at the step it reached.
TEST_F(CliTest, SignalDuringTheReturnWaitLeavesARecordPerCamera) {
    struct Case {
        QStringList args;
        QList<int> signalsSent;
        int exitCode;
        int cameras;
    };
    const QStringList single = {"--simulate",   "--simulate-fault", "no-return",        "flash",
                                "firmware.bin", "--reset",          "--return-timeout", "60",
                                "--log",        "flash.log"};
    const QStringList all = {"--simulate-cameras",
                             "2",
                             "--simulate-fault",
                             "no-return",
                             "flash",
                             "firmware.bin",
                             "--all",
                             "--reset",
                             "--return-timeout",
                             "60",
                             "--log",
                             "flash.log"};
    const QStringList watch = {
        "--simulate-cameras", "2",       "--simulate-fault", "no-return", "watch",
        "firmware.bin",       "--reset", "--return-timeout", "60",        "--log",
        "flash.log"};
    const Case cases[] = {
        {single, {SIGINT, SIGINT}, 130, 1}, {single, {SIGTERM}, 143, 1},
        {all, {SIGINT, SIGINT}, 130, 2},    {watch, {SIGINT, SIGINT}, 130, 2},
        {watch, {SIGTERM}, 143, 2},
    };
    for (const Case& c : cases) {
        QFile::remove(dir.filePath("flash.log"));
        QProcess process;
        Start(&process, c.args);
        // The job is done once the camera is gone; the wait for its return has begun.
        ASSERT_TRUE(AwaitRecords(dir.filePath("flash.log"), "start", c.cameras));
        std::this_thread::sleep_for(std::chrono::milliseconds(800));
        QElapsedTimer clock;
        clock.start();
        for (const int number : c.signalsSent) {
            Signal(process, number);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        ASSERT_TRUE(process.waitForFinished(20000)) << c.args.join(' ').toStdString();
        EXPECT_LT(clock.elapsed(), 10000) << "not the 60 s the return check would wait";
        EXPECT_EQ(process.exitCode(), c.exitCode) << process.readAllStandardError().toStdString();
        int results = 0;
        for (const QJsonObject& record : JsonLines(Read("flash.log"))) {
            if (record["event"] == "result") {
                ++results;
                EXPECT_EQ(record["outcome"].toString(), "interrupted");
                EXPECT_EQ(record["step"].toString(), "return");
                EXPECT_GT(record["bytesWritten"].toInt(), 0);
            }
        }
        EXPECT_EQ(results, c.cameras) << c.args.join(' ').toStdString();
    }
}

// A log that cannot take a record is an error: a job whose start is not recorded never starts,
// and the run says why and ends with its own status.
TEST_F(CliTest, LogThatCannotTakeARecordStopsTheRun) {
    for (const QStringList& args :
         {QStringList{"flash", "firmware.bin"}, QStringList{"flash", "firmware.bin", "--all"},
          QStringList{"watch", "firmware.bin", "--count", "2"}}) {
        const Result r = Run(QStringList{"--simulate", "--trace", "trace.txt"} + args +
                             QStringList{"--log", "/dev/full"});
        EXPECT_EQ(r.exitCode, 13) << args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(
            "dovrane-cli: the flash log cannot be written: /dev/full: No space left on device"))
            << r.err.toStdString();
        for (const int camera : {0, 1}) {
            EXPECT_EQ(CameraTrace(camera).filter(" sel=6 ").size(), 0)
                << args.join(' ').toStdString();
        }
    }
    const Result empty = Run({"--simulate", "flash", "firmware.bin", "--log", ""});
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_TRUE(empty.err.contains("--log takes a name")) << empty.err.toStdString();
}

// A record tells what verify read: nothing without it, and less than was written when it stops
// early.
TEST_F(CliTest, RecordCountsTheBytesVerifyRead) {
    struct Case {
        QStringList args;
        int readBack;
    };
    const Case cases[] = {
        {{"--simulate", "flash", "firmware.bin"}, 0},
        {{"--simulate", "flash", "firmware.bin", "--verify"}, 98304},
    };
    for (const Case& c : cases) {
        QFile::remove(dir.filePath("flash.log"));
        const Result r = Run(c.args + QStringList{"--log", "flash.log"});
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        const QJsonObject result = JsonLines(Read("flash.log")).last();
        EXPECT_EQ(result["bytesWritten"].toInt(), 98304);
        EXPECT_EQ(result["bytesReadBack"].toInt(), c.readBack);
    }
}
