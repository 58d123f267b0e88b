// SPDX-License-Identifier: Apache-2.0
#pragma once

// Runs the built tool as a process in a scratch directory that holds the sample files.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/sample_files.h"

struct Result {
    int exitCode;
    QString out;
    QString err;
};

class CliTest : public ::testing::Test {
  protected:
    void SetUp() override { CopySampleFiles(dir); }

    // The tool's environment: the user's, with the data folder (the station history) in the
    // scratch directory.
    QProcessEnvironment Environment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_DATA_HOME", dir.filePath("data"));
        return environment;
    }

    Result Run(const QStringList& args) {
        QProcess process;
        process.setProcessEnvironment(Environment());
        process.setWorkingDirectory(dir.path());
        process.start(QStringLiteral(DOVRANE_CLI), args);
        EXPECT_TRUE(process.waitForFinished(60000)) << args.join(' ').toStdString();
        return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

    QStringList Trace() {
        QFile file(dir.filePath("trace.txt"));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

    // The trace lines of one simulated camera.
    QStringList CameraTrace(int camera) {
        QStringList lines;
        bool inside = false;
        for (const QString& line : Trace()) {
            if (line.startsWith("# camera ")) {
                inside = line == QStringLiteral("# camera %1").arg(camera);
            } else if (inside) {
                lines << line;
            }
        }
        return lines;
    }

    // The bytes the camera's trace shows going into its firmware segments (kind 2), in order.
    static QByteArray WrittenFirmware(const QStringList& trace) {
        QByteArray written;
        bool inFirmware = false;
        for (const QString& line : trace) {
            if (line.contains(" sel=5 ")) {
                inFirmware = line.startsWith("set ") && line.contains(" data=02");
            } else if (inFirmware && line.startsWith("set ") && line.contains(" sel=6 ")) {
                written += QByteArray::fromHex(line.section("data=", 1).toLatin1());
            }
        }
        return written;
    }

    // Starts the tool in the scratch directory without waiting for it.
    void Start(QProcess* process, const QStringList& args) {
        process->setProcessEnvironment(Environment());
        process->setWorkingDirectory(dir.path());
        process->start(QStringLiteral(DOVRANE_CLI), args);
        ASSERT_TRUE(process->waitForStarted(10000));
    }

    QByteArray Read(const QString& name) {
        QFile file(dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        return file.readAll();
    }

    QTemporaryDir dir;
};

inline void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

inline QString Sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A copy of the sample binary that carries another version word, V3.0.1.
inline void WriteVersion301(const QString& path, QByteArray firmware) {
    firmware[81924] = '\x03';
    firmware[81925] = '\x01';
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(firmware);
}

inline int Count(const QStringList& lines, const QString& prefix) {
    int count = 0;
    for (const QString& line : lines) {
        count += line.startsWith(prefix) ? 1 : 0;
    }
    return count;
}
