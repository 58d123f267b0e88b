// SPDX-License-Identifier: Apache-2.0
#include "history/station_history.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QThread>

namespace {

// How long a write waits for another process's; a lock held longer is an error.
constexpr int kBusyTimeoutMs = 5000;

// Keeps the station's SQLite history through one Qt connection per thread and path, opened lazily
// by Connection with a busy timeout and the WAL journal. Open must run first: it sets the path,
// makes the folder, and creates the shared history schema plus a sync_marks table that maps each
// server key to the last record id that server took. Append, Jobs and LastSuccess pass the
// thread's connection to the shared history-store functions. Unsent reads a server's mark and
// returns the records waiting after it, and MarkSent moves the mark with an upsert. The destructor
// closes only the destroying thread's connection.
QString ConnectionName(const QString& path) {
    // The thread's address is part of the name because a Qt connection must stay on the thread
    // that made it; the path part keeps two histories on one thread apart.
    return QStringLiteral("dovrane-history %1 %2")
        .arg(path)
        .arg(reinterpret_cast<quintptr>(QThread::currentThread()));
}

QString Named(const QString& path, const QString& why) {
    return QStringLiteral("%1: %2").arg(path, why);
}

// SQLite answers a journal-mode switch that meets another connection's lock with "database is
// locked" at once, its busy handler not asked, as two processes meeting a new file do: tried
// again until the busy timeout is over.
void SwitchToWal(QSqlDatabase& db, QString* why) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        QSqlQuery wal(db);
        if (wal.exec(QStringLiteral("PRAGMA journal_mode=WAL"))) {
            return;
        }
        // Native code 5 is SQLITE_BUSY; any other error ends the retries at once.
        const bool busy = wal.lastError().nativeErrorCode() == QStringLiteral("5");
        // At 10 ms per try, a lock held past the 5000 ms limit costs roughly 500 attempts before
        // its error is returned.
        if (!busy || waited.elapsed() > kBusyTimeoutMs) {
            *why = wal.lastError().text().trimmed();
            return;
        }
        QThread::msleep(10);
    }
}

}  // namespace

StationHistory::~StationHistory() {
    CloseThreadConnection();
}

QString StationHistory::DefaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/history.sqlite");
}

QSqlDatabase StationHistory::Connection(QString* error) {
    const QString name = ConnectionName(path_);
    if (QSqlDatabase::contains(name)) {
        // A name that already exists on this thread is handed back directly; the WAL switch
        // happens only when the connection is first added.
        return QSqlDatabase::database(name);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path_);
    // The busy timeout makes ordinary statements wait up to 5 s for another process's lock. The
    // journal switch ignores it, hence SwitchToWal's own loop.
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
    QString why;
    if (!db.open()) {
        why = db.lastError().text().trimmed();
    } else {
        SwitchToWal(db, &why);
    }
    if (!why.isEmpty()) {
        *error = Named(path_, why);
        // The handle is dropped before removeDatabase, since Qt reports a connection that is still
        // referenced as in use. The caller gets an invalid handle, and a later call tries to open
        // the connection afresh.
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
    }
    return db;
}

void StationHistory::CloseThreadConnection() {
    const QString name = ConnectionName(path_);
    if (QSqlDatabase::contains(name)) {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
}

bool StationHistory::Open(const QString& path, QString* error) {
    path_ = path;
    const QFileInfo file(path);
    if (file.isDir()) {
        *error = Named(path, QStringLiteral("is a directory"));
        return false;
    }
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(file.absolutePath())) {
        *error = Named(path, QStringLiteral("its folder cannot be made"));
        return false;
    }
    QSqlDatabase db = Connection(error);
    if (!db.isValid()) {
        return false;
    }
    QString why;
    QSqlQuery marks(db);
    // sync_marks is created here rather than by the shared schema function, which also runs on the
    // line's server, where no outbox exists.
    if (!EnsureHistorySchema(db, &why) ||
        !marks.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sync_marks "
                                   "(server TEXT PRIMARY KEY, last_id BIGINT NOT NULL)"))) {
        *error = Named(path, why.isEmpty() ? marks.lastError().text().trimmed() : why);
        return false;
    }
    return true;
}

bool StationHistory::Append(const QJsonObject& record, QString* error) {
    QSqlDatabase db = Connection(error);
    QString why;
    if (db.isValid() && !AppendRecords(db, {record}, &why)) {
        *error = Named(path_, why);
    }
    // True only with a valid connection and no append error; a failed connection has already set
    // *error inside Connection.
    return db.isValid() && why.isEmpty();
}

std::optional<QList<QJsonObject>> StationHistory::Jobs(const HistoryQuery& query,
                                                       QString* error) {
    QSqlDatabase db = Connection(error);
    return db.isValid() ? QueryJobs(db, query, error) : std::nullopt;
}

std::optional<QJsonObject> StationHistory::LastSuccess(const QString& serial,
                                                       const QString& sha256, QString* error) {
    QSqlDatabase db = Connection(error);
    return db.isValid() ? ::LastSuccess(db, serial, sha256, error) : std::nullopt;
}

std::optional<QList<QJsonObject>> StationHistory::Unsent(const QString& server, int limit,
                                                         QString* error) {
    QSqlDatabase db = Connection(error);
    if (!db.isValid()) {
        return std::nullopt;
    }
    QSqlQuery mark(db);
    mark.prepare(QStringLiteral("SELECT last_id FROM sync_marks WHERE server = ?"));
    mark.bindValue(0, server);
    if (!mark.exec()) {
        *error = Named(path_, mark.lastError().text().trimmed());
        return std::nullopt;
    }
    // A server with no row yet starts from mark 0, so its first call gets the oldest records. With
    // a mark of 1000 and a limit of 500, at most 500 records past id 1000 come back.
    return RecordsAfter(db, mark.next() ? mark.value(0).toLongLong() : 0, limit, error);
}

bool StationHistory::MarkSent(const QString& server, qint64 lastId, QString* error) {
    QSqlDatabase db = Connection(error);
    if (!db.isValid()) {
        return false;
    }
    QSqlQuery mark(db);
    // The upsert sets the mark to exactly lastId, even below its current value, and creates the
    // row on the first sync with a server.
    mark.prepare(QStringLiteral("INSERT INTO sync_marks (server, last_id) VALUES (?, ?) "
                                "ON CONFLICT (server) DO UPDATE SET last_id = excluded.last_id"));
    mark.bindValue(0, server);
    mark.bindValue(1, lastId);
    if (!mark.exec()) {
        *error = Named(path_, mark.lastError().text().trimmed());
        return false;
    }
    return true;
}
