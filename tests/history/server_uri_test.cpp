// SPDX-License-Identifier: Apache-2.0
#include "history/line_server.h"

#include <gtest/gtest.h>

// What the URI names goes to libpq; what it leaves out, libpq takes from its environment.
TEST(ServerUri, NamesWhatItGivesAndRefusesTheRest) {
    struct Case {
        const char* uri;
        bool valid;
        const char* host = "";
        int port = -1;
        const char* user = "";
        const char* password = "";
        const char* database = "";
        const char* options = "";
    };
    const Case cases[] = {
        {"postgresql://dovrane@line-db/line", true, "line-db", -1, "dovrane", "", "line", ""},
        {"postgres://u:p%40ss@10.0.0.5:6543/db?sslmode=require&application_name=x", true,
         "10.0.0.5", 6543, "u", "p@ss", "db", "sslmode=require;application_name=x"},
        {"postgresql:///line", true, "", -1, "", "", "line", ""},
        {"postgresql://", true, "", -1, "", "", "", ""},
        {"mysql://line-db/line", false},
        {"line-db/line", false},
        {"postgresql://line-db:port/line", false},
        {"postgresql://line-db/line/extra", false},
        {"", false},
    };
    for (const Case& c : cases) {
        QString error;
        const std::optional<ServerAddress> address = ParseServerUri(c.uri, &error);
        ASSERT_EQ(address.has_value(), c.valid) << c.uri << " " << error.toStdString();
        if (!c.valid) {
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(address->host, c.host) << c.uri;
        EXPECT_EQ(address->port, c.port) << c.uri;
        EXPECT_EQ(address->user, c.user) << c.uri;
        EXPECT_EQ(address->password, c.password) << c.uri;
        EXPECT_EQ(address->database, c.database) << c.uri;
        EXPECT_EQ(address->options, c.options) << c.uri;
    }
    QString error;
    EXPECT_EQ(LineServer(*ParseServerUri("postgresql://u:secret@db:5433/line", &error)).Key(),
              "postgresql://u@db:5433/line");
}
