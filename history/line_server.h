// SPDX-License-Identifier: Apache-2.0
#pragma once

// The line's PostgreSQL database, where the stations send their records: named by a libpq
// connection URI; what the URI leaves out (host, user, password, database) libpq takes from
// its own environment (PGHOST, PGPASSWORD, ...) and ~/.pgpass.

#include <QJsonObject>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

#include "history/history_store.h"

struct ServerAddress {
    QString host;
    int port = -1;  // -1: libpq's own
    QString user;
    QString password;
    QString database;
    QString options;  // the URI's parameters, as libpq's keyword=value pairs
};

// postgresql://[user[:password]@][host][:port][/database][?parameter=value&...] (or
// postgres://); nothing for anything else, with *error saying what is wrong.
std::optional<ServerAddress> ParseServerUri(const QString& uri, QString* error);

class LineServer {
  public:
    explicit LineServer(ServerAddress address);
    ~LineServer();
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    // The server as outboxes know it: the URI without its password.
    QString Key() const;

    // Connects on the calling thread, which then alone uses this object, and creates or checks
    // the schema; false with *error (unreachable, login refused, a newer schema).
    bool Connect(QString* error);
    bool Send(const QList<QJsonObject>& records, QString* error);
    std::optional<QList<QJsonObject>> Jobs(const HistoryQuery& query, QString* error);
    std::optional<QJsonObject> LastSuccess(const QString& serial, const QString& sha256,
                                           QString* error);

  private:
    ServerAddress address_;
    QString connection_;
};
