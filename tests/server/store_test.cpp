// The results database, without a server: each test runs on both back ends,
// an SQLite file and a database on a private PostgreSQL server.

#include <gtest/gtest.h>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <thread>

#include "server/records_store.h"
#include "server/sqlite_store.h"
#include "storage/temp_folder.h"
#include "support/postgres_cluster.h"

namespace {

// A back end: a new empty database, and its schema's version changed behind
// the store's back (as a newer server would leave it).
struct Backend {
    std::string Name;
    std::function<std::string()> NewDatabase;
    std::function<void(const std::string& database, int version)> SetVersion;
};

void PrintTo(const Backend& backend, std::ostream* out)
{
    *out << backend.Name;
}

TempFolder& Files()
{
    static TempFolder folder;
    return folder;
}

void Sql(const std::string& uri, const std::string& sql)
{
    PGconn* connection = PQconnectdb(uri.c_str());
    PGresult* result = PQexec(connection, sql.c_str());
    const ExecStatusType status = PQresultStatus(result);
    EXPECT_TRUE(status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) << PQerrorMessage(connection);
    PQclear(result);
    PQfinish(connection);
}

const Backend Backends[] = {
    {"SQLite",
     [] {
         static int made = 0;
         return (Files() / ("records" + std::to_string(++made) + ".db")).string();
     },
     [](const std::string& file, int version) {
         sqlite3* db = nullptr;
         ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
         EXPECT_EQ(sqlite3_exec(db, ("PRAGMA user_version=" + std::to_string(version)).c_str(), nullptr, nullptr,
                                nullptr),
                   SQLITE_OK);
         sqlite3_close(db);
     }},
    {"PostgreSQL", [] { return PostgresCluster::Shared().CreateDatabase(); },
     [](const std::string& uri, int version) {
         Sql(uri, "UPDATE schema_version SET version = " + std::to_string(version));
     }},
};

class Stores : public testing::TestWithParam<Backend> {
protected:
    const std::string Database = GetParam().NewDatabase();
    std::unique_ptr<RecordsStore> Open() const { return OpenRecordsStore(Database); }
};

TEST_P(Stores, ListsEachNameAndEachAutopilotResultOnceBestFirst)
{
    const auto store = Open();
    for (const Publish& publish : std::vector<Publish>{
             {HumanResult{"Ann", 10}, AutopilotScore{500, "Ann"}},
             {HumanResult{"Bob", 30}, AutopilotScore{700, "Bob"}},
             {HumanResult{"Ann", 5}, AutopilotScore{500, "Ann"}},   // lower: Ann stays at 10
             {HumanResult{"Cy", 10}, AutopilotScore{500, ""}},      // equal to Ann's, later: below her
             {std::nullopt, AutopilotScore{700, "Bob"}},
             {HumanResult{"Дарья", 40}, AutopilotScore{900, "Ann"}},
         })
        store->Add(publish);
    EXPECT_EQ(store->BestPlayers(30),
              (std::vector<HumanResult>{{"Дарья", 40}, {"Bob", 30}, {"Ann", 10}, {"Cy", 10}}));
    EXPECT_EQ(store->BestPlayers(2), (std::vector<HumanResult>{{"Дарья", 40}, {"Bob", 30}}));
    EXPECT_EQ(store->BestAutopilot(30),
              (std::vector<AutopilotScore>{{900, "Ann"}, {700, "Bob"}, {500, "Ann"}, {500, ""}}));
    const RecordsStore::Counts counts = store->Count();
    EXPECT_EQ(counts.HumanResults, 5);
    EXPECT_EQ(counts.AutopilotResults, 6);
    EXPECT_EQ(counts.Replays, 0);
}

TEST_P(Stores, KeepsEverythingWhenOpenedAgain)
{
    {
        const auto store = Open();
        store->AddAll(std::vector<Publish>{{HumanResult{"Ann", 10}, AutopilotScore{20, "Ann"}},
                                           {HumanResult{"Ann", 5}, std::nullopt}});
    }
    const auto store = Open();
    EXPECT_EQ(store->BestPlayers(30), (std::vector<HumanResult>{{"Ann", 10}}));
    EXPECT_EQ(store->BestAutopilot(30), (std::vector<AutopilotScore>{{20, "Ann"}}));
    EXPECT_EQ(store->Count().HumanResults, 2);
}

// A replay marks the most recent unverified publish of its name and score,
// once; the same file again changes nothing; the best rows carry it until a
// higher score takes the place.
TEST_P(Stores, AReplayMarksOnePublishedResultAndIsKept)
{
    const auto store = Open();
    store->AddAll(std::vector<Publish>{{HumanResult{"Ann", 10}, AutopilotScore{500, "Bob"}},
                                       {HumanResult{"Ann", 10}, std::nullopt},
                                       {HumanResult{"Bob", 8}, std::nullopt}});
    using K = ResultKind;
    using O = VerifyOutcome;
    const std::string fileA("A\0\xff", 3), fileB = "B", fileC = "C", fileD = "D";
    const struct {
        Verification Sent;
        VerifyOutcome Expected;
    } steps[] = {
        {{K::Player, "Ann", 10, fileA}, O::Marked},
        {{K::Player, "Ann", 10, fileA}, O::AlreadyMarked},
        {{K::Player, "Ann", 10, fileB}, O::Marked},   // the earlier publish
        {{K::Player, "Ann", 10, fileC}, O::NoMatch},  // both are marked now
        {{K::Player, "Ann", 11, fileC}, O::NoMatch},
        {{K::Player, "Bob", 500, fileC}, O::NoMatch}, // an autopilot score is not a player's
        {{K::Autopilot, "Bob", 500, fileD}, O::Marked},
        {{K::Autopilot, "Ann", 500, fileD}, O::NoMatch},
    };
    for (const auto& step : steps) {
        const std::vector<VerifyOutcome> outcome = store->Write({}, std::span(&step.Sent, 1));
        ASSERT_EQ(outcome.size(), 1u);
        EXPECT_EQ(outcome[0], step.Expected) << step.Sent.Name << " " << step.Sent.Score << " " << step.Sent.Replay;
    }
    const std::vector<HumanResult> best = store->BestPlayers(30);
    ASSERT_EQ(best.size(), 2u);
    EXPECT_EQ(best[0].Name, "Ann");
    ASSERT_NE(best[0].Replay, 0);
    EXPECT_EQ(store->ReplayFile(best[0].Replay), fileA) << "the first replay is the one shown";
    EXPECT_EQ(best[1], (HumanResult{"Bob", 8, 0}));
    const std::vector<AutopilotScore> autopilot = store->BestVerifiedAutopilot(30);
    ASSERT_EQ(autopilot.size(), 1u);
    EXPECT_EQ(store->ReplayFile(autopilot[0].Replay), fileD);
    EXPECT_EQ(store->ReplayFile(autopilot[0].Replay + best[0].Replay + 100), std::nullopt);
    EXPECT_EQ(store->Count().Replays, 3);

    // A higher score of Ann's, unverified: the list shows it unmarked, the
    // verified list keeps her verified 10.
    store->Add({HumanResult{"Ann", 12}, std::nullopt});
    EXPECT_EQ(store->BestPlayers(1), (std::vector<HumanResult>{{"Ann", 12, 0}}));
    EXPECT_EQ(store->BestVerifiedPlayers(30), (std::vector<HumanResult>{{"Ann", 10, best[0].Replay}}));
}

TEST_P(Stores, RefusesADatabaseOfANewerServerAndLeavesIt)
{
    Open()->Add({HumanResult{"Ann", 10}, std::nullopt});
    GetParam().SetVersion(Database, 99);
    try {
        Open();
        ADD_FAILURE() << "opened";
    } catch (const StoreError& error) {
        EXPECT_NE(std::string(error.what()).find("newer version"), std::string::npos) << error.what();
    }
    GetParam().SetVersion(Database, 2);
    EXPECT_EQ(Open()->Count().HumanResults, 1) << "left as it was";
}

// Servers starting together on a new database create its tables once, and
// then write to it side by side without losing or doubling anything.
TEST_P(Stores, ServersStartingAndWritingTogetherShareOneDatabase)
{
    constexpr int Servers = 4, Groups = 40, GroupSize = 5;
    std::vector<std::unique_ptr<RecordsStore>> stores(Servers);
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int s = 0; s < Servers; ++s)
        threads.emplace_back([&, s] {
            try {
                stores[std::size_t(s)] = Open();
            } catch (const StoreError& error) {
                ADD_FAILURE() << error.what();
                ++failures;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    ASSERT_EQ(failures, 0);
    threads.clear();
    for (int s = 0; s < Servers; ++s)
        threads.emplace_back([&, s] {
            for (int g = 0; g < Groups; ++g) {
                // The same names and autopilot results in every server's
                // groups, in orders of their own.
                std::vector<Publish> group;
                for (int k = 0; k < GroupSize; ++k) {
                    const int n = s % 2 ? k : GroupSize - 1 - k;
                    group.push_back({HumanResult{"N" + std::to_string(n), g * 10 + s},
                                     AutopilotScore{100 + n, "P" + std::to_string(n)}});
                }
                try {
                    stores[std::size_t(s)]->AddAll(group);
                } catch (const StoreError& error) {
                    ADD_FAILURE() << error.what();
                    ++failures;
                    return;
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(failures, 0);
    const RecordsStore::Counts counts = Open()->Count();
    EXPECT_EQ(counts.HumanResults, Servers * Groups * GroupSize);
    EXPECT_EQ(counts.AutopilotResults, Servers * Groups * GroupSize);
    const std::vector<HumanResult> best = Open()->BestPlayers(30);
    ASSERT_EQ(best.size(), std::size_t(GroupSize));
    for (const HumanResult& row : best)
        EXPECT_EQ(row.Score, (Groups - 1) * 10 + Servers - 1) << row.Name;
    EXPECT_EQ(Open()->BestAutopilot(30).size(), std::size_t(GroupSize));
}

INSTANTIATE_TEST_SUITE_P(Backends, Stores, testing::ValuesIn(Backends),
                         [](const testing::TestParamInfo<Backend>& info) { return info.param.Name; });

// What only one back end has.
TEST(SqliteStore, ALogLeftToTheCallerGrowsUntilCopiedThenStartsAgain)
{
    TempFolder folder;
    SqliteStore writer(folder / "records.db"), other(folder / "records.db");
    writer.LeaveCheckpointsToCaller();
    // A commit each, well past the thousand frames at which SQLite would
    // copy by itself.
    constexpr int Commits = 600;
    for (int k = 0; k < Commits; ++k)
        writer.Add({HumanResult{std::string("p").append(std::to_string(k)), k}, std::nullopt});
    EXPECT_GT(writer.LogFrames(), 1000);
    // Copied from another connection, then the next commit starts the log again.
    EXPECT_TRUE(other.Checkpoint());
    writer.Add({HumanResult{"last", 1}, std::nullopt});
    EXPECT_LT(writer.LogFrames(), 100);
    EXPECT_EQ(other.Count().HumanResults, Commits + 1);
    EXPECT_EQ(other.BestPlayers(1), (std::vector<HumanResult>{{"p599", 599}}));
}

TEST(SqliteStore, RefusesAFileThatIsNoDatabase)
{
    TempFolder folder;
    WriteBytes(folder / "text.db", std::string(4096, 'x'));
    EXPECT_THROW(SqliteStore(folder / "text.db"), StoreError);
    EXPECT_THROW(SqliteStore(folder / "missing" / "records.db"), StoreError);
    EXPECT_EQ(ReadBytes(folder / "text.db"), std::string(4096, 'x'));
}

// The database closes the servers' connections while they are idle (a
// restart, an operator): the next write and read go through, each once.
TEST(PostgresStore, AConnectionClosedWhileIdleIsOpenedAgainAndNothingIsLostOrDoubled)
{
    const std::string uri = PostgresCluster::Shared().CreateDatabase();
    const auto writer = OpenRecordsStore(uri), reader = OpenRecordsStore(uri);
    writer->Add({HumanResult{"Ann", 10}, std::nullopt});
    const Verification verified{ResultKind::Player, "Ann", 10, "file"};
    for (int round = 0; round < 3; ++round) {
        Sql(uri, "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'vantorix2-records'");
        if (round == 0) {
            writer->Add({HumanResult{"Bob", 20}, std::nullopt});   // pipelined
        } else if (round == 1) {
            const std::vector<VerifyOutcome> outcome = writer->Write({}, std::span(&verified, 1));
            EXPECT_EQ(outcome, std::vector<VerifyOutcome>{VerifyOutcome::Marked});
        }
        EXPECT_EQ(reader->BestPlayers(30), (std::vector<HumanResult>{{"Bob", 20}, {"Ann", 10, round > 0 ? 1 : 0}}))
            << round;
    }
    EXPECT_EQ(reader->Count().HumanResults, 2);
    EXPECT_EQ(reader->Count().Replays, 1);
}

TEST(OpenRecordsStore, AUriIsPostgresqlAnythingElseAFileAndAPasswordIsNotLogged)
{
    const struct {
        std::string Database;
        bool Postgres;
        std::string Logged;
    } cases[] = {
        {"records.db", false, "records.db"},
        {"postgresql.db", false, "postgresql.db"},
        {"postgresql://vx@db.local/records", true, "postgresql://vx@db.local/records"},
        {"postgres://vx:secret@db.local:5433/records", true, "postgres://vx:***@db.local:5433/records"},
        {"postgresql://db.local/records?user=vx&password=secret&sslmode=require", true,
         "postgresql://db.local/records?user=vx&password=***&sslmode=require"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsPostgresAddress(c.Database), c.Postgres) << c.Database;
        EXPECT_EQ(DatabaseForLog(c.Database), c.Logged);
    }
    // Nothing listens there: refused at once, saying so.
    try {
        OpenRecordsStore("postgresql://vx@127.0.0.1:1/records?connect_timeout=2");
        ADD_FAILURE() << "opened";
    } catch (const StoreError& error) {
        EXPECT_NE(std::string(error.what()).find("cannot connect"), std::string::npos) << error.what();
    }
}

}  // namespace
