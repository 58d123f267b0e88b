// SPDX-License-Identifier: Apache-2.0
#pragma once

// The station's history: every job's records in a SQLite file that the Dovrane processes of a
// station share (WAL journal, a busy timeout), and the outbox of the line's server: what it has
// not received yet waits here. Each thread reaches the file through a connection of its own,
// as Qt's SQL module requires.

#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

#include "history/history_store.h"

class StationHistory {
  public:
    StationHistory() = default;
    ~StationHistory();
    StationHistory(const StationHistory&) = delete;
    StationHistory& operator=(const StationHistory&) = delete;

    // The station's file when no other is named: the application's data folder, on Linux
    // ~/.local/share/dovrane/history.sqlite.
    static QString DefaultPath();

    // Opens the file, creating it (and its folder) and its schema when missing; false with
    // *error naming the file and why it cannot serve: not a SQLite database, not writable,
    // locked by another process beyond the busy timeout, a newer schema.
    bool Open(const QString& path, QString* error);
    const QString& Path() const { return path_; }

    bool Append(const QJsonObject& record, QString* error);
    std::optional<QList<QJsonObject>> Jobs(const HistoryQuery& query, QString* error);
    std::optional<QJsonObject> LastSuccess(const QString& serial, const QString& sha256,
                                           QString* error);

    // The outbox of a server, known by its key: the records it has not been sent, oldest
    // first, and the mark that moves past those it took.
    std::optional<QList<QJsonObject>> Unsent(const QString& server, int limit, QString* error);
    bool MarkSent(const QString& server, qint64 lastId, QString* error);

    // Closes the calling thread's connection; a thread that used the history calls it before
    // it ends.
    void CloseThreadConnection();

  private:
    // The calling thread's connection, opened on first use; an invalid one after *error.
    QSqlDatabase Connection(QString* error);

    QString path_;
};
