// The results database, without a server: each test runs on both back ends,
// an SQLite file and a database on a private PostgreSQL server.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <string_view>
#include <thread>

#include "server/records_store.h"
#include "server/sqlite_store.h"
#include "storage/temp_folder.h"
#include "support/postgres_cluster.h"

using namespace std::chrono_literals;

namespace {

// A back end: a new empty database, its schema's version changed behind
// the store's back (as a newer server would leave it), and a statement run
// behind its back.
struct Backend {
    std::string Name;
    std::function<std::string()> NewDatabase;
    std::function<void(const std::string& database, int version)> SetVersion;
    std::function<void(const std::string& database, const std::string& sql)> Run;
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

void SqliteRun(const std::string& file, const std::string& sql)
{
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

const Backend Backends[] = {
    {"SQLite",
     [] {
         static int made = 0;
         return (Files() / ("records" + std::to_string(++made) + ".db")).string();
     },
     [](const std::string& file, int version) { SqliteRun(file, "PRAGMA user_version=" + std::to_string(version)); },
     SqliteRun},
    {"PostgreSQL", [] { return PostgresCluster::Shared().CreateDatabase(); },
     [](const std::string& uri, int version) {
         Sql(uri, "UPDATE schema_version SET version = " + std::to_string(version));
     },
     Sql},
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
// once; the same game again changes nothing, and verifies no other result;
// the best rows carry it until a higher score takes the place.
TEST_P(Stores, AGameMarksOnePublishedResultAndIsKept)
{
    const auto store = Open();
    store->AddAll(std::vector<Publish>{{HumanResult{"Ann", 10}, AutopilotScore{500, "Bob"}},
                                       {HumanResult{"Ann", 10}, std::nullopt},
                                       {HumanResult{"Bob", 8}, std::nullopt},
                                       {HumanResult{"Cy", 8}, AutopilotScore{500, "Cy"}}});
    using K = ResultKind;
    using O = VerifyOutcome;
    const std::string fileA("A\0\xff", 3), fileB = "B", fileC = "C", fileD = "D";
    const std::string gameA(32, 'a'), gameB(32, 'b'), gameC(32, 'c'), gameD(32, 'd');
    const struct {
        Verification Sent;
        VerifyOutcome Expected;
    } steps[] = {
        {{K::Player, "Ann", 10, fileA, gameA}, O::Marked},
        {{K::Player, "Ann", 10, fileA + "x", gameA}, O::AlreadyMarked},   // another file of the same game
        {{K::Player, "Ann", 10, fileB, gameB}, O::Marked},                // the earlier publish
        {{K::Player, "Ann", 10, fileC, gameC}, O::NoMatch},               // both are marked now
        {{K::Player, "Cy", 8, fileA, gameA}, O::TakenByAnother},          // a game is one player's
        {{K::Player, "Ann", 11, fileC, gameC}, O::NoMatch},
        {{K::Player, "Bob", 500, fileC, gameC}, O::NoMatch},              // an autopilot score is not a player's
        {{K::Autopilot, "Bob", 500, fileD, gameD}, O::Marked},
        {{K::Autopilot, "Cy", 500, fileD, gameD}, O::TakenByAnother},     // nor another publisher's
        {{K::Autopilot, "Bob", 500, fileD, gameD}, O::AlreadyMarked},
        {{K::Autopilot, "Ann", 500, fileC, gameC}, O::NoMatch},
    };
    for (const auto& step : steps) {
        const std::vector<VerifyOutcome> outcome = store->Write({}, std::span(&step.Sent, 1));
        ASSERT_EQ(outcome.size(), 1u);
        EXPECT_EQ(outcome[0], step.Expected) << step.Sent.Name << " " << step.Sent.Score << " " << step.Sent.Replay;
    }
    const std::vector<HumanResult> best = store->BestPlayers(30);
    ASSERT_EQ(best.size(), 3u);
    EXPECT_EQ(best[0].Name, "Ann");
    ASSERT_NE(best[0].Replay, 0);
    EXPECT_EQ(store->ReplayFile(best[0].Replay), fileA) << "the first replay is the one shown";
    EXPECT_EQ(best[1], (HumanResult{"Bob", 8, 0}));
    EXPECT_EQ(best[2], (HumanResult{"Cy", 8, 0}));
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

// What a replay is checked against before it is played, and replays kept
// before games had keys: each gets its game's key once, the first of two of
// one game keeps it.
TEST_P(Stores, KnowsWhatWasPublishedAndKeysOldReplaysOnce)
{
    const auto store = Open();
    store->AddAll(std::vector<Publish>{{HumanResult{"Ann", 10}, AutopilotScore{500, "Bob"}},
                                       {HumanResult{"Cy", 10}, std::nullopt}});
    const struct {
        ResultKind Kind;
        const char* Name;
        std::int32_t Score;
        bool Published;
    } asked[] = {
        {ResultKind::Player, "Ann", 10, true},     {ResultKind::Player, "Ann", 11, false},
        {ResultKind::Player, "Bob", 500, false},   {ResultKind::Autopilot, "Bob", 500, true},
        {ResultKind::Autopilot, "Ann", 500, false}, {ResultKind::Autopilot, "Bob", 10, false},
    };
    for (const auto& a : asked)
        EXPECT_EQ(store->HasResult(a.Kind, a.Name, a.Score), a.Published) << a.Name << " " << a.Score;

    const std::string game(32, 'g');
    const Verification ann{ResultKind::Player, "Ann", 10, "ann's", game},
        cy{ResultKind::Player, "Cy", 10, "cy's", std::string(32, 'h')};
    store->Write({}, std::vector<Verification>{ann, cy});
    EXPECT_TRUE(store->ReplaysWithoutGame().empty());
    // As a server before keys left them: the same game verified twice.
    GetParam().Run(Database, "UPDATE replays SET game = NULL");
    const auto unkeyed = store->ReplaysWithoutGame();
    ASSERT_EQ(unkeyed.size(), 2u);
    EXPECT_EQ(unkeyed[0].second, "ann's");
    EXPECT_EQ(unkeyed[1].second, "cy's");
    EXPECT_LT(unkeyed[0].first, unkeyed[1].first);
    EXPECT_TRUE(store->SetReplayGame(unkeyed[0].first, game));
    EXPECT_FALSE(store->SetReplayGame(unkeyed[1].first, game));
    EXPECT_EQ(store->ReplaysWithoutGame().size(), 1u);
    const Verification stolen{ResultKind::Player, "Cy", 10, "cy's again", game};
    store->Add({HumanResult{"Cy", 10}, std::nullopt});
    EXPECT_EQ(store->Write({}, std::span(&stolen, 1)), std::vector<VerifyOutcome>{VerifyOutcome::TakenByAnother});
    EXPECT_EQ(store->Write({}, std::span(&ann, 1)), std::vector<VerifyOutcome>{VerifyOutcome::AlreadyMarked});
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
    GetParam().SetVersion(Database, 3);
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
    const Verification verified{ResultKind::Player, "Ann", 10, "file", "game"};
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

namespace {

// A relay on 127.0.0.1 in front of the database that, once armed, passes on
// the next COMMIT and then cuts the connection before its answer comes
// back: the commit is made, and the store cannot know it.
class CommitCutter {
public:
    explicit CommitCutter(int databasePort) : Target(databasePort)
    {
        Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(Listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(Listener, 8) != 0 ||
            ::getsockname(Listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen");
        ListenPort = ntohs(address.sin_port);
        Relay = std::thread([this] { Run(); });
    }
    ~CommitCutter()
    {
        Stopping = true;
        Relay.join();
        ::close(Listener);
    }
    int Port() const { return ListenPort; }
    void Arm() { Armed = true; }

private:
    // One connection at a time, as the store has it.
    void Run()
    {
        while (!Stopping) {
            pollfd listening{Listener, POLLIN, 0};
            if (::poll(&listening, 1, 50) <= 0)
                continue;
            const int client = ::accept4(Listener, nullptr, nullptr, SOCK_CLOEXEC);
            const int database = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(std::uint16_t(Target));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(database, reinterpret_cast<sockaddr*>(&address), sizeof address);
            for (bool open = true; open && !Stopping;) {
                pollfd ready[] = {{client, POLLIN, 0}, {database, POLLIN, 0}};
                if (::poll(ready, 2, 50) <= 0)
                    continue;
                for (int side = 0; side < 2 && open; ++side) {
                    if (!(ready[side].revents & (POLLIN | POLLHUP | POLLERR)))
                        continue;
                    char buffer[65536];
                    const ssize_t got = ::recv(ready[side].fd, buffer, sizeof buffer, 0);
                    open = got > 0 && ::send(ready[1 - side].fd, buffer, std::size_t(got), MSG_NOSIGNAL) == got;
                    if (open && side == 0 && Armed &&
                        std::string_view(buffer, std::size_t(got)).find("COMMIT") != std::string_view::npos) {
                        Armed = false;
                        std::this_thread::sleep_for(300ms);   // the database commits; its answer is not passed on
                        open = false;
                    }
                }
            }
            ::close(client);
            ::close(database);
        }
    }

    int Target;
    int Listener = -1;
    int ListenPort = 0;
    std::atomic<bool> Armed = false, Stopping = false;
    std::thread Relay;
};

}  // namespace

// The connection drops while a COMMIT is on its way: it may have been
// committed, so the write fails and is not sent again (it would be stored
// twice); the store goes on with a new connection.
TEST(PostgresStore, AWriteWhoseCommitsAnswerIsLostIsNotSentAgain)
{
    PostgresCluster& cluster = PostgresCluster::Shared();
    const std::string uri = cluster.CreateDatabase();
    CommitCutter cutter(cluster.Port());
    const std::string port = ":" + std::to_string(cluster.Port()) + "/";
    std::string relayed = uri;
    relayed.replace(relayed.find(port), port.size(), ":" + std::to_string(cutter.Port()) + "/");
    const auto store = OpenRecordsStore(relayed);
    const Verification verified{ResultKind::Player, "Ann", 10, "file", std::string(32, 'g')};
    const Publish ann{HumanResult{"Ann", 10}, std::nullopt}, bob{HumanResult{"Bob", 20}, std::nullopt};
    cutter.Arm();
    EXPECT_THROW(store->Add(ann), StoreError) << "publishes alone, in one round trip";
    store->Add({HumanResult{"Cy", 5}, std::nullopt});
    cutter.Arm();
    EXPECT_THROW(store->Write(std::span(&bob, 1), std::span(&verified, 1)), StoreError) << "with a verification";
    const RecordsStore::Counts counts = OpenRecordsStore(uri)->Count();
    EXPECT_EQ(counts.HumanResults, 3) << "each committed once";
    EXPECT_EQ(counts.Replays, 1);
}
