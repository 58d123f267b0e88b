// SPDX-License-Identifier: Apache-2.0
#pragma once

// The records of a camera's flash, as the flash log keeps them and the JSON events carry them:
// a start record before the job's first request and a result record after it, sharing the
// job's id. Each names the camera (label, device path, USB port and serial where known), the
// firmware (its size and SHA-256 as the job read it) and the options; the result adds the
// outcome and its cause.

#include <QJsonObject>
#include <QString>

#include "discovery/discovery.h"
#include "image/append_file.h"
#include "session/flash_order.h"
#include "session/flash_result.h"

// A new job's id, a UUID.
QString NewJobId();

// Where and by whom records are made: the station (the host name unless one is named), the
// operator and the work order when given.
struct RecordStamp {
    QString station;
    QString operatorName;
    QString workOrder;
};

// The host's name, the station's when none is named.
QString HostName();

// The record with the time it is made (UTC) and the stamp: made once, so that every place a
// record goes holds the same.
QJsonObject Stamped(QJsonObject record, const RecordStamp& stamp);

QJsonObject StartRecord(const QString& job, const CameraIdentity& camera, const FlashOrder& order,
                        const FirmwareFile* firmware);
QJsonObject ResultRecord(const QString& job, const CameraIdentity& camera, const FlashOrder& order,
                         const FlashResult& result);

// The log of flashes: JSON Lines, one stamped record per line, appended whole.
class FlashLog {
  public:
    // False when the file cannot be opened for appending; Error() says why.
    bool Open(const QString& path);
    // False when the record did not go in whole or the path no longer names the log; Error()
    // says why.
    bool Append(const QJsonObject& record);
    // "flash.log: No space left on device".
    QString Error() const { return error_; }

  private:
    AppendFile file_;
    QString error_;
};
