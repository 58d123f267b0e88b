// SPDX-License-Identifier: Apache-2.0
#include "history/line_server.h"

#include <QTemporaryDir>

#include "history/history_sync.h"
#include "tests/history/history_records.h"
#include "tests/history/postgres_fixture.h"

namespace {

std::unique_ptr<LineServer> Connected(const QString& uri) {
    QString error;
    auto server = std::make_unique<LineServer>(*ParseServerUri(uri, &error));
    EXPECT_TRUE(server->Connect(&error)) << error.toStdString();
    return server;
}

}  // namespace

// Two stations send their outboxes, one of them twice: every record once on the server, which
// answers for all of them.
TEST_F(PostgresTest, OutboxesOfTwoStationsLandOnceEach) {
    QTemporaryDir dir;
    std::unique_ptr<LineServer> server = Connected(Uri());
    StationHistory stations[2];
    QString error;
    for (int s = 0; s < 2; ++s) {
        ASSERT_TRUE(stations[s].Open(dir.filePath(QString("station-%1.sqlite").arg(s)), &error));
        for (int i = 0; i < 3; ++i) {
            QJsonObject start = StartAt(QString("2026-12-11T0%1:00:00.000Z").arg(i),
                                        QString("%1%2").arg(s).arg(i), "1-1");
            start["station"] = QString("station-%1").arg(s);
            ASSERT_TRUE(stations[s].Append(start, &error));
            ASSERT_TRUE(stations[s].Append(ResultOf(start, "success"), &error));
        }
        EXPECT_EQ(SyncOutbox(stations[s], *server, &error), 6) << error.toStdString();
    }
    EXPECT_EQ(SyncOutbox(stations[0], *server, &error), 0);
    // The mark lost, as after a crash between the server's commit and the station's: the
    // records go again and the server keeps each once.
    ASSERT_TRUE(stations[1].MarkSent(server->Key(), 0, &error));
    EXPECT_EQ(SyncOutbox(stations[1], *server, &error), 6);
    const std::optional<QList<QJsonObject>> jobs = server->Jobs({}, &error);
    ASSERT_TRUE(jobs) << error.toStdString();
    EXPECT_EQ(jobs->size(), 6);
    for (const QJsonObject& job : *jobs) {
        EXPECT_EQ(job["outcome"].toString(), "success");
    }
    HistoryQuery one;
    one.serial = "12";
    EXPECT_EQ(server->Jobs(one, &error)->value(0)["station"].toString(), "station-1");
    EXPECT_TRUE(server->LastSuccess("01", QString("ab").repeated(32), &error));
}

// The server's schema is checked like the station's: a newer one is refused, and so is a login
// the server rejects.
TEST_F(PostgresTest, NewerSchemaAndRejectedLoginAreRefused) {
    ASSERT_TRUE(Connected(Uri()));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "newer");
        db.setDatabaseName(database.Name());
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec("UPDATE dovrane_schema SET version = 2"));
        db.close();
    }
    QSqlDatabase::removeDatabase("newer");
    QString error;
    LineServer newer(*ParseServerUri(Uri(), &error));
    EXPECT_FALSE(newer.Connect(&error));
    EXPECT_TRUE(error.contains("schema is version 2")) << error.toStdString();

    LineServer stranger(*ParseServerUri("postgresql://nobody@/" + database.Name(), &error));
    EXPECT_FALSE(stranger.Connect(&error));
    EXPECT_FALSE(error.isEmpty());
}
