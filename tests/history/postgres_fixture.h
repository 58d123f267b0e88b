// SPDX-License-Identifier: Apache-2.0
#pragma once

// A database of its own on the PostgreSQL server that pg_virtualenv runs for the tests (its
// PGHOST, PGPORT, PGUSER and PGPASSWORD name it): ./test.sh runs the tests labelled postgres
// inside it, and they fail rather than skip without it.

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <gtest/gtest.h>

class TestDatabase {
  public:
    TestDatabase() : name_("dovrane_" + QUuid::createUuid().toString(QUuid::Id128).left(12)) {
        EXPECT_TRUE(qEnvironmentVariableIsSet("PGHOST"))
            << "no PostgreSQL server: run under pg_virtualenv, as ./test.sh does";
        created_ = Admin("CREATE DATABASE " + name_);
    }
    ~TestDatabase() { Admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)"); }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    bool Created() const { return created_; }
    const QString& Name() const { return name_; }
    // The database as libpq's environment completes it.
    QString Uri() const { return "postgresql:///" + name_; }

    // A statement on the server's maintenance database.
    static bool Admin(const QString& statement) {
        bool done = false;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QPSQL", "dovrane-test-admin");
            db.setDatabaseName("postgres");
            done = db.open() && QSqlQuery(db).exec(statement);
            EXPECT_TRUE(done) << statement.toStdString() << ": "
                              << db.lastError().text().toStdString();
            db.close();
        }
        QSqlDatabase::removeDatabase("dovrane-test-admin");
        return done;
    }

    // Stops or starts the server: pg_ctlcluster on the cluster at PGPORT.
    static bool Server(const QString& action) {
        QProcess list;
        list.start("pg_lsclusters", {"--no-header"});
        list.waitForFinished(30000);
        for (const QString& line :
             QString::fromLocal8Bit(list.readAllStandardOutput()).split('\n')) {
            const QStringList fields = line.simplified().split(' ');
            if (fields.size() > 2 && fields[2] == qEnvironmentVariable("PGPORT", "5432")) {
                QProcess control;
                control.start("pg_ctlcluster", {fields[0], fields[1], action});
                return control.waitForFinished(60000) && control.exitCode() == 0;
            }
        }
        return false;
    }

  private:
    QString name_;
    bool created_ = false;
};

class PostgresTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(database.Created()); }

    QString Uri() const { return database.Uri(); }

    TestDatabase database;
};
