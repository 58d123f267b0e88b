// SPDX-License-Identifier: Apache-2.0
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "session/flash_log.h"
#include "tests/json_lines.h"

namespace {

// Reads the whole log and splits it into one JSON object per line; EXPECT rather than ASSERT
// because the helper returns a value, so a file that will not open gives an empty list and the
// caller's size check fails instead.
QList<QJsonObject> Records(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return JsonLines(file.readAll());
}

}  // namespace

// The start and the result of a job share its id; both name the bytes the job read, not the
// file as it reads now.
TEST(FlashLog, StartAndResultShareTheJobAndNameTheBytesRead) {
    // The order names fw.bin, which does not exist, so the size and hash the records carry can
    // only come from this FirmwareFile, the bytes the job actually read.
    auto firmware = std::make_shared<FirmwareFile>();
    firmware->size = 3;
    firmware->sha256 = "ba7816bf";
    FlashOrder order;
    order.firmwarePath = "fw.bin";
    order.inputs.addressText = "8000";
    FlashResult result;
    result.succeeded = true;
    result.firmware = firmware;
    result.bytesWritten = 1024;
    const CameraIdentity camera{1, "Cam", "/dev/video0", "1-1", ""};
    const QString job = NewJobId();
    const QJsonObject start = StartRecord(job, camera, order, firmware.get());
    const QJsonObject end = ResultRecord(job, camera, order, result);
    EXPECT_EQ(start["event"].toString(), "start");
    EXPECT_EQ(end["event"].toString(), "result");
    EXPECT_EQ(start["job"].toString(), job);
    EXPECT_EQ(end["job"].toString(), job);
    // Each call makes a fresh id, so two jobs never share one.
    EXPECT_NE(NewJobId(), job);
    for (const QJsonObject& record : {start, end}) {
        EXPECT_EQ(record["firmwareSize"].toInt(), 3);
        EXPECT_EQ(record["firmwareSha256"].toString(), "ba7816bf");
    }
    // Only the result record has an outcome; with verify off nothing was read back, so
    // bytesReadBack is 0 while bytesWritten carries the 1024 set above.
    EXPECT_FALSE(start.contains("outcome"));
    EXPECT_EQ(end["outcome"].toString(), "success");
    EXPECT_EQ(end["bytesWritten"].toInt(), 1024);
    EXPECT_EQ(end["bytesReadBack"].toInt(), 0);

    // Interrupted takes precedence over plain failure: succeeded false with interrupted true gives
    // "interrupted", not "failure", and the step is written as the lowercase name of the
    // FlashStep.
    result.succeeded = false;
    result.interrupted = true;
    result.failedStep = FlashStep::kReturn;
    EXPECT_EQ(ResultRecord(job, camera, order, result)["outcome"].toString(), "interrupted");
    EXPECT_EQ(ResultRecord(job, camera, order, result)["step"].toString(), "return");
}

// Each record is one line, stamped with the time in UTC, the host, the station, operator and
// work order, added after what the file held already.
TEST(FlashLog, AppendsOneStampedRecordPerLine) {
    QTemporaryDir dir;
    // A non-ASCII folder, and below a non-ASCII firmware path, check that names keep their
    // characters through the file path and the JSON.
    const QString path = dir.filePath("日志/flash.log");
    ASSERT_TRUE(QDir(dir.path()).mkpath("日志"));
    {
        // A line already in the file shows that Open appends rather than truncating, which is why
        // two records are expected and the new one is records[1].
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("{\"earlier\":true}\n");
    }
    FlashResult failed;
    failed.failedStep = FlashStep::kWrite;
    // Selector 6, packet 37 of 79, a status and its platform name; the cause below ends in
    // "(EPIPE)", so a known name is preferred over the hex status.
    failed.request = FailedRequest{6, false, 37, 79, static_cast<Status>(0x8007001Fu), "EPIPE"};
    failed.versionWord = 2;
    failed.elapsedMs = 42;
    auto firmware = std::make_shared<FirmwareFile>();
    firmware->sha256 = "abcd";
    failed.firmware = firmware;
    // The friendly name carries the USB ids in its upper-case form, and the record's vidPid comes
    // out as lowercase "1d6b:0102" taken from it.
    const CameraIdentity camera{3, "Cam    VID_1D6B&PID_0102", "/dev/video2", "1-1.3", "SN42"};
    FlashOrder order;
    order.firmwarePath = QStringLiteral("固件/fw.bin");
    order.inputs.addressText = "8000";
    order.verify = true;
    FlashLog log;
    ASSERT_TRUE(log.Open(path));
    ASSERT_TRUE(log.Append(Stamped(ResultRecord(NewJobId(), camera, order, failed),
                                   {"station-3", "Li Wei", "7731"})));

    const QList<QJsonObject> records = Records(path);
    ASSERT_EQ(records.size(), 2);
    const QJsonObject& record = records[1];
    EXPECT_EQ(record["usbPort"].toString(), "1-1.3");
    EXPECT_EQ(record["serial"].toString(), "SN42");
    EXPECT_EQ(record["index"].toInt(), 3);
    EXPECT_EQ(record["firmwarePath"].toString(), QStringLiteral("固件/fw.bin"));
    EXPECT_EQ(record["firmwareSha256"].toString(), "abcd");
    EXPECT_EQ(record["address"].toString(), "8000");
    EXPECT_EQ(record["outcome"].toString(), "failure");
    EXPECT_EQ(record["step"].toString(), "write");
    EXPECT_EQ(record["cause"].toString(),
              "write failed at packet 37 of 79 (selector 6): device stalled the request (EPIPE)");
    EXPECT_EQ(record["versionBefore"].toInt(), 2);
    EXPECT_EQ(record["elapsedMs"].toInt(), 42);
    // The time must parse with milliseconds and come back in UTC, not local time.
    const QDateTime time = QDateTime::fromString(record["time"].toString(), Qt::ISODateWithMs);
    EXPECT_TRUE(time.isValid());
    EXPECT_EQ(time.timeSpec(), Qt::UTC);
    EXPECT_FALSE(record["host"].toString().isEmpty());
    EXPECT_EQ(record["station"].toString(), "station-3");
    EXPECT_EQ(record["operator"].toString(), "Li Wei");
    EXPECT_EQ(record["order"].toString(), "7731");
    EXPECT_EQ(record["vidPid"].toString(), "1d6b:0102");
    // With an empty stamp the station falls back to the host name.
    EXPECT_EQ(Stamped(QJsonObject(), {})["station"].toString(), HostName());
}

// Every way a log can fail says so, with the path and the system's reason: one that cannot be
// made, a full disk, and a log whose folder was removed under it (where appends would go on
// into a file nobody can see).
TEST(FlashLog, FailureNamesThePathAndTheReason) {
    QTemporaryDir dir;
    FlashLog missing;
    // Open fails when the folder is missing, the error ends with the path and the system's reason,
    // and Append on a log that never opened also fails.
    EXPECT_FALSE(missing.Open(dir.filePath("no/such/folder/flash.log")));
    EXPECT_TRUE(missing.Error().endsWith("no/such/folder/flash.log: No such file or directory"))
        << missing.Error().toStdString();
    EXPECT_FALSE(missing.Append(QJsonObject{{"x", 1}}));

    FlashLog full;
    // /dev/full opens but every write to it fails with ENOSPC, so Open succeeds and only Append
    // reports, with the error exactly "path: reason".
    ASSERT_TRUE(full.Open("/dev/full"));
    EXPECT_FALSE(full.Append(QJsonObject{{"x", 1}}));
    EXPECT_EQ(full.Error(), "/dev/full: No space left on device");

    ASSERT_TRUE(QDir(dir.path()).mkpath("line"));
    FlashLog removed;
    ASSERT_TRUE(removed.Open(dir.filePath("line/flash.log")));
    ASSERT_TRUE(removed.Append(QJsonObject{{"x", 1}}));
    // The first append succeeded; after the folder is removed the second must fail, even though
    // the open handle alone could still take writes.
    ASSERT_TRUE(QDir(dir.filePath("line")).removeRecursively());
    EXPECT_FALSE(removed.Append(QJsonObject{{"x", 2}}));
    EXPECT_TRUE(removed.Error().endsWith("line/flash.log: No such file or directory"))
        << removed.Error().toStdString();
}
