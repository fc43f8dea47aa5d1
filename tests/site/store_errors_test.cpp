// What a store says when it cannot be one, and that nothing stored before is
// lost by it: a file of another kind, a newer schema, no server, a wrong
// password, a read-only file, a full disk.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <pwd.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "store_fixture.h"

namespace tandrel_site::testing {
namespace {

using tandrel::testing::file_bytes;

void sqlite_exec(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// A store with 10 records of meter 1, closed.
void fill(const std::string& target) {
    std::unique_ptr<Store> store = open_store(target);
    MeterRun run = store->begin_meter_run(sighting(1));
    store->write(store->begin_log(run, datalog_entry(1, volt_columns(3))),
                 datalog_batch(0, 10, 1, 3));
    store->close();
}

long stored_records(const std::string& target) {
    return count(*open_store(target, OpenMode::Read), "datalog_rows");
}

TEST(StoreErrors, SqliteFileOfAnotherKindIsLeftAlone) {
    FreshTarget fresh(Backend::SQLite);
    std::ofstream(fresh.target()) << "meter,kWh\n1,2\n";
    EXPECT_EQ(open_failure(fresh.target()),
              fresh.target() + " is not a tandrel store: not a SQLite database");
    EXPECT_EQ(file_bytes(fresh.target()), "meter,kWh\n1,2\n");

    std::string other = fresh.file("other.db");
    sqlite_exec(other, "CREATE TABLE notes (text TEXT); INSERT INTO notes VALUES ('keep')");
    std::string before = file_bytes(other);
    EXPECT_EQ(open_failure(other),
              other + " is not a tandrel store: a SQLite database of another application");
    EXPECT_EQ(file_bytes(other), before);
}

TEST(StoreErrors, NewerSchemaIsRefusedAndKept) {
    FreshTarget fresh(Backend::SQLite);
    fill(fresh.target());
    sqlite_exec(fresh.target(), "PRAGMA user_version = 3");
    std::string before = file_bytes(fresh.target());
    EXPECT_EQ(open_failure(fresh.target()), fresh.target() +
                                                " is a tandrel store of schema version 3, newer "
                                                "than this tandrel's 2: use a newer tandrel");
    EXPECT_EQ(open_failure(fresh.target(), OpenMode::Read), open_failure(fresh.target()));
    EXPECT_EQ(file_bytes(fresh.target()), before);
}

TEST(StoreErrors, MissingFileIsNoStoreToRead) {
    FreshTarget fresh(Backend::SQLite);
    EXPECT_EQ(open_failure(fresh.target(), OpenMode::Read), fresh.target() + ": no such file");
    EXPECT_EQ(open_failure(fresh.file("no/such/dir/site.db")),
              fresh.file("no/such/dir/site.db") + ": unable to open database file");
}

TEST(StoreErrors, PostgresDatabaseOfAnotherApplicationOrNewerSchema) {
    FreshTarget other(Backend::PostgreSQL);
    std::string database = other.target().substr(other.target().find("dbname=") + 7);
    database = database.substr(0, database.find(' '));
    postgres_server().psql(database, "CREATE TABLE notes (text text)");
    EXPECT_EQ(open_failure(other.target()),
              other.target() +
                  " is not a tandrel store: its schema holds another application's "
                  "tables (set search_path to a schema of its own)");
    // The same database, a schema of its own: a store beside the other tables.
    postgres_server().psql(database, "CREATE SCHEMA meters");
    std::string own = other.target() + " options='-c search_path=meters'";
    fill(own);
    EXPECT_EQ(stored_records(own), 10);
    postgres_server().psql(
        database, "UPDATE meters.tandrel_meta SET value = '3' WHERE key = 'schema_version'");
    EXPECT_EQ(open_failure(own), own +
                                     " is a tandrel store of schema version 3, newer than this "
                                     "tandrel's 2: use a newer tandrel");
    EXPECT_EQ(postgres_server().psql(database, "SELECT count(*) FROM meters.datalog_rows"), "10\n");
}

TEST(StoreErrors, NoServerIsOneLine) {
    std::string target = "host=/tmp/tandrel_no_server_here port=5999 dbname=site";
    std::string message = open_failure(target);
    EXPECT_EQ(message.rfind("Cannot connect to the store " + target +
                                ": connection to server on "
                                "socket \"/tmp/tandrel_no_server_here/.s.PGSQL.5999\" failed: ",
                            0),
              0u)
        << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

// A login role with a password, over TCP, where the server asks for one.
class PasswordTest : public ::testing::Test {
protected:
    void SetUp() override {
        postgres_server().psql("postgres",
                               "DROP DATABASE IF EXISTS pw; DROP ROLE IF EXISTS ann; "
                               "CREATE ROLE ann LOGIN PASSWORD 'right-horse-battery'; "
                               "CREATE DATABASE pw OWNER ann");
        target = postgres_server().tcp_target("pw", "ann");
    }
    void TearDown() override { unsetenv("PGPASSWORD"); }
    std::string target;
};

TEST_F(PasswordTest, WrongPasswordIsSaidWithoutTheWord) {
    setenv("PGPASSWORD", "wrong-staple", 1);
    std::string message = open_failure(target);
    EXPECT_NE(message.find("password authentication failed for user \"ann\""), std::string::npos)
        << message;
    EXPECT_EQ(message.find("wrong-staple"), std::string::npos) << message;
    setenv("PGPASSWORD", "right-horse-battery", 1);
    fill(target);
    EXPECT_EQ(stored_records(target), 10);
}

TEST_F(PasswordTest, PasswordInTheTargetIsRefusedAndMasked) {
    for (std::string with : {target + " password=right-horse-battery",
                             "postgresql://ann:right-horse-battery@127.0.0.1:" +
                                 std::to_string(postgres_server().port()) + "/pw"}) {
        std::string message = open_failure(with);
        EXPECT_EQ(message.find("right-horse-battery"), std::string::npos) << message;
        EXPECT_NE(message.find("***"), std::string::npos) << message;
        EXPECT_NE(message.find("keep it in ~/.pgpass, a service file or PGPASSWORD"),
                  std::string::npos);
    }
    std::string malformed = open_failure(target + " password='right-horse-battery");
    EXPECT_EQ(malformed.find("right-horse-battery"), std::string::npos) << malformed;
}

// Runs in a child process (a death test), as `nobody` when the test runs as
// root, whom permissions do not stop.
void open_as_reader_only(const std::string& target) {
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody || setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) std::_Exit(3);
    }
    std::fprintf(stderr, "%s\n", open_failure(target).c_str());
    std::_Exit(0);
}

TEST(StoreErrors, ReadOnlyFileIsSaidAndKept) {
    FreshTarget fresh(Backend::SQLite);
    fill(fresh.target());
    chmod(fresh.target().c_str(), 0444);
    std::string before = file_bytes(fresh.target());
    EXPECT_EXIT(open_as_reader_only(fresh.target()), ::testing::ExitedWithCode(0),
                "^" + fresh.target() + " is read-only: cannot store into it\n$");
    EXPECT_EQ(file_bytes(fresh.target()), before);
    EXPECT_EQ(stored_records(fresh.target()), 10);
}

// In a child process: a 512 KiB file system of its own, batches of 1,000
// records until it is full; then what is stored must be every batch that
// committed, and nothing of the one that did not.
void fill_a_small_disk(const std::string& dir) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=512k") != 0)
        std::_Exit(3);
    std::string target = dir + "/site.db";
    std::unique_ptr<Store> store = open_store(target);
    LogRef log =
        store->begin_log(store->begin_meter_run(sighting(1)), datalog_entry(1, volt_columns(8)));
    int committed = 0;
    try {
        for (;; ++committed) store->write(log, datalog_batch(committed * 1000, 1000, 0, 8));
    } catch (const std::runtime_error& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    store.reset();
    long stored = stored_records(target);
    std::fprintf(stderr, "stored %ld of %d committed\n", stored, committed * 1000);
    std::_Exit(committed > 0 && stored == committed * 1000 ? 0 : 1);
}

TEST(StoreErrors, FullDiskKeepsEveryCommittedBatch) {
    if (geteuid() != 0) GTEST_SKIP() << "a file system of its own needs root";
    tandrel::testing::TempDir dir;
    EXPECT_EXIT(fill_a_small_disk(dir.path().string()), ::testing::ExitedWithCode(0),
                "site.db: database or disk is full\nstored [0-9]+ of [0-9]+ committed\n$");
}

}  // namespace
}  // namespace tandrel_site::testing
