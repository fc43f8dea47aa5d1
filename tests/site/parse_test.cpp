// The library's JSON turned into what the store keeps, and record times.
#include <gtest/gtest.h>

#include <stdexcept>

#include "batches.h"
#include "library_json.h"
#include "record_time.h"
#include "store_target.h"

namespace tandrel_site {
namespace {

TEST(DatalogLine, RecordKeepsTimeSeqTriggerAndTheValuesText) {
    std::vector<LogColumn> columns;
    DatalogBatch batch;
    EXPECT_EQ(
        read_datalog_line(
            R"({"type":"record","no":7,"seq":65535,"timestamp":"2026-12-05T13:42:07.123Z","trigger":"SP16","values":[230.50,-0.001,12]})",
            columns, batch),
        StreamLine::Record);
    ASSERT_EQ(batch.size(), 1u);
    DatalogRow row = batch[0];
    EXPECT_EQ(row.time, "2026-12-05T13:42:07.123Z");
    EXPECT_EQ(row.seq, 65535);
    EXPECT_EQ(row.trigger, "SP16");
    EXPECT_EQ(row.values, "[230.50,-0.001,12]");
    EXPECT_EQ(row.value_count, 3);
    EXPECT_TRUE(columns.empty());
}

TEST(DatalogLine, HeaderGivesTheColumns) {
    std::vector<LogColumn> columns;
    DatalogBatch batch;
    EXPECT_EQ(
        read_datalog_line(
            R"({"type":"header","meter":"em235","host":"m","file_id":1,"total":-1,"columns":[{"name":"V1","unit":"V","decimals":1},{"name":"kWh \"imp\"","unit":"","decimals":3}]})",
            columns, batch),
        StreamLine::Header);
    ASSERT_EQ(columns.size(), 2u);
    EXPECT_EQ(columns[1].name, "kWh \"imp\"");
    EXPECT_EQ(columns[0].unit, "V");
    EXPECT_EQ(columns[1].decimals, 3);
    EXPECT_TRUE(batch.empty());
}

TEST(DatalogLine, RefusedLines) {
    const char* const LINES[] = {
        R"({"type":"record","seq":1,"timestamp":"2026-12-05T13:42:07Z","trigger":"SP","values":[]})",
        R"({"type":"record","seq":70000,"timestamp":"2026-12-05T13:42:07.123Z","trigger":"SP","values":[]})",
        R"({"type":"record","seq":1,"timestamp":"2026-12-05T13:42:07.123Z","trigger":"SP","values":["1"]})",
        R"({"type":"record","seq":1,"timestamp":"2026-12-05T13:42:07.123Z","trigger":"SP","values":[1,]})",
        R"({"type":"record","seq":1,"trigger":"SP","values":[1]})",
        R"({"type":"record","seq":1,"timestamp":"2026-12-05T13:42:07.123Z","values":[1.])",
        R"({"type":"other"})",
        R"([1,2])",
    };
    for (const char* line : LINES) {
        std::vector<LogColumn> columns;
        DatalogBatch batch;
        EXPECT_THROW(read_datalog_line(line, columns, batch), std::runtime_error) << line;
        EXPECT_TRUE(batch.empty()) << line;
    }
}

TEST(EventLine, RecordKeepsEveryField) {
    EventBatch batch;
    EXPECT_EQ(read_event_line(
                  R"({"type":"header","meter":"em235","host":"m","file_id":0,"total":2})", batch),
              StreamLine::Header);
    EXPECT_EQ(
        read_event_line(
            R"({"type":"record","no":1,"seq":3,"timestamp":"2026-12-05T00:00:00.000Z","event_no":12,"cause":"Setpoint \"1\"","point":"V1\tmax","state":"ON","effect":"Relay\\1","target":"K1","source_id":4352,"effect_id":513,"value_triggered":-65535})",
            batch),
        StreamLine::Record);
    ASSERT_EQ(batch.size(), 1u);
    EventRow row = batch[0];
    EXPECT_EQ(row.time, "2026-12-05T00:00:00.000Z");
    EXPECT_EQ(row.seq, 3);
    EXPECT_EQ(row.event_no, 12);
    EXPECT_EQ(row.cause, "Setpoint \"1\"");
    EXPECT_EQ(row.point, "V1\tmax");
    EXPECT_EQ(row.state, "ON");
    EXPECT_EQ(row.effect, "Relay\\1");
    EXPECT_EQ(row.target, "K1");
    EXPECT_EQ(row.source_id, 4352);
    EXPECT_EQ(row.effect_id, 513);
    EXPECT_EQ(row.value_triggered, -65535);
}

TEST(MeterSighting, ModelNameOrElseTheLibrarysModel) {
    MeterSighting unnamed =
        meter_sighting(R"({"meter":"em133","model_name":"","serial":4294967295})", "h", 3, "t");
    EXPECT_EQ(unnamed.model, "em133");
    EXPECT_EQ(unnamed.serial, 4294967295u);
    EXPECT_EQ(unnamed.unit, 3);
    EXPECT_THROW(meter_sighting(R"({"meter":"em133","model_name":"X"})", "h", 1, "t"),
                 std::runtime_error);
    EXPECT_THROW(meter_sighting(R"({"model_name":"X","serial":-1})", "h", 1, "t"),
                 std::runtime_error);
}

TEST(NumberArraySize, Table) {
    const std::pair<const char*, int> CASES[] = {
        {"[]", 0},    {"[0]", 1},      {"[230.50,-1,1e3,2.5E-2]", 4},
        {"[1,2", -1}, {"[,]", -1},     {"[1,,2]", -1},
        {"[.5]", -1}, {"[1.]", -1},    {"[-]", -1},
        {"[1e]", -1}, {"[\"1\"]", -1}, {"[1 ,2]", -1},
        {"", -1},
    };
    for (const auto& [text, size] : CASES) EXPECT_EQ(number_array_size(text), size) << text;
}

TEST(RecordTime, FormsAPersonTypes) {
    const std::pair<const char*, const char*> CASES[] = {
        {"2026-12-05", "2026-12-05T00:00:00.000Z"},
        {"2026-12-05Z", "2026-12-05T00:00:00.000Z"},
        {"2026-12-05T13:42", "2026-12-05T13:42:00.000Z"},
        {"2026-12-05 13:42:07", "2026-12-05T13:42:07.000Z"},
        {"2026-12-05T13:42:07.5Z", "2026-12-05T13:42:07.500Z"},
        {"2026-12-05T13:42:07.123456", "2026-12-05T13:42:07.123Z"},
    };
    for (const auto& [text, time] : CASES) EXPECT_EQ(time_argument(text), time) << text;
    for (const char* bad : {"", "2026-13-01", "2026-12-05T25:00", "2026-12-05T13", "05/12/2026",
                            "2026-12-05T13:42:07.", "2026-12-05T13:42+01:00", "yesterday"})
        EXPECT_THROW(time_argument(bad), std::runtime_error) << bad;
}

TEST(RecordTime, FromDatabasesAndClock) {
    const std::pair<const char*, const char*> CASES[] = {
        {"2026-12-05T13:42:07.123Z", "2026-12-05T13:42:07.123Z"},
        {"2026-12-05 13:42:07.123+00", "2026-12-05T13:42:07.123Z"},
        {"2026-12-05 13:42:07+00", "2026-12-05T13:42:07.000Z"},
        {"2026-12-05 13:42:07.1+00", "2026-12-05T13:42:07.100Z"},
        {"2026-12-05 13:42:07.123456+00", "2026-12-05T13:42:07.123Z"},
        {"2026-12-05", "2026-12-05"},
    };
    for (const auto& [text, time] : CASES) EXPECT_EQ(record_time_from_database(text), time) << text;
    EXPECT_EQ(format_record_time(0), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(format_record_time(1796478127123), "2026-12-05T13:42:07.123Z");
    EXPECT_EQ(format_record_time(951782400000 - 1), "2000-02-28T23:59:59.999Z");
    EXPECT_EQ(format_record_time(951868800000), "2000-03-01T00:00:00.000Z");
    EXPECT_TRUE(is_record_time("2106-02-07T06:28:15.999Z"));
    EXPECT_FALSE(is_record_time("2026-12-05T13:42:07.123+"));
}

TEST(RedactedTarget, Table) {
    const std::pair<const char*, const char*> CASES[] = {
        {"postgresql://ann:s3cret@db.example/site", "postgresql://ann:***@db.example/site"},
        {"postgres://ann:a/b@db/site?sslmode=require",
         "postgres://ann:***@db/site?sslmode=require"},
        {"postgresql://db/site?user=ann&password=s3cret&x=1",
         "postgresql://db/site?user=ann&password=***&x=1"},
        {"postgresql://ann@db/site", "postgresql://ann@db/site"},
        {"host=/run/pg dbname=site password=s3cret user=ann",
         "host=/run/pg dbname=site password=*** user=ann"},
        {"host=db password = 'se cr\\'et' dbname=x", "host=db password = *** dbname=x"},
        {"/var/lib/site/password=1.db", "/var/lib/site/password=1.db"},
    };
    for (const auto& [target, shown] : CASES) EXPECT_EQ(redacted_target(target), shown) << target;
}

TEST(StoreTarget, PostgresOrAFile) {
    for (const char* target : {"postgresql://h/d", "postgres://h", "host=/tmp/x dbname=y",
                               " dbname = y", "service=site"})
        EXPECT_TRUE(is_postgres_target(target)) << target;
    for (const char* target : {"site.db", "/var/lib/tandrel/site.db", "./a=b.db", "C:\\x\\site.db",
                               "postgresql:/x", "Host=x"})
        EXPECT_FALSE(is_postgres_target(target)) << target;
}

}  // namespace
}  // namespace tandrel_site
