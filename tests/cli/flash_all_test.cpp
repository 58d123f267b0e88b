// SPDX-License-Identifier: Apache-2.0
#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>

#include "tests/cli/cli_fixture.h"
#include "tests/json_lines.h"

namespace {

// The lines a run printed on stdout: the summary, one per camera and the count.
QStringList Summary(const QString& out) {
    // Empty parts are dropped, so the trailing newline adds no line to the count.
    return out.split('\n', Qt::SkipEmptyParts);
}

}  // namespace

// Three cameras, the middle one stalling: the other two succeed with exactly a single run's
// traffic, the summary names the failure, and the run ends with "some cameras failed".
TEST_F(CliTest, AllFlashesEveryCameraAndNamesTheOneThatFailed) {
    // Three simulated cameras, with the write fault placed on camera 1; the expected exit code 8
    // is the one for a run in which some but not all cameras failed.
    const Result all = Run({"--simulate-cameras", "3", "--simulate-fault", "write@1", "--trace",
                            "trace.txt", "flash", "firmware.hex", "--all", "--verify", "--reset"});
    EXPECT_EQ(all.exitCode, 8) << all.err.toStdString();
    const QStringList summary = Summary(all.out);
    ASSERT_EQ(summary.size(), 4) << all.out.toStdString();
    EXPECT_TRUE(summary[0].startsWith("0  Dovrane Sim Camera    VID_1D6B&PID_0102  success  "));
    // Camera 1 is the boot camera. "packet 2 of 2" fits a 1024-byte boot segment in two 512-byte
    // packets, where the single-camera write fault below stops at packet 2 of 192.
    EXPECT_TRUE(summary[1].startsWith("1  Dovrane Sim Boot Camera    VID_1D6B&PID_0103  failure"));
    EXPECT_TRUE(
        summary[1].endsWith("write failed at packet 2 of 2 (selector 6): device stalled "
                            "the request (0x8007001f)"))
        << summary[1].toStdString();
    EXPECT_TRUE(summary[2].startsWith("2  Dovrane Sim Camera 3    VID_1D6B&PID_0102  success  "));
    EXPECT_EQ(summary[3], "2 of 3 cameras flashed");
    const QStringList first = CameraTrace(0);
    const QStringList third = CameraTrace(2);

    // Each succeeding camera is flashed again on its own with the same options. Its trace must
    // equal the one captured during --all, so --all added or dropped no request for it.
    for (const int device : {0, 2}) {
        const Result single =
            Run({"--simulate-cameras", "3", "--trace", "trace.txt", "flash", "firmware.hex",
                 "--device", QString::number(device), "--verify", "--reset"});
        ASSERT_EQ(single.exitCode, 0) << single.err.toStdString();
        EXPECT_EQ(device == 0 ? first : third, CameraTrace(device)) << device;
    }
}

// Four cameras, restricted to USB id 1D6B:0103, the id of the boot cameras.
TEST_F(CliTest, OnlyRestrictsAllToTheNamedUsbIds) {
    const Result r = Run({"--simulate-cameras", "4", "--trace", "trace.txt", "flash",
                          "firmware.bin", "--all", "--only", "1D6B:0103"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QStringList summary = Summary(r.out);
    ASSERT_EQ(summary.size(), 3) << r.out.toStdString();
    // The summary numbers only the chosen cameras from 0, so the two boot cameras appear as 0 and
    // 1.
    EXPECT_TRUE(summary[0].startsWith("0  Dovrane Sim Boot Camera  "));
    EXPECT_TRUE(summary[1].startsWith("1  Dovrane Sim Boot Camera 4  "));
    // Cameras 0 and 2 carry a different id and must not even be probed, so their trace sections
    // stay empty.
    for (const int camera : {0, 2}) {
        EXPECT_TRUE(CameraTrace(camera).isEmpty()) << "not even probed: camera " << camera;
    }
    // No camera matches ffff:0001, so the run ends with 3, the no-device status.
    EXPECT_EQ(Run({"--simulate", "flash", "firmware.bin", "--all", "--only", "ffff:0001"}).exitCode,
              3);
    // --only without --all is a usage error and ends with 2.
    EXPECT_EQ(Run({"--simulate", "flash", "firmware.bin", "--only", "1d6b:0103"}).exitCode, 2);
}

// With --json each line on stdout is one event; every event except the summary names its camera by
// index and by a label that holds the USB id.
TEST_F(CliTest, AllWithJsonGivesStartProgressAndResultEventsPerCamera) {
    const Result r = Run({"--simulate", "flash", "firmware.hex", "--all", "--json", "--verify"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    int starts = 0;
    int results = 0;
    for (const QJsonObject& event : JsonLines(r.out.toUtf8())) {
        const QString kind = event["event"].toString();
        if (kind == "summary") {
            EXPECT_EQ(event["succeeded"].toInt(), 2);
            continue;
        }
        EXPECT_TRUE(event.contains("index") && event["label"].toString().contains("VID_1D6B"))
            << kind.toStdString();
        starts += kind == "start" ? 1 : 0;
        if (kind == "result") {
            ++results;
            EXPECT_EQ(event["outcome"].toString(), "success");
        }
        if (kind == "progress") {
            // Progress events are expected only at whole multiples of 10 percent.
            EXPECT_EQ(event["percent"].toInt() % 10, 0);
        }
    }
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(results, 2);
}

// The failed step and its cause, one line after the system's message.
TEST_F(CliTest, SingleFlashEndsWithTheCauseOnStderr) {
    // Each case's cause must be the last non-empty line on stderr.
    struct CauseCase {
        QStringList args;
        int exitCode;
        QString cause;
    };
    const CauseCase cases[] = {
        {{"--simulate", "--simulate-fault", "write", "flash", "firmware.bin"},
         6,
         "write failed at packet 2 of 192 (selector 6): device stalled the request (0x8007001f)"},
        {{"--simulate", "--simulate-fault", "verify", "flash", "firmware.bin", "--verify"},
         7,
         "verify failed: the read-back differs from the file"},
        {{"--simulate", "--simulate-fault", "handshake", "flash", "firmware.bin"},
         4,
         "open failed: 设备校验错误"},
        {{"--simulate", "flash", "nothing.bin"},
         5,
         "prepare failed: nothing.bin: No such file or directory"},
        {{"--simulate", "flash", "CfgFile"}, 5, "prepare failed: CfgFile: Is a directory"},
    };
    for (const CauseCase& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(r.exitCode, c.exitCode) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.err.split('\n', Qt::SkipEmptyParts).constLast(), c.cause)
            << r.err.toStdString();
    }
}

TEST_F(CliTest, LogHoldsOneRecordPerCameraWithTheFilesDigest) {
    // Three cameras with a verify fault on camera 2, then a single run appended to the same log.
    const Result r = Run({"--simulate-cameras", "3", "--simulate-fault", "verify@2", "flash",
                          "firmware.hex", "--all", "--verify", "--log", "flash.log"});
    EXPECT_EQ(r.exitCode, 8) << r.err.toStdString();
    const Result single = Run({"--simulate", "flash", "firmware.hex", "--log", "flash.log"});
    EXPECT_EQ(single.exitCode, 0) << single.err.toStdString();
    const QString sha256 = QString::fromLatin1(
        QCryptographicHash::hash(Read("firmware.hex"), QCryptographicHash::Sha256).toHex());
    const QList<QJsonObject> all = JsonLines(Read("flash.log"));
    // 3 jobs from --all plus 1 single job, each writing a start record and a result record, gives
    // 8 records.
    ASSERT_EQ(all.size(), 8);
    QList<QJsonObject> records;
    std::map<QString, QString> startedJobs;
    for (const QJsonObject& record : all) {
        if (record["event"] == "start") {
            startedJobs[record["job"].toString()] = record["usbPort"].toString();
        } else {
            records << record;
            // A missing job would yield an empty port here, so this also checks that each result
            // has its start earlier in the log.
            EXPECT_EQ(startedJobs[record["job"].toString()], record["usbPort"].toString())
                << "each result follows its own start";
        }
    }
    ASSERT_EQ(records.size(), 4);
    std::map<QString, QJsonObject> byPort;  // --all records come in the order jobs finish
    // Only the first three results belong to --all; the fourth is the single run, checked by
    // position below.
    for (int i = 0; i < 3; ++i) {
        byPort[records[i]["usbPort"].toString()] = records[i];
    }
    for (const QJsonObject& record : records) {
        // The digest and size are those of the named hex file, not of the image built from it.
        EXPECT_EQ(record["firmwareSha256"].toString(), sha256);
        EXPECT_EQ(record["firmwareSize"].toInt(), Read("firmware.hex").size());
        EXPECT_EQ(record["firmwarePath"].toString(), "firmware.hex");
        EXPECT_FALSE(record["time"].toString().isEmpty());
    }
    ASSERT_EQ(byPort.size(), 3u);
    EXPECT_EQ(byPort["sim-1"]["outcome"].toString(), "success");
    // Port sim-3 is the third camera, the one with the verify fault, and its record names verify
    // as the failed step.
    EXPECT_EQ(byPort["sim-3"]["outcome"].toString(), "failure");
    EXPECT_EQ(byPort["sim-3"]["step"].toString(), "verify");
    EXPECT_EQ(records[3]["usbPort"].toString(), "sim-1");
    // The single run was started without --verify, so its record holds false rather than leaving
    // the field out.
    EXPECT_TRUE(records[3]["verify"].isBool() && !records[3]["verify"].toBool());
}

TEST_F(CliTest, LogThatCannotBeOpenedFlashesNothing) {
    const Result r = Run({"--simulate", "--trace", "trace.txt", "flash", "firmware.bin", "--log",
                          "no/such/folder/flash.log"});
    // A log that cannot be opened stops the run with 9 before discovery, so no trace file is made
    // and nothing is printed on stdout.
    EXPECT_EQ(r.exitCode, 9);
    EXPECT_TRUE(r.err.contains("no/such/folder/flash.log")) << r.err.toStdString();
    EXPECT_TRUE(r.out.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("trace.txt")));
}

// Two processes flashing four cameras each into one log: a whole start and result per job.
TEST_F(CliTest, ConcurrentProcessesNeitherMixNorLoseRecords) {
    // Two processes write to one log at the same time, four cameras each.
    QProcess processes[2];
    for (QProcess& process : processes) {
        Start(&process,
              {"--simulate-cameras", "4", "flash", "firmware.bin", "--all", "--log", "flash.log"});
    }
    for (QProcess& process : processes) {
        ASSERT_TRUE(process.waitForFinished(60000));
        EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    }
    const QList<QJsonObject> records = JsonLines(Read("flash.log"));
    // 2 processes times 4 cameras gives 8 jobs, each with a start and a result, so 16 records; 8
    // distinct job ids show that ids do not repeat across processes.
    ASSERT_EQ(records.size(), 16);
    std::map<QString, int> recordsPerJob;
    for (const QJsonObject& record : records) {
        ++recordsPerJob[record["job"].toString()];
        if (record["event"] == "result") {
            EXPECT_EQ(record["outcome"].toString(), "success");
        }
    }
    EXPECT_EQ(recordsPerJob.size(), 8u);
}

// A camera pulled out mid-write fails with its cause; the others are not disturbed.
TEST_F(CliTest, AllReportsTheCameraPulledOutAndFinishesTheOthers) {
    // The fault on camera 1 removes it mid-write; the packet number is left open, and only the
    // total of 192 for the 98304-byte binary is fixed.
    const Result r = Run({"--simulate-cameras", "3", "--simulate-fault", "pulled@1", "flash",
                          "firmware.bin", "--all", "--verify", "--reset"});
    EXPECT_EQ(r.exitCode, 8) << r.err.toStdString();
    const QStringList summary = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(summary.size(), 4) << r.out.toStdString();
    EXPECT_TRUE(summary[0].contains("  success  ")) << summary[0].toStdString();
    EXPECT_TRUE(summary[1].contains(QRegularExpression(
        "  failure  .*write failed at packet \\d+ of 192 \\(selector 6\\): device not connected")))
        << summary[1].toStdString();
    EXPECT_TRUE(summary[2].contains("  success  ")) << summary[2].toStdString();
}

// One camera, one job: a camera another program holds is sent nothing and named busy.
TEST_F(CliTest, CameraHeldByAnotherProgramIsRefusedAndListedAsBusy) {
    const Result flash = Run({"--simulate", "--simulate-fault", "held@0", "--trace", "trace.txt",
                              "flash", "firmware.bin"});
    // 12 is the status for a held camera, and the open step's message is printed before the cause.
    EXPECT_EQ(flash.exitCode, 12) << flash.err.toStdString();
    EXPECT_TRUE(flash.err.contains("设备初始化失败"));
    EXPECT_EQ(flash.err.split('\n', Qt::SkipEmptyParts).constLast(),
              "open failed: the camera is held for a job by another program (simulated)");
    // Discovery's probe came before the other program took the camera.
    EXPECT_EQ(Count(CameraTrace(0), "set node=1 sel=6 "), 0);
    EXPECT_EQ(Count(CameraTrace(0), "set node=1 sel=9 "), 0);

    const Result list = Run({"--simulate", "--simulate-fault", "held@1", "list"});
    EXPECT_EQ(list.exitCode, 0);
    // Camera 1 is held in this run, so the second output line must end with busy.
    EXPECT_TRUE(list.out.split('\n')[1].endsWith("  busy")) << list.out.toStdString();
}
