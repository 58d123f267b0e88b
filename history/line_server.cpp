// SPDX-License-Identifier: Apache-2.0
#include "history/line_server.h"

#include <QSqlError>
#include <QUrl>
#include <QUrlQuery>

#include <atomic>

namespace {

// A station does not wait long for an unreachable server: its records wait in the outbox.
constexpr int kConnectTimeoutSeconds = 5;

// Parses libpq-style URIs into a ServerAddress. Each LineServer wraps a Qt QPSQL connection under
// a name of its own, through which the shared history-store functions send and query records.
// Connect must come before Send, Jobs or LastSuccess, since those only look up the named
// connection and do not open it. Connect may be repeated: it reconfigures and reopens that same
// connection. The destructor closes and removes the connection.
QString NewConnectionName() {
    // The atomic counter gives each LineServer in the process its own name, even when they are
    // built on different threads.
    static std::atomic<int> next{0};
    return QStringLiteral("dovrane-line-server %1").arg(next++);
}

}  // namespace

std::optional<ServerAddress> ParseServerUri(const QString& uri, QString* error) {
    const QUrl url(uri, QUrl::StrictMode);
    const QString scheme = url.scheme();
    if (!url.isValid() || (scheme != QStringLiteral("postgresql") &&
                           scheme != QStringLiteral("postgres"))) {
        *error = QStringLiteral("'%1' is no postgresql://[user[:password]@][host][:port]"
                                "[/database] URI")
                     .arg(uri);
        return std::nullopt;
    }
    ServerAddress address;
    address.host = url.host();
    // port(-1) yields -1 when the URI has no port, which ServerAddress reads as libpq's default.
    address.port = url.port(-1);
    address.user = url.userName();
    address.password = url.password();
    // The leading slash is dropped: "/line" gives "line" and an empty path gives an empty name,
    // while "/a/b" leaves "a/b", which is refused below.
    address.database = url.path().mid(1);
    if (address.database.contains(QLatin1Char('/')) || url.hasFragment()) {
        *error = QStringLiteral("'%1' names more than a database after the host").arg(uri);
        return std::nullopt;
    }
    QStringList options;
    for (const auto& [key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded)) {
        // Each query item becomes key=value, so "?sslmode=require&application_name=x" ends up as
        // "sslmode=require;application_name=x".
        options << QStringLiteral("%1=%2").arg(key, value);
    }
    address.options = options.join(QLatin1Char(';'));
    return address;
}

LineServer::LineServer(ServerAddress address)
    : address_(std::move(address)), connection_(NewConnectionName()) {}

LineServer::~LineServer() {
    if (QSqlDatabase::contains(connection_)) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

QString LineServer::Key() const {
    // The key is the server's name in the station's sync_marks. Leaving out the password keeps it
    // out of that table, and two URIs that differ only in password or parameters share one mark.
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    url.setHost(address_.host);
    url.setPort(address_.port);
    url.setUserName(address_.user);
    url.setPath(QStringLiteral("/") + address_.database);
    return url.toString();
}

bool LineServer::Connect(QString* error) {
    QSqlDatabase db = QSqlDatabase::contains(connection_)
                          ? QSqlDatabase::database(connection_, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connection_);
    db.setHostName(address_.host);
    db.setPort(address_.port);
    db.setUserName(address_.user);
    db.setPassword(address_.password);
    db.setDatabaseName(address_.database);
    // connect_timeout is always set, and the URI's own parameters are appended after it, joined by
    // ';'.
    QString options = QStringLiteral("connect_timeout=%1").arg(kConnectTimeoutSeconds);
    if (!address_.options.isEmpty()) {
        options += QLatin1Char(';') + address_.options;
    }
    db.setConnectOptions(options);
    if (!db.open()) {
        *error = db.lastError().text().trimmed();
        return false;
    }
    // A connection that opened still fails when the schema cannot be created or checked, and
    // *error then carries EnsureHistorySchema's reason.
    return EnsureHistorySchema(db, error);
}

bool LineServer::Send(const QList<QJsonObject>& records, QString* error) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    return AppendRecords(db, records, error);
}

std::optional<QList<QJsonObject>> LineServer::Jobs(const HistoryQuery& query, QString* error) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    return QueryJobs(db, query, error);
}

std::optional<QJsonObject> LineServer::LastSuccess(const QString& serial, const QString& sha256,
                                                   QString* error) {
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    return ::LastSuccess(db, serial, sha256, error);
}
