// SPDX-License-Identifier: Apache-2.0
#pragma once

// Records as a flash makes them, for the history's tests.

#include <QJsonObject>
#include <QString>
#include <QUuid>

inline QJsonObject StartAt(const QString& time, const QString& serial, const QString& port) {
    return {{"event", "start"},
            {"job", QUuid::createUuid().toString(QUuid::WithoutBraces)},
            {"time", time},
            {"station", "station-3"},
            {"label", "Cam    VID_1D6B&PID_0102"},
            {"vidPid", "1d6b:0102"},
            {"serial", serial},
            {"usbPort", port},
            {"firmwarePath", "fw.bin"},
            {"firmwareSize", 98304},
            {"firmwareSha256", QString("ab").repeated(32)},
            {"address", "0"},
            {"verify", true},
            {"reset", true}};
}

inline QJsonObject ResultOf(QJsonObject start, const QString& outcome) {
    start["event"] = "result";
    start["time"] = start["time"].toString().replace("00.000Z", "01.000Z");
    start["outcome"] = outcome;
    start["elapsedMs"] = 102;
    start["bytesWritten"] = 98304;
    start["versionAfter"] = "V3.0.1";
    start["cameBack"] = true;
    return start;
}
