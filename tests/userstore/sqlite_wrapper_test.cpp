// The SQLite wrapper's own contract: 64-bit binds, statements run again after a rebind, NULL
// columns, and errors as exceptions with their code and text.
#include <CppSQLite3/CppSQLite3Buffer.h>
#include <CppSQLite3/CppSQLite3DB.h>

#include "StoreTestSupport.h"

namespace {

// Runs the wrapper alone on users.db with one table t, and the store itself is never opened; the
// wrapper connection is closed before the base TearDown, whose delete check needs the file free.
class SqliteWrapperTest : public UserStoreTest {
protected:
    void SetUp() override
    {
        UserStoreTest::SetUp();
        m_db.open(Utf8(DatabasePath()).c_str());
        m_db.execDML("create table t(id INTEGER PRIMARY KEY, text varchar(16));");
    }
    void TearDown() override
    {
        m_db.close();
        UserStoreTest::TearDown();
    }

    CppSQLite3DB m_db;
};

TEST_F(SqliteWrapperTest, StatementBindsRunAgainAndQueriesReadRows)
{
    CppSQLite3Statement insert = m_db.compileStatement("insert into t(id, text) values(?, ?);");
    // Negative, zero, one past the 32-bit maximum, and the 64-bit maximum: a bind that kept only
    // the low 32 bits would make the last id -1, which clashes with the first row's primary key.
    const long long ids[] = {-1, 0, 2147483648LL, 9223372036854775807LL};
    for (long long id : ids) {
        insert.bind(1, id);
        insert.bind(2, "x");
        EXPECT_EQ(1, insert.execDML());
    }
    // The same compiled statement is bound again and run a fifth time, this time with a NULL text.
    insert.bind(1, 5);
    insert.bindNull(2);
    EXPECT_EQ(1, insert.execDML());

    EXPECT_EQ(5, m_db.execScalar("select count(*) from t;"));
    CppSQLite3Buffer sql;
    // format with %lld builds the SQL text with the full 64-bit value.
    sql.format("select id, text from t where id = %lld;", 9223372036854775807LL);
    CppSQLite3Query row = m_db.execQuery(sql);
    ASSERT_FALSE(row.eof());
    EXPECT_EQ(9223372036854775807LL, row.getInt64Field("id"));
    EXPECT_STREQ("x", row.getStringField(1));
    row.nextRow();
    EXPECT_TRUE(row.eof());

    CppSQLite3Statement select = m_db.compileStatement("select text from t where id = ?;");
    select.bind(1, 5);
    CppSQLite3Query nullRow = select.execQuery();
    ASSERT_FALSE(nullRow.eof());
    EXPECT_TRUE(nullRow.fieldIsNull(0));
    // For a NULL column the named getter returns the fallback it is given.
    EXPECT_STREQ("fallback", nullRow.getStringField("text", "fallback"));
    // Only the ids -1 and 0 lie below 1, so two rows go.
    EXPECT_EQ(2, m_db.execDML("delete from t where id < 1;"));
}

TEST_F(SqliteWrapperTest, FailuresThrowWithCodeAndText)
{
    // Gives the code and the message of a thrown CppSQLite3Exception, or 0 and "no exception" when
    // the action returns normally.
    const auto codeOf = [](auto action) {
        try {
            action();
        } catch (const CppSQLite3Exception& error) {
            return std::make_pair(error.errorCode(), std::string(error.errorMessage()));
        }
        return std::make_pair(0, std::string("no exception"));
    };

    auto failure = codeOf([&] { m_db.execDML("insert into nowhere values(1);"); });
    EXPECT_EQ(SQLITE_ERROR, failure.first);
    // A find result of 0 means the message begins with this text.
    EXPECT_EQ(0u, failure.second.find("SQLITE_ERROR[1]: no such table: nowhere")) << failure.second;

    // The second insert in the same call repeats primary key 1, so the constraint code shows that
    // execDML ran past the first statement.
    failure = codeOf([&] { m_db.execDML("insert into t(id) values(1); insert into t(id) values(1);"); });
    EXPECT_EQ(SQLITE_CONSTRAINT, failure.first) << failure.second;

    // A default-constructed query has no statement behind it.
    failure = codeOf([&] { CppSQLite3Query().eof(); });
    EXPECT_EQ(CPPSQLITE_ERROR, failure.first);
    EXPECT_EQ("CPPSQLITE_ERROR[1000]: Null Virtual Machine pointer", failure.second);

    failure = codeOf([&] { m_db.execQuery("select id from t;").getIntField("missing"); });
    EXPECT_EQ(CPPSQLITE_ERROR, failure.first);

    // A statement still alive keeps the connection from closing.
    CppSQLite3Statement alive = m_db.compileStatement("select 1;");
    failure = codeOf([&] { m_db.close(); });
    EXPECT_EQ("CPPSQLITE_ERROR[1000]: Unable to close database", failure.second);
    // The connection stays open after the refused close; finalising the statement lets TearDown's
    // close succeed.
    EXPECT_TRUE(m_db.isOpen());
    alive.finalize();
}

}  // namespace
