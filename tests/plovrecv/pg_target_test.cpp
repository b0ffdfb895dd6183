// What --db names, as libpq reads it, and PostgreSQL's messages on one line.

#include <gtest/gtest.h>

#include <string>

#include "plovrecv/store/pg_handle.h"
#include "plovrecv/store/registration_store.h"

namespace {

TEST(PostgresTarget, LibpqDecidesWhatIsADatabaseServerAndWhatHoldsAPassword) {
  struct Case {
    const char* db;
    bool postgres;
    bool password;
  };
  const Case cases[] = {
      {"plovrecv.db", false, false},
      {"/var/lib/plovrecv/registrations.db", false, false},
      {"/tmp/a=b.db", false, false},  // '=' in a path: no keyword libpq knows
      {"my db=x.sqlite", false, false},
      {"host=db.example.com dbname=plov user=plov", true, false},
      {"dbname=plov", true, false},
      {"host=/run/postgresql dbname='my plov' password=''", true, false},
      {"host=db.example.com password=secret", true, true},
      {"host=db password = 'se cret' dbname=plov", true, true},
      {"postgresql://plov@db.example.com/plov", true, false},
      {"postgres://plov:secret@db.example.com:5433/plov", true, true},
      {"postgresql://plov@/plov?host=/tmp&password=secret", true, true},
      {"postgresql:///plov?passfile=/etc/plov/pgpass", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.db);
    EXPECT_EQ(plovrecv::IsPostgresUri(c.db), c.postgres);
    EXPECT_EQ(!plovrecv::DbPasswordError(c.db).empty(), c.password);
    std::string shown = plovrecv::DisplayDb(c.db);
    EXPECT_EQ(shown.find("secret"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("se cret"), std::string::npos) << shown;
    if (!c.password) {
      EXPECT_EQ(shown, c.db);
    }
  }
  EXPECT_EQ(plovrecv::DisplayDb("host=db.example.com password=secret dbname=plov"),
            "dbname=plov host=db.example.com password=***");
}

TEST(PostgresTarget, ATargetWithAPasswordIsNeverConnectedTo) {
  std::string error;
  EXPECT_FALSE(plovrecv::ConnectPostgres("host=/nonexistent dbname=x password=secret", error));
  EXPECT_NE(error.find("holds a password"), std::string::npos) << error;
  EXPECT_EQ(error.find("secret"), std::string::npos) << error;
}

TEST(PostgresMessage, IsMadeOneLine) {
  EXPECT_EQ(plovrecv::OneLine("ERROR:  duplicate key\nDETAIL:\tKey (x)=(1).\r\nHINT: y\n"),
            "ERROR: duplicate key DETAIL: Key (x)=(1). HINT: y");
  EXPECT_EQ(plovrecv::OneLine("\n\t "), "");
}

}  // namespace
