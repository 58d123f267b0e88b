// SPDX-License-Identifier: Apache-2.0
#include "history/history_store.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QVariant>

#include <iterator>

namespace {

// The kind chooses both the SQL type and the JSON conversion. kInteger and kBool are both stored
// as BIGINT, the bool as 0 or 1.
enum class Kind { kText, kInteger, kBool };

// Maps one JSON key to one table column. kColumns' order is also the order of AppendRecords'
// placeholders.
struct Column {
    const char* key;   // in the JSON record
    const char* name;  // in the table
    Kind kind;
};

// Every field of a record: those of a job's start, then those only its result has.
constexpr Column kColumns[] = {
    {"job", "job", Kind::kText},
    {"event", "event", Kind::kText},
    {"time", "time", Kind::kText},
    {"station", "station", Kind::kText},
    {"operator", "operator", Kind::kText},
    {"order", "work_order", Kind::kText},
    {"label", "label", Kind::kText},
    {"vidPid", "vid_pid", Kind::kText},
    {"devicePath", "device_path", Kind::kText},
    {"usbPort", "usb_port", Kind::kText},
    {"serial", "serial", Kind::kText},
    {"firmwarePath", "firmware_path", Kind::kText},
    {"firmwareSize", "firmware_size", Kind::kInteger},
    {"firmwareSha256", "firmware_sha256", Kind::kText},
    {"address", "address", Kind::kText},
    {"verify", "verify", Kind::kBool},
    {"reset", "reset", Kind::kBool},
    {"recipe", "recipe", Kind::kText},
    {"recipeSha256", "recipe_sha256", Kind::kText},
    {"recipeEntry", "recipe_entry", Kind::kInteger},
    {"outcome", "outcome", Kind::kText},
    {"step", "step", Kind::kText},
    {"cause", "cause", Kind::kText},
    {"elapsedMs", "elapsed_ms", Kind::kInteger},
    {"bytesWritten", "bytes_written", Kind::kInteger},
    {"bytesReadBack", "bytes_read_back", Kind::kInteger},
    {"versionBefore", "version_before", Kind::kInteger},
    {"cameBack", "came_back", Kind::kBool},
    {"versionAfter", "version_after", Kind::kText},
};
// The first 20 entries of kColumns, job through recipeEntry; index 20 is outcome. The view and
// JobFields both split there, so a new start field must go before this point and raise this count.
constexpr size_t kStartColumns = 20;  // job to recipeEntry

bool IsPostgres(const QSqlDatabase& db) {
    // Any other driver is handled as SQLite.
    return db.driverName() == QStringLiteral("QPSQL");
}

QString ColumnType(const Column& column) {
    return column.kind == Kind::kText ? QStringLiteral("TEXT") : QStringLiteral("BIGINT");
}

QStringList SchemaStatements(bool postgres) {
    QStringList columns{postgres ? QStringLiteral("id BIGSERIAL PRIMARY KEY")
                                 : QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT")};
    for (const Column& column : kColumns) {
        // Only these four columns are NOT NULL, because a result record lacks the start-only
        // fields.
        const bool required = QByteArray(column.key) == "job" ||
                              QByteArray(column.key) == "event" ||
                              QByteArray(column.key) == "time" ||
                              QByteArray(column.key) == "station";
        columns << QStringLiteral("%1 %2%3").arg(QLatin1String(column.name), ColumnType(column),
                                                 required ? QStringLiteral(" NOT NULL") : QString());
    }
    // Backs AppendRecords' ON CONFLICT (job, event), so each job holds at most one start and one
    // result row.
    columns << QStringLiteral("UNIQUE (job, event)");
    // The job as its start and its result tell it, the outcome "unfinished" without a result.
    QStringList view{QStringLiteral("s.id"), QStringLiteral("s.job")};
    // Starts at index 2. Job is already taken as s.job, and event is always 'start' in the view.
    for (size_t i = 2; i < kStartColumns; ++i) {
        view << QStringLiteral("s.%1").arg(QLatin1String(kColumns[i].name));
    }
    // The result row's time becomes finished. A job with no result row gets NULL there and the
    // outcome 'unfinished'.
    view << QStringLiteral("r.time AS finished")
         << QStringLiteral("COALESCE(r.outcome, 'unfinished') AS outcome");
    // Starts past outcome, which COALESCE has already supplied. The remaining result fields come
    // from r and are NULL when no result exists.
    for (size_t i = kStartColumns + 1; i < std::size(kColumns); ++i) {
        view << QStringLiteral("r.%1").arg(QLatin1String(kColumns[i].name));
    }
    // The statements run in this order inside EnsureHistorySchema's transaction. The version row
    // is inserted last, so it commits together with the tables.
    return {
        QStringLiteral("CREATE TABLE dovrane_schema (version INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE records (%1)").arg(columns.join(QStringLiteral(", "))),
        // Each lookup history makes finds its jobs' starts in time order in one index.
        QStringLiteral("CREATE INDEX records_serial ON records (serial, event, time)"),
        QStringLiteral("CREATE INDEX records_usb_port ON records (usb_port, event, time)"),
        QStringLiteral("CREATE INDEX records_work_order ON records (work_order, event, time)"),
        QStringLiteral("CREATE INDEX records_time ON records (event, time)"),
        QStringLiteral("CREATE INDEX records_sha256 ON records (firmware_sha256, event, time)"),
        QStringLiteral("CREATE VIEW jobs AS SELECT %1 FROM records s LEFT JOIN records r "
                       "ON r.job = s.job AND r.event = 'result' WHERE s.event = 'start'")
            .arg(view.join(QStringLiteral(", "))),
        QStringLiteral("INSERT INTO dovrane_schema (version) VALUES (%1)")
            .arg(kHistorySchemaVersion),
    };
}

// Always false, so a caller can write `ok || Fail(...)` and return the result directly.
bool Fail(const QSqlError& sqlError, QString* error) {
    *error = sqlError.text().trimmed();
    return false;
}

bool Exec(QSqlQuery& query, const QString& statement, QString* error) {
    return query.exec(statement) || Fail(query.lastError(), error);
}

bool HasSchemaTable(QSqlDatabase& db) {
    return db.tables().contains(QStringLiteral("dovrane_schema"));
}

// The version the database's schema carries; false with *error when it cannot be read.
bool ReadSchemaVersion(QSqlDatabase& db, int* version, QString* error) {
    QSqlQuery query(db);
    // With no version rows, MAX gives a NULL, which toInt reads as 0.
    if (!Exec(query, QStringLiteral("SELECT MAX(version) FROM dovrane_schema"), error)) {
        return false;
    }
    *version = query.next() ? query.value(0).toInt() : 0;
    return true;
}

QVariant Value(const QJsonObject& record, const Column& column) {
    const QJsonValue value = record.value(QLatin1String(column.key));
    // A missing or null JSON field becomes a SQL NULL.
    if (value.isUndefined() || value.isNull()) {
        return QVariant();
    }
    switch (column.kind) {
        case Kind::kText:
            return value.toString();
        case Kind::kInteger:
            // JSON numbers are doubles, so 1048576.0 is stored as 1048576. The fraction of a
            // non-whole number is cut off.
            return static_cast<qint64>(value.toDouble());
        case Kind::kBool:
            return value.toBool() ? 1 : 0;
    }
    return QVariant();
}

// The JSON field of a column's value; nothing for a null one.
QJsonValue Field(const QVariant& value, Kind kind) {
    if (value.isNull()) {
        return QJsonValue();
    }
    switch (kind) {
        case Kind::kText:
            return value.toString();
        case Kind::kInteger:
            return value.toLongLong();
        case Kind::kBool:
            // Any nonzero stored value reads back as true.
            return value.toLongLong() != 0;
    }
    return QJsonValue();
}

QJsonObject JobOf(const QSqlRecord& row) {
    QJsonObject job;
    for (const Column& column : kColumns) {
        const int at = row.indexOf(QLatin1String(column.name));
        // Columns the row lacks, such as the view's missing event, are skipped. Event is skipped
        // in any case.
        if (at >= 0 && QByteArray(column.key) != "event") {
            job[QLatin1String(column.key)] = Field(row.value(at), column.kind);
        }
    }
    // Read by name from the view's r.time alias.
    job[QStringLiteral("finished")] = Field(row.value(QStringLiteral("finished")), Kind::kText);
    return job;
}

}  // namespace

const QStringList& JobFields() {
    // Built once on first call. Event is left out, and "finished" comes right after recipeEntry,
    // before outcome, as in the view.
    static const QStringList kFields = [] {
        QStringList fields;
        for (size_t i = 0; i < std::size(kColumns); ++i) {
            if (QByteArray(kColumns[i].key) != "event") {
                fields << QLatin1String(kColumns[i].key);
            }
            if (i + 1 == kStartColumns) {
                fields << QStringLiteral("finished");
            }
        }
        return fields;
    }();
    return kFields;
}

bool EnsureHistorySchema(QSqlDatabase& db, QString* error) {
    const bool postgres = IsPostgres(db);
    QSqlQuery query(db);
    // Two programs meeting an empty database create its schema once: SQLite's write lock, or
    // an advisory lock on the server, lets one at a time look and create.
    bool ok = postgres ? Exec(query, QStringLiteral("BEGIN"), error) &&
                             Exec(query, QStringLiteral("SELECT pg_advisory_xact_lock(31417)"), error)
                       : Exec(query, QStringLiteral("BEGIN IMMEDIATE"), error);
    if (!ok) {
        return false;
    }
    int version = 0;
    // Looked at only while the lock is held. A second program waits for the first one's COMMIT and
    // then finds the table.
    if (HasSchemaTable(db)) {
        ok = ReadSchemaVersion(db, &version, error);
    } else {
        for (const QString& statement : SchemaStatements(postgres)) {
            if (!(ok = Exec(query, statement, error))) {
                break;
            }
        }
        // A freshly created schema is taken to be current without reading it back.
        version = kHistorySchemaVersion;
    }
    if (!ok || !Exec(query, QStringLiteral("COMMIT"), error)) {
        // Rolls back on a new query and ignores its result. The earlier error text is the one
        // reported.
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        return false;
    }
    // The version is checked only after the commit. An older or zero version passes.
    if (version > kHistorySchemaVersion) {
        *error = QStringLiteral("its schema is version %1; this Dovrane knows version %2 at most")
                     .arg(version)
                     .arg(kHistorySchemaVersion);
        return false;
    }
    return true;
}

bool AppendRecords(QSqlDatabase& db, const QList<QJsonObject>& records, QString* error) {
    QStringList names;
    QStringList places;
    for (const Column& column : kColumns) {
        names << QLatin1String(column.name);
        places << QStringLiteral("?");
    }
    // One transaction for the whole batch. An empty list commits nothing and returns true.
    if (!db.transaction()) {
        return Fail(db.lastError(), error);
    }
    QSqlQuery insert(db);
    // Both SQLite and PostgreSQL accept ON CONFLICT ... DO NOTHING. A duplicate (job, event) is
    // skipped without error.
    bool ok = insert.prepare(QStringLiteral("INSERT INTO records (%1) VALUES (%2) "
                                            "ON CONFLICT (job, event) DO NOTHING")
                                 .arg(names.join(QStringLiteral(", ")),
                                      places.join(QStringLiteral(", "))));
    for (const QJsonObject& record : records) {
        // A failed prepare skips every record and falls through to the rollback.
        if (!ok) {
            break;
        }
        for (int i = 0; i < static_cast<int>(std::size(kColumns)); ++i) {
            // Bound by position, in the same kColumns order as the names.
            insert.bindValue(i, Value(record, kColumns[i]));
        }
        // One failed insert rolls back every earlier record of the batch.
        ok = insert.exec();
    }
    if (!ok) {
        Fail(insert.lastError(), error);
        db.rollback();
        return false;
    }
    return db.commit() || Fail(db.lastError(), error);
}

std::optional<QList<QJsonObject>> QueryJobs(QSqlDatabase& db, const HistoryQuery& query,
                                            QString* error) {
    QStringList conditions;
    QVariantList values;
    // Empty values add neither a condition nor a value, which keeps placeholders and values in
    // step.
    const auto require = [&](const QString& condition, const QString& value) {
        if (!value.isEmpty()) {
            conditions << condition;
            values << value;
        }
    };
    require(QStringLiteral("serial = ?"), query.serial);
    require(QStringLiteral("usb_port = ?"), query.usbPort);
    require(QStringLiteral("work_order = ?"), query.workOrder);
    // The time is compared as text, so `since` must share the records' time format to order
    // correctly.
    require(QStringLiteral("time >= ?"), query.since);
    // Lowercased to match stored hashes. Empty stays empty and adds no condition.
    require(QStringLiteral("firmware_sha256 = ?"), query.sha256.toLower());
    if (query.failedOnly) {
        // Unfinished jobs count as failed here, since the view gives them the outcome
        // 'unfinished'.
        conditions << QStringLiteral("outcome NOT IN ('success', 'skipped')");
    }
    QString statement = QStringLiteral("SELECT * FROM jobs");
    if (!conditions.isEmpty()) {
        statement += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    }
    // id breaks ties between jobs that started at the same time.
    statement += QStringLiteral(" ORDER BY time DESC, id DESC");
    if (query.limit > 0) {
        // Zero or a negative limit adds no LIMIT.
        statement += QStringLiteral(" LIMIT %1").arg(query.limit);
    }
    QSqlQuery select(db);
    select.setForwardOnly(true);
    if (!select.prepare(statement)) {
        Fail(select.lastError(), error);
        return std::nullopt;
    }
    for (int i = 0; i < values.size(); ++i) {
        select.bindValue(i, values[i]);
    }
    if (!select.exec()) {
        Fail(select.lastError(), error);
        return std::nullopt;
    }
    QList<QJsonObject> jobs;
    while (select.next()) {
        jobs << JobOf(select.record());
    }
    return jobs;
}

std::optional<QJsonObject> LastSuccess(QSqlDatabase& db, const QString& serial,
                                       const QString& sha256, QString* error) {
    HistoryQuery query;
    query.serial = serial;
    query.sha256 = sha256;
    const std::optional<QList<QJsonObject>> jobs = QueryJobs(db, query, error);
    if (!jobs) {
        return std::nullopt;
    }
    // The rows are newest first, so the first success is the newest one.
    for (const QJsonObject& job : *jobs) {
        if (job[QStringLiteral("outcome")] == QStringLiteral("success")) {
            return job;
        }
    }
    // No success is not an error. The cleared text tells the caller it has nothing to warn about.
    error->clear();
    return std::nullopt;
}

std::optional<QList<QJsonObject>> RecordsAfter(QSqlDatabase& db, qint64 afterId, int limit,
                                               QString* error) {
    QSqlQuery select(db);
    select.setForwardOnly(true);
    // Paging by id: passing the last id returned fetches the next batch, oldest first.
    if (!select.prepare(QStringLiteral("SELECT * FROM records WHERE id > ? ORDER BY id LIMIT ?"))) {
        Fail(select.lastError(), error);
        return std::nullopt;
    }
    select.bindValue(0, afterId);
    select.bindValue(1, limit);
    if (!select.exec()) {
        Fail(select.lastError(), error);
        return std::nullopt;
    }
    QList<QJsonObject> records;
    while (select.next()) {
        const QSqlRecord row = select.record();
        QJsonObject record;
        for (const Column& column : kColumns) {
            // Unlike JobOf, every column is copied, event included, with NULLs as JSON null.
            record[QLatin1String(column.key)] =
                Field(row.value(QLatin1String(column.name)), column.kind);
        }
        record[QStringLiteral("id")] = row.value(QStringLiteral("id")).toLongLong();
        records << record;
    }
    return records;
}
