// SPDX-License-Identifier: Apache-2.0
#include "session/flash_log.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QSysInfo>
#include <QUuid>

#include "image/file_error.h"
#include "prepare/version_label.h"

namespace {

QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

// Builds the fields shared by start and result records. event tells the two apart, and job joins
// the pair.
QJsonObject JobRecord(const char* event, const QString& job, const CameraIdentity& camera,
                      const FlashOrder& order, const FirmwareFile* firmware) {
    QJsonObject record{
        {"event", event},
        {"job", job},
        {"index", camera.index},
        {"label", Text(camera.label)},
        {"devicePath", Text(camera.devicePath)},
        {"usbPort", Text(camera.usbPort)},
        {"serial", Text(camera.serial)},
        {"vidPid", Text(UsbIdOfLabel(camera.label))},
        {"firmwarePath", order.firmwarePath},
        {"address", order.inputs.addressText},
        {"verify", order.verify},
        {"reset", order.reset},
    };
    // With no firmware read, size and hash become JSON null rather than being left out, so these
    // keys are present in every record.
    record["firmwareSize"] =
        firmware != nullptr ? QJsonValue(static_cast<qint64>(firmware->size)) : QJsonValue();
    record["firmwareSha256"] = firmware != nullptr ? QJsonValue(firmware->sha256) : QJsonValue();
    // The recipe keys appear only for an order that follows a recipe. Without one they are absent,
    // not null.
    if (order.recipe) {
        record["recipe"] = order.recipe->name;
        record["recipeSha256"] = order.recipe->sha256;
        record["recipeEntry"] = order.recipe->entry;
    }
    return record;
}

}  // namespace

QString NewJobId() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString HostName() {
    return QSysInfo::machineHostName();
}

QJsonObject Stamped(QJsonObject record, const RecordStamp& stamp) {
    // Time is UTC in ISO 8601 with milliseconds, taken when the record is stamped.
    record["time"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
    record["host"] = HostName();
    // An empty station falls back to the host name, so station is always set. Operator and order
    // are omitted when empty.
    record["station"] = stamp.station.isEmpty() ? HostName() : stamp.station;
    if (!stamp.operatorName.isEmpty()) {
        record["operator"] = stamp.operatorName;
    }
    if (!stamp.workOrder.isEmpty()) {
        record["order"] = stamp.workOrder;
    }
    return record;
}

QJsonObject StartRecord(const QString& job, const CameraIdentity& camera, const FlashOrder& order,
                        const FirmwareFile* firmware) {
    return JobRecord("start", job, camera, order, firmware);
}

QJsonObject ResultRecord(const QString& job, const CameraIdentity& camera, const FlashOrder& order,
                         const FlashResult& result) {
    QJsonObject record = JobRecord("result", job, camera, order, result.firmware.get());
    record["outcome"] = OutcomeName(result);
    record["step"] = QLatin1String(FlashStepName(result.failedStep));
    record["cause"] = DescribeFailure(result);
    record["elapsedMs"] = static_cast<qint64>(result.elapsedMs);
    record["bytesWritten"] = static_cast<qint64>(result.bytesWritten);
    record["bytesReadBack"] = static_cast<qint64>(result.bytesReadBack);
    // versionBefore is the raw version word as an integer, while versionAfter is the formatted
    // label. Either is null when unknown.
    record["versionBefore"] =
        result.versionWord ? QJsonValue(static_cast<int>(*result.versionWord)) : QJsonValue();
    record["cameBack"] = result.cameBack;
    record["versionAfter"] =
        result.versionAfter ? QJsonValue(FormatVersionLabel(*result.versionAfter)) : QJsonValue();
    return record;
}

bool FlashLog::Open(const QString& path) {
    // The path passes through the local 8-bit encoding, and the file layer's error comes back the
    // same way.
    if (!file_.Open(path.toLocal8Bit().toStdString())) {
        error_ = QString::fromLocal8Bit(LastFileError().c_str());
        return false;
    }
    return true;
}

bool FlashLog::Append(const QJsonObject& record) {
    // Compact JSON holds no newline, so with the one appended each record fills exactly one line,
    // as JSON Lines needs.
    if (!file_.Append(QJsonDocument(record).toJson(QJsonDocument::Compact).toStdString() + '\n')) {
        error_ = QString::fromLocal8Bit(LastFileError().c_str());
        return false;
    }
    return true;
}
