// SPDX-License-Identifier: Apache-2.0
// What reaches a camera is exactly the file named: read once, refused before any request when
// it is not sound, never mixed with another job's working files.

#include <QFile>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

#include <chrono>

#include "image/file_lock.h"
#include "tests/cli/cli_fixture.h"
#include "tests/json_lines.h"

namespace {

// Whole packets of 512 bytes, so what the camera received is the file itself.
QByteArray Pattern(int packets, char seed) {
    QByteArray bytes(packets * 512, '\0');
    for (int i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>(seed + i * 7 + i / 512);
    }
    return bytes;
}

}  // namespace

// Two processes in one folder, at the same moment, each flashing its own file: the working
// files of the one never reach the other's camera, and each record names what was sent.
TEST_F(CliTest, TwoProcessesInOneFolderEachSendTheirOwnFile) {
    const QByteArray mine = Pattern(1024, 1);
    const QByteArray other = Pattern(1536, 5);
    Write(dir.filePath("mine.bin"), mine);
    Write(dir.filePath("other.bin"), other);
    for (int round = 0; round < 10; ++round) {
        QProcess first;
        QProcess second;
        Start(&first,
              {"--simulate", "--trace", "first.txt", "flash", "mine.bin", "--log", "flash.log"});
        Start(&second, {"--simulate", "--trace", "second.txt", "flash", "other.bin", "--device",
                        "1", "--log", "flash.log"});
        ASSERT_TRUE(first.waitForFinished(60000));
        ASSERT_TRUE(second.waitForFinished(60000));
        ASSERT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
        ASSERT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        const auto traceOf = [this](const char* name, int camera) {
            QFile::remove(dir.filePath("trace.txt"));
            QFile::rename(dir.filePath(name), dir.filePath("trace.txt"));
            return CameraTrace(camera);
        };
        ASSERT_EQ(WrittenFirmware(traceOf("first.txt", 0)), mine) << "round " << round;
        ASSERT_EQ(WrittenFirmware(traceOf("second.txt", 1)), other) << "round " << round;
    }
    for (const QJsonObject& record : JsonLines(Read("flash.log"))) {
        const bool isMine = record["firmwarePath"].toString() == "mine.bin";
        EXPECT_EQ(record["firmwareSha256"].toString(), Sha256(isMine ? mine : other));
        EXPECT_EQ(record["firmwareSize"].toInt(), (isMine ? mine : other).size());
    }
}

// While another job holds the working files, a job waits before writing any of them, and goes
// on once they are free.
TEST_F(CliTest, JobWaitsWhileAnotherHoldsTheWorkingFiles) {
    QFile::remove(dir.filePath("CfgFile/mcu.bin"));
    QProcess flash;
    {
        FileLock held;
        ASSERT_EQ(held.Acquire(dir.filePath("CfgFile/working-files.lock").toLocal8Bit().constData(),
                               std::chrono::seconds(1)),
                  FileLock::Result::kHeld);
        Start(&flash, {"--simulate", "flash", "firmware.bin"});
        EXPECT_FALSE(flash.waitForFinished(1500)) << flash.readAllStandardError().toStdString();
        EXPECT_FALSE(QFile::exists(dir.filePath("CfgFile/mcu.bin")));
    }
    ASSERT_TRUE(flash.waitForFinished(30000));
    EXPECT_EQ(flash.exitCode(), 0) << flash.readAllStandardError().toStdString();
    EXPECT_EQ(Read("CfgFile/mcu.bin"), Read("firmware.bin"));
}

// A file that cannot be flashed is refused before the job's first request: the camera sees
// discovery's probe and nothing of the open sequence (whose size query comes first there).
TEST_F(CliTest, UnsoundFirmwareIsRefusedBeforeAnyRequest) {
    const QByteArray hex = Read("firmware.hex");
    const QList<QByteArray> lines = hex.split('\n');
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* cause;  // after "prepare failed: <name>"
    };
    QByteArray wrongSum = hex;
    wrongSum[hex.indexOf(":10", 10) + 9] = wrongSum[hex.indexOf(":10", 10) + 9] == '0' ? '1' : '0';
    const Case cases[] = {
        {"cut.hex", hex.left(hex.indexOf(":00000001FF")), " line 376: no end-of-file record"},
        {"sum.hex", wrongSum, " line 2: wrong checksum"},
        {"stray.hex", lines[0] + "\nnote\n" + hex.mid(lines[0].size() + 1),
         " line 2: text outside a record"},
        {"empty.hex", "", " line 1: no end-of-file record"},
        {"empty.bin", "", ": the file is empty"},
    };
    for (const Case& c : cases) {
        Write(dir.filePath(c.name), c.bytes);
        const Result r =
            Run({"--simulate", "--trace", "trace.txt", "flash", c.name, "--log", "flash.log"});
        EXPECT_EQ(r.exitCode, 5) << c.name;
        EXPECT_EQ(r.err.split('\n', Qt::SkipEmptyParts).constLast(),
                  QStringLiteral("prepare failed: ") + c.name + c.cause);
        // Refused before discovery: not even the probe reached a camera.
        EXPECT_FALSE(QFile::exists(dir.filePath("trace.txt"))) << c.name;
        const Result converted = Run({"hex2bin", c.name, "out.bin"});
        if (QString(c.name).endsWith(".hex")) {
            EXPECT_EQ(converted.exitCode, 1) << c.name;
            EXPECT_EQ(converted.err.trimmed(), QStringLiteral("hex2bin: ") + c.name + c.cause);
        }
    }
    EXPECT_FALSE(QFile::exists(dir.filePath("flash.log")) && !Read("flash.log").isEmpty())
        << "no job, no record";
}

// Each file failure names the path and the system's reason, the folder of the working files
// included.
TEST_F(CliTest, FileFailuresNameThePathAndTheReason) {
    ASSERT_TRUE(QDir(dir.filePath("CfgFile")).removeRecursively());
    const Result boot = Run({"--simulate", "flash", "firmware.bin", "--device", "1"});
    EXPECT_EQ(boot.exitCode, 5);
    EXPECT_TRUE(boot.err.trimmed().endsWith("CfgFile/boot_sw.hex: No such file or directory"))
        << boot.err.toStdString();
    const Result firmware = Run({"--simulate", "flash", "firmware.bin"});
    EXPECT_EQ(firmware.exitCode, 5);
    EXPECT_TRUE(firmware.err.trimmed().endsWith("CfgFile/mcu.bin: No such file or directory"))
        << firmware.err.toStdString();
}

// --address: one to eight hexadecimal digits, optionally after 0x; a firmware that would run
// past 0xFFFFFFFF is refused before it is sent.
TEST_F(CliTest, AddressIsEightHexDigitsAtMostAndTheSegmentStaysBelowFourGiB) {
    struct Case {
        const char* address;
        int exitCode;
        const char* header;  // the firmware header's address bytes in the trace
    };
    const Case cases[] = {
        {"8000", 0, "0200008000"},
        {"0x8000", 0, "0200008000"},
        {"80000000", 0, "0280000000"},
        {"FFFE8000", 0, "02fffe8000"},
        {"-1", 2, nullptr},
        {"123456789", 2, nullptr},
        {"0x", 2, nullptr},
        {"8000h", 2, nullptr},
        {"FFFF0000", 5, nullptr},
    };
    for (const Case& c : cases) {
        const Result r = Run({"--simulate", "--trace", "trace.txt", "flash", "firmware.bin",
                              "--address", c.address});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.address << r.err.toStdString();
        if (c.header != nullptr) {
            EXPECT_EQ(CameraTrace(0).filter(QStringLiteral(" data=") + c.header).size(), 1)
                << c.address;
        }
    }
    const Result wraps = Run({"--simulate", "flash", "firmware.bin", "--address", "FFFF0000"});
    EXPECT_EQ(wraps.err.split('\n', Qt::SkipEmptyParts).constLast(),
              "prepare failed: address 0xffff0000: the 98304-byte firmware would run past "
              "0xFFFFFFFF");
}
