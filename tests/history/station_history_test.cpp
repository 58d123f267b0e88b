// SPDX-License-Identifier: Apache-2.0
#include "history/station_history.h"

#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include "tests/history/history_records.h"

namespace {

class StationHistoryTest : public ::testing::Test {
  protected:
    // Every file a test names lands in the fixture's own temporary directory; the first test
    // passes "sub/folder/history.sqlite", whose folders do not exist yet when Open is called.
    QString Path(const QString& name = "history.sqlite") const { return dir.filePath(name); }

    // A failed query is recorded as a non-fatal failure carrying the error text, and an empty list
    // is returned so that the comparison after it fails as well instead of dereferencing an empty
    // optional.
    QList<QJsonObject> Jobs(const HistoryQuery& query = {}) {
        QString error;
        const std::optional<QList<QJsonObject>> jobs = history.Jobs(query, &error);
        EXPECT_TRUE(jobs) << error.toStdString();
        return jobs.value_or(QList<QJsonObject>());
    }

    // ASSERT_TRUE inside a void helper returns only from Keep, not from the calling test, so the
    // test goes on after a failed append.
    void Keep(const QJsonObject& record) {
        QString error;
        ASSERT_TRUE(history.Append(record, &error)) << error.toStdString();
    }

    // Declared before history, so members are destroyed in reverse order: the history is torn down
    // before the temporary directory and its database file are removed.
    QTemporaryDir dir;
    StationHistory history;
};

// Flattens each job to "serial:outcome", such as "0043:failure", so that order, count and outcome
// are checked in one list comparison.
QStringList Outcomes(const QList<QJsonObject>& jobs) {
    QStringList outcomes;
    for (const QJsonObject& job : jobs) {
        outcomes << job["serial"].toString() + ":" + job["outcome"].toString();
    }
    return outcomes;
}

}  // namespace

// A job is its start and its result; a start without a result (the process killed, the power
// gone) is unfinished. Newest first; a record given twice is kept once.
TEST_F(StationHistoryTest, JobsAreTheirStartAndResultNewestFirst) {
    QString error;
    ASSERT_TRUE(history.Open(Path("sub/folder/history.sqlite"), &error)) << error.toStdString();
    const QJsonObject first = StartAt("2026-12-10T08:00:00.000Z", "0041", "1-1");
    const QJsonObject second = StartAt("2026-12-11T08:00:00.000Z", "0042", "1-2");
    const QJsonObject third = StartAt("2026-12-12T08:00:00.000Z", "0043", "1-1");
    // The third start's result is given twice but the expected list holds 0043 only once, and the
    // second start has no result at all, which is why it reads "0042:unfinished".
    for (const QJsonObject& record : {first, ResultOf(first, "success"), second, third,
                                      ResultOf(third, "failure"), ResultOf(third, "failure")}) {
        Keep(record);
    }
    EXPECT_EQ(Outcomes(Jobs()), (QStringList{"0043:failure", "0042:unfinished", "0041:success"}));
    // Newest first puts the 0041 job last. Its job id and firmware hash come from the start record
    // and the other fields from the result record, so one job must merge both.
    const QJsonObject job = Jobs().last();
    EXPECT_EQ(job["job"], first["job"]);
    EXPECT_EQ(job["firmwareSha256"], first["firmwareSha256"]);
    EXPECT_EQ(job["elapsedMs"].toInt(), 102);
    EXPECT_EQ(job["verify"].toBool(), true);
    EXPECT_EQ(job["versionAfter"].toString(), "V3.0.1");
    EXPECT_FALSE(job["finished"].toString().isEmpty());
}

// What history answers: one filter at a time, and all of them together.
TEST_F(StationHistoryTest, QueriesFilterAndLimit) {
    QString error;
    ASSERT_TRUE(history.Open(Path(), &error)) << error.toStdString();
    struct Job {
        const char* time;
        const char* serial;
        const char* port;
        const char* order;
        const char* outcome;  // null: unfinished
        const char* sha256;
    };
    // The first two starts sit one millisecond apart across midnight, so the since case shows the
    // day's bound: the 0041 start just before it is left out, and the 0042 failure at exactly
    // midnight is kept.
    const Job jobs[] = {
        {"2026-12-09T23:59:59.999Z", "0041", "1-1", "7730", "success", "aa"},
        {"2026-12-10T00:00:00.000Z", "0042", "1-2", "7731", "failure", "aa"},
        {"2026-12-11T10:00:00.000Z", "0042", "1-2", "7731", "success", "bb"},
        {"2026-12-11T11:00:00.000Z", "0043", "1-1", "7731", nullptr, "bb"},
        {"2026-12-11T12:00:00.000Z", "0044", "1-3", "7731", "skipped", "bb"},
        {"2026-12-11T13:00:00.000Z", "0045", "1-3", "7731", "interrupted", "bb"},
    };
    for (const Job& each : jobs) {
        QJsonObject start = StartAt(each.time, each.serial, each.port);
        start["order"] = each.order;
        // Repeating a two-letter string 32 times gives a 64-character hex hash, such as "aa" 32
        // times.
        start["firmwareSha256"] = QString(each.sha256).repeated(32);
        Keep(start);
        // A null outcome keeps only the start, which Jobs reports as "unfinished".
        if (each.outcome != nullptr) {
            Keep(ResultOf(start, each.outcome));
        }
    }
    struct Case {
        HistoryQuery query;
        QStringList expected;
    };
    // Builds a HistoryQuery from defaults and lets the lambda set only the fields a case filters
    // on.
    const auto query = [](auto set) {
        HistoryQuery q;
        set(q);
        return q;
    };
    // The failedOnly case keeps "interrupted" and "unfinished" but drops "skipped". The sha256
    // case asks in upper case for hashes stored in lower case and still matches. The limit case
    // keeps the newest two.
    const Case cases[] = {
        {query([](HistoryQuery& q) { q.serial = "0042"; }), {"0042:success", "0042:failure"}},
        {query([](HistoryQuery& q) { q.usbPort = "1-1"; }), {"0043:unfinished", "0041:success"}},
        {query([](HistoryQuery& q) { q.workOrder = "7730"; }), {"0041:success"}},
        {query([](HistoryQuery& q) { q.since = "2026-12-10"; }),
         {"0045:interrupted", "0044:skipped", "0043:unfinished", "0042:success", "0042:failure"}},
        {query([](HistoryQuery& q) { q.failedOnly = true; }),
         {"0045:interrupted", "0043:unfinished", "0042:failure"}},
        {query([](HistoryQuery& q) { q.sha256 = QString("AA").repeated(32); }),
         {"0042:failure", "0041:success"}},
        {query([](HistoryQuery& q) { q.limit = 2; }), {"0045:interrupted", "0044:skipped"}},
        {query([](HistoryQuery& q) {
             q.workOrder = "7731";
             q.failedOnly = true;
             q.usbPort = "1-2";
         }),
         {"0042:failure"}},
    };
    // The expected list is printed with each failure, so the output shows which case went wrong.
    for (const Case& c : cases) {
        EXPECT_EQ(Outcomes(Jobs(c.query)), c.expected) << c.expected.join(' ').toStdString();
    }
    // Only the 0042 success carries the "bb" hash, so its start time is returned. Asking with "cc"
    // returns no record and leaves error empty: finding nothing is not an error.
    std::optional<QJsonObject> last = history.LastSuccess("0042", QString("bb").repeated(32), &error);
    ASSERT_TRUE(last);
    EXPECT_EQ((*last)["time"].toString(), "2026-12-11T10:00:00.000Z");
    EXPECT_FALSE(history.LastSuccess("0042", QString("cc").repeated(32), &error));
    EXPECT_TRUE(error.isEmpty());
}

// A file that cannot serve is refused with its path and the reason, before any camera is
// touched: not a database, a folder, a newer schema, a lock held past the busy timeout.
TEST_F(StationHistoryTest, FileThatCannotServeIsRefusedWithItsReason) {
    // Three unusable targets are prepared: 4096 'x' bytes that are no SQLite file, a directory
    // named like a database, and a real database whose dovrane_schema table says version 2.
    QFile text(Path("notes.sqlite"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write(QByteArray(4096, 'x'));
    text.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.sqlite"));
    {
        // The connection has its own name and lives in this block, so the QSqlDatabase object is
        // gone before removeDatabase runs; Qt warns if a connection being removed is still
        // referenced.
        QSqlDatabase newer = QSqlDatabase::addDatabase("QSQLITE", "newer");
        newer.setDatabaseName(Path("newer.sqlite"));
        ASSERT_TRUE(newer.open());
        QSqlQuery(newer).exec("CREATE TABLE dovrane_schema (version INTEGER NOT NULL)");
        QSqlQuery(newer).exec("INSERT INTO dovrane_schema (version) VALUES (2)");
        newer.close();
    }
    QSqlDatabase::removeDatabase("newer");
    struct Case {
        const char* name;
        const char* reason;
    };
    // Each case uses a fresh StationHistory. The error must begin with the path and contain the
    // reason.
    for (const Case& c : {Case{"notes.sqlite", "file is not a database"},
                          Case{"folder.sqlite", "is a directory"},
                          Case{"newer.sqlite", "schema is version 2; this Dovrane knows version 1"}}) {
        StationHistory refused;
        QString error;
        EXPECT_FALSE(refused.Open(Path(c.name), &error)) << c.name;
        EXPECT_TRUE(error.startsWith(Path(c.name))) << error.toStdString();
        EXPECT_TRUE(error.contains(c.reason)) << error.toStdString();
    }
}

// A second connection on the same file takes an exclusive lock. A new StationHistory opening that
// file must give up with SQLite's "database is locked" once its busy wait has run out.
TEST_F(StationHistoryTest, LockHeldBeyondTheBusyTimeoutIsRefused) {
    QString error;
    ASSERT_TRUE(history.Open(Path(), &error)) << error.toStdString();
    QSqlDatabase holder = QSqlDatabase::addDatabase("QSQLITE", "holder");
    holder.setDatabaseName(Path());
    ASSERT_TRUE(holder.open());
    ASSERT_TRUE(QSqlQuery(holder).exec("BEGIN EXCLUSIVE"));
    StationHistory locked;
    EXPECT_FALSE(locked.Open(Path(), &error));
    EXPECT_TRUE(error.contains("database is locked")) << error.toStdString();
    QSqlQuery(holder).exec("ROLLBACK");
    holder.close();
    // Replacing holder with an empty handle drops the last reference to the connection, so
    // removeDatabase does not warn that it is still in use.
    holder = QSqlDatabase();
    QSqlDatabase::removeDatabase("holder");
}

// The outbox: what a server has not been sent, oldest first, and a mark that moves on.
TEST_F(StationHistoryTest, OutboxHandsOutWhatWasNotSentYet) {
    QString error;
    ASSERT_TRUE(history.Open(Path(), &error)) << error.toStdString();
    // Five starts one second apart, with serials "000" to "004".
    for (int i = 0; i < 5; ++i) {
        Keep(StartAt(QString("2026-12-11T08:00:0%1.000Z").arg(i), "00" + QString::number(i),
                     "1-1"));
    }
    // A mark named "line" that nothing has moved yet hands out the oldest three.
    const std::optional<QList<QJsonObject>> first = history.Unsent("line", 3, &error);
    ASSERT_TRUE(first);
    ASSERT_EQ(first->size(), 3);
    EXPECT_EQ((*first)[0]["serial"], "000");
    // The id comes back as a JSON number, which QJsonValue holds as a double, so it is converted
    // back to qint64 for the mark.
    ASSERT_TRUE(history.MarkSent("line", static_cast<qint64>((*first)[2]["id"].toDouble()), &error));
    const std::optional<QList<QJsonObject>> rest = history.Unsent("line", 3, &error);
    ASSERT_TRUE(rest);
    ASSERT_EQ(rest->size(), 2);
    EXPECT_EQ((*rest)[0]["serial"], "003");
    // Marks are kept per name: "another line" has not moved, so all five records are still unsent
    // for it.
    EXPECT_EQ(history.Unsent("another line", 10, &error)->size(), 5);
}
