// SPDX-License-Identifier: Apache-2.0
#pragma once

// The table of job records as the station's SQLite file and the line's PostgreSQL database both
// keep it: each record a row, a job's start and its result two rows with the job's id, appended
// and never changed. The same SQL serves both; only the schema's creation differs.

#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// The schema this program writes and reads; a newer one is refused.
inline constexpr int kHistorySchemaVersion = 1;

// What `dovrane-cli history` asks for; empty fields ask nothing.
struct HistoryQuery {
    QString serial;
    QString usbPort;
    QString workOrder;
    QString since;  // YYYY-MM-DD, UTC
    QString sha256;
    bool failedOnly = false;  // neither success nor skipped
    int limit = 0;            // 0 for every job
};

// Creates the schema in an empty database, or checks the one there; false with *error when it
// cannot, or when the database carries a schema newer than kHistorySchemaVersion.
bool EnsureHistorySchema(QSqlDatabase& db, QString* error);

// Appends records as they are; one already there (the same job and event) is left as it was,
// so sending a record again never doubles it. False with *error when the database refused.
bool AppendRecords(QSqlDatabase& db, const QList<QJsonObject>& records, QString* error);

// The jobs the query asks for, newest first: each the fields of its start record, those of its
// result record, and the outcome "unfinished" for a job that has no result.
std::optional<QList<QJsonObject>> QueryJobs(QSqlDatabase& db, const HistoryQuery& query,
                                            QString* error);

// The newest successful job of this serial with this firmware, if there is one.
std::optional<QJsonObject> LastSuccess(QSqlDatabase& db, const QString& serial,
                                       const QString& sha256, QString* error);

// The records after the row `afterId`, oldest first, at most `limit`, each with its "id".
std::optional<QList<QJsonObject>> RecordsAfter(QSqlDatabase& db, qint64 afterId, int limit,
                                               QString* error);

// The columns of a job as history's output names them, in order.
const QStringList& JobFields();
