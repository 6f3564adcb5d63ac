// The real vantorix2-records over loopback HTTP.

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>
#include <thread>

#include "server/sqlite_store.h"
#include "server_process.h"
#include "storage/temp_folder.h"

using namespace records_server_test;

namespace {

const std::string Publish = "/datas/html/add.php?";
const std::string Results = "/view.php?v=results";

// The cells of each data row of the page's table id ("players", "autopilot"),
// without the verified mark's.
std::vector<std::vector<std::string>> TableRows(const std::string& html, const std::string& id)
{
    const std::size_t start = html.find("<table id=\"" + id + "\">");
    const std::string table = html.substr(start, html.find("</table>", start) - start);
    std::vector<std::vector<std::string>> rows;
    const std::regex row("<tr><td class=\"place\">(.*?)</tr>"), cell("<td(?! class=\"mark\")[^>]*>(.*?)</td>");
    for (auto r = std::sregex_iterator(table.begin(), table.end(), row); r != std::sregex_iterator(); ++r) {
        const std::string text = (*r)[0];
        rows.emplace_back();
        for (auto c = std::sregex_iterator(text.begin(), text.end(), cell); c != std::sregex_iterator(); ++c)
            rows.back().push_back((*c)[1]);
    }
    return rows;
}

using Rows = std::vector<std::vector<std::string>>;

class RecordsServer : public ::testing::Test {
protected:
    TempFolder Folder;
    std::filesystem::path Database = Folder / "records.db";
    std::optional<RecordsServerProcess> Server{std::in_place, Database};

    LoopbackAnswer Get(const std::string& target) { return LoopbackGet(Server->Port(), target); }
    int Send(const std::string& query) { return Get(Publish + query).Status; }
    std::string Page()
    {
        const LoopbackAnswer page = Get(Results);
        EXPECT_EQ(page.Status, 200) << page.Error;
        return page.Body;
    }
    // Rows in the database, every publish counted.
    std::pair<std::int64_t, std::int64_t> Stored()
    {
        const RecordsStore::Counts counts = SqliteStore(Database).Count();
        return {counts.HumanResults, counts.AutopilotResults};
    }
};

TEST_F(RecordsServer, FirstLineNamesTheBoundPortAndEveryRequestIsLogged)
{
    EXPECT_TRUE(std::regex_match(Server->ListeningLine(),
                                 std::regex("vantorix2-records: listening on http://127\\.0\\.0\\.1:[1-9][0-9]*/")));
    EXPECT_EQ(Send("name=Ann&self=1&autopilot=-"), 200);
    EXPECT_EQ(Get("/nothing?x=1").Status, 404);
    EXPECT_EQ(Server->Stop(), 0);
    const std::string log = Server->Log();
    EXPECT_TRUE(std::regex_search(log, std::regex("GET /datas/html/add\\.php\\?name=Ann&self=1&autopilot=- 200 [0-9.]+ms\n")))
        << log;
    EXPECT_TRUE(std::regex_search(log, std::regex("GET /nothing\\?x=1 404 "))) << log;
}

TEST_F(RecordsServer, RefusesEveryValueOutOfTheRulesAndStoresNothing)
{
    const char* const refused[] = {
        "self=5&autopilot=-",                      // a key missing
        "name=Ann&autopilot=-",
        "name=Ann&self=5",
        "name=Ann&self=5&autopilot=-&self=6",      // twice
        "name=Ann&self=abc&autopilot=12",
        "name=Ann&self=-1&autopilot=12",
        "name=Ann&self=2147483648&autopilot=12",
        "name=Ann&self=+5&autopilot=12",
        "name=Ann&self=%2B5&autopilot=12",
        "name=Ann&self=%205&autopilot=12",
        "name=Ann&self=5%20&autopilot=12",
        "name=&self=5&autopilot=12",               // a score without a name
        "name=ABCDEFGHIJKLMNO&self=5&autopilot=12",  // 15 characters
        "name=%C0%C0%C0%C0%C0%C0%C0%C0%C0%C0%C0%C0%C0%C0%C0&self=5&autopilot=12",
        "name=An%0An&self=5&autopilot=12",         // control characters
        "name=%20%20&self=5&autopilot=12",         // blanks only
        "name=%A0&self=&autopilot=12",
        "name=An%7Fn&self=5&autopilot=12",
        "name=An%98n&self=5&autopilot=12",
        "name=Ann&self=5&autopilot=",
        "name=Ann&self=5&autopilot=x",
        "name=Ann&self=5&autopilot=99999999999",
        "name=Ann&self=5&autopilot=--",
        "name=An%G0&self=5&autopilot=12",          // broken escapes
        "name=Ann&self=5&autopilot=1%2",
    };
    for (const char* query : refused) {
        const LoopbackAnswer answer = Get(Publish + query);
        EXPECT_EQ(answer.Status, 400) << query;
        EXPECT_EQ(answer.ContentType.rfind("text/plain", 0), 0u) << query;
        EXPECT_FALSE(answer.Body.empty()) << query;
    }
    EXPECT_EQ(Stored(), std::make_pair(std::int64_t(0), std::int64_t(0)));
    EXPECT_EQ(TableRows(Page(), "players").size() + TableRows(Page(), "autopilot").size(), 0u);
}

TEST_F(RecordsServer, StoresWhatEachValidPublishCarries)
{
    struct Case {
        const char* Query;
        std::int64_t Human, Autopilot;  // rows added
    };
    const Case cases[] = {
        {"name=Ann&self=9000&autopilot=12500", 1, 1},
        {"name=Ann&self=9000&autopilot=-", 1, 0},
        {"name=&self=&autopilot=12500", 0, 1},
        {"name=%C0%ED%FF&self=5&autopilot=-", 1, 0},
        {"name=A+b&self=2147483647&autopilot=0", 1, 1},
        {"autopilot=-&self=0&name=Zed&other=1", 1, 0},
    };
    for (const Case& c : cases) {
        const auto before = Stored();
        const LoopbackAnswer answer = Get(Publish + c.Query);
        EXPECT_EQ(answer.Status, 200) << c.Query << ": " << answer.Body;
        EXPECT_EQ(answer.ContentType.rfind("text/plain", 0), 0u);
        EXPECT_EQ(Stored(), std::make_pair(before.first + c.Human, before.second + c.Autopilot)) << c.Query;
    }
    const std::string page = Page();
    EXPECT_NE(page.find("<meta charset=\"utf-8\">"), std::string::npos);
    EXPECT_EQ(TableRows(page, "players"), (Rows{{"1", "A+b", "2.147.483.647"},
                                                {"2", "Ann", "9.000"},
                                                {"3", "Аня", "5"},
                                                {"4", "Zed", "0"}}));
    EXPECT_EQ(TableRows(page, "autopilot"), (Rows{{"1", "12.500", "Ann"}, {"2", "12.500", "—"}, {"3", "0", "A+b"}}));
}

TEST_F(RecordsServer, CyrillicNamesGoFromCodePage1251BytesToUtf8)
{
    // 14 letters are 28 bytes of UTF-8: the limit counts characters.
    ASSERT_EQ(Send("name=%DF%F0%EE%F1%EB%E0%E2%C0%E1%E2%E3%E4%E5%A8&self=20&autopilot=-"), 200);
    ASSERT_EQ(Send("name=%B8%EB%EA%E0%209&self=10&autopilot=7"), 200);
    EXPECT_EQ(TableRows(Page(), "players"), (Rows{{"1", "ЯрославАбвгдеЁ", "20"}, {"2", "ёлка 9", "10"}}));
    EXPECT_EQ(TableRows(Page(), "autopilot"), (Rows{{"1", "7", "ёлка 9"}}));
}

TEST_F(RecordsServer, StoredTextIsEscapedOnThePage)
{
    ASSERT_EQ(Send("name=%3Cb%3E%26%22x%27%3C%2Fb%3E&self=3&autopilot=4"), 200);
    const std::string page = Page();
    EXPECT_EQ(page.find("<b>"), std::string::npos);
    const std::string escaped = "&lt;b&gt;&amp;&quot;x&#39;&lt;/b&gt;";
    EXPECT_EQ(TableRows(page, "players"), (Rows{{"1", escaped, "3"}}));
    EXPECT_EQ(TableRows(page, "autopilot"), (Rows{{"1", "4", escaped}}));
}

TEST_F(RecordsServer, ListsEachNameOnceWithItsBestScoreEarlierFirst)
{
    for (const char* query : {"name=Ann&self=100&autopilot=-", "name=Bob&self=100&autopilot=-",
                              "name=Ann&self=300&autopilot=-", "name=Cid&self=300&autopilot=-",
                              "name=Ann&self=200&autopilot=-", "name=Bob&self=300&autopilot=-",
                              "name=ann&self=50&autopilot=-", "name=Ann&self=300&autopilot=-"})
        ASSERT_EQ(Send(query), 200);
    EXPECT_EQ(TableRows(Page(), "players"),
              (Rows{{"1", "Ann", "300"}, {"2", "Cid", "300"}, {"3", "Bob", "300"}, {"4", "ann", "50"}}));
}

TEST_F(RecordsServer, APublisherToldStoredSeesTheRowOnThePageAtOnce)
{
    // Publishers at once, so that commits and renderings of the page overlap;
    // each later round scores higher, so every row asked for is in the top 30.
    constexpr int Publishers = 4, Rounds = 15;
    std::vector<std::thread> threads;
    for (int p = 0; p < Publishers; ++p)
        threads.emplace_back([&, p] {
            for (int round = 0; round < Rounds; ++round) {
                const std::string name = "p" + std::to_string(p) + "r" + std::to_string(round);
                const std::string score = std::to_string(1 + round * Publishers + p);   // below 1000: no digit groups
                if (Send("name=" + name + "&self=" + score + "&autopilot=-") != 200) {
                    ADD_FAILURE() << name << " not stored";
                    return;
                }
                const Rows rows = TableRows(Page(), "players");
                const bool shown = std::any_of(rows.begin(), rows.end(), [&](const std::vector<std::string>& row) {
                    return row.size() == 3 && row[1] == name && row[2] == score;
                });
                EXPECT_TRUE(shown) << name;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
}

TEST_F(RecordsServer, ShowsThirtyOfEachList)
{
    for (int k = 1; k <= 32; ++k)
        ASSERT_EQ(Send("name=P" + std::to_string(k) + "&self=" + std::to_string(k) + "&autopilot=" + std::to_string(k)),
                  200);
    const Rows players = TableRows(Page(), "players"), autopilot = TableRows(Page(), "autopilot");
    ASSERT_EQ(players.size(), 30u);
    ASSERT_EQ(autopilot.size(), 30u);
    EXPECT_EQ(players.front(), (std::vector<std::string>{"1", "P32", "32"}));
    EXPECT_EQ(players.back(), (std::vector<std::string>{"30", "P3", "3"}));
    EXPECT_EQ(autopilot.back(), (std::vector<std::string>{"30", "3", "P3"}));
}

TEST_F(RecordsServer, ResultsSurviveARestart)
{
    ASSERT_EQ(Send("name=Ann&self=9000&autopilot=12500"), 200);
    const std::string before = Page();
    ASSERT_EQ(TableRows(before, "players").size(), 1u);
    EXPECT_EQ(Server->Stop(), 0);
    Server.emplace(Database);
    EXPECT_EQ(Page(), before);
    EXPECT_EQ(Stored(), std::make_pair(std::int64_t(1), std::int64_t(1)));
}

TEST_F(RecordsServer, AnswersOtherAddressesWith404)
{
    for (const char* target : {"/nothing", "/view.php", "/view.php?v=other", "/view.php?v=results&v=x",
                               "/viewXphp?v=results",
                               "/datas/html/add.ph", "/datas/html/addXphp?name=A&self=1&autopilot=-",
                               "/datas/html/add.php/x", "/index.html", "/watch.html", "/vantorix2.wasm"}) {
        const LoopbackAnswer answer = Get(target);
        EXPECT_EQ(answer.Status, 404) << target;
        EXPECT_FALSE(answer.Body.empty()) << target;
    }
    const LoopbackAnswer front = Get("/");
    EXPECT_EQ(front.Status, 200);
    EXPECT_EQ(front.ContentType.rfind("text/html", 0), 0u);
    EXPECT_NE(front.Body.find("href=\"/view.php?v=results\""), std::string::npos);
    for (const LoopbackAnswer& page : {front, Get(Results)}) {
        EXPECT_EQ(page.Header("content-security-policy").rfind("default-src 'none'; style-src 'sha256-", 0), 0u);
        EXPECT_EQ(page.Header("x-content-type-options"), "nosniff");
    }
}

TEST_F(RecordsServer, IdleConnectionsDoNotHoldUpAPublish)
{
    // Connections that send nothing, more than a small pool of workers
    // would have.
    std::vector<int> idle;
    for (int k = 0; k < 12; ++k) {
        idle.push_back(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(std::uint16_t(Server->Port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(idle.back(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    std::this_thread::sleep_for(100ms);  // let the server take them all up
    const LoopbackAnswer answer = LoopbackGet(Server->Port(), Publish + "name=Ann&self=1&autopilot=-", 2s);
    EXPECT_EQ(answer.Status, 200) << answer.Error;
    for (int sock : idle)
        ::close(sock);
}

TEST_F(RecordsServer, ASecondServerCannotTakeTheSamePort)
{
    const FinishedRun second = RunRecordsBinary(
        {"--listen", "127.0.0.1:" + std::to_string(Server->Port()), "--db", (Folder / "other.db").string()});
    EXPECT_EQ(second.ExitStatus, 1);
    EXPECT_EQ(second.Stderr.find("listening"), std::string::npos) << second.Stderr;
    EXPECT_EQ(Send("name=Ann&self=1&autopilot=-"), 200);
}

TEST_F(RecordsServer, StopSignalsEndItWithStatusZero)
{
    for (int sig : {SIGTERM, SIGINT}) {
        ASSERT_EQ(Send("name=Ann&self=1&autopilot=-"), 200);
        EXPECT_EQ(Server->Stop(sig), 0) << sig;
        Server.emplace(Database);
    }
}

TEST(RecordsServerCommandLine, RefusesBadArgumentsWithStatus2)
{
    TempFolder folder;
    const std::string db = (folder / "records.db").string();
    const std::vector<std::vector<std::string>> bad = {
        {"--bogus"}, {"--listen"}, {"--db"}, {"--listen", "127.0.0.1"}, {"--listen", "127.0.0.1:65536"},
        {"--listen", ":80"}, {"--listen", "127.0.0.1:-1"}, {"--db", db, "extra"},
        {"--trusted-proxy", "localhost"}, {"--trusted-proxy", "127.0.0.1/8"}, {"--trusted-proxy"},
        {"--web"}, {"--web="},
    };
    for (const auto& args : bad) {
        const FinishedRun run = RunRecordsBinary(args);
        EXPECT_EQ(run.ExitStatus, 2) << args.front();
        EXPECT_NE(run.Stderr.find("usage: vantorix2-records"), std::string::npos) << run.Stderr;
    }
    EXPECT_FALSE(std::filesystem::exists(db));
}

TEST(RecordsServerCommandLine, AnUnusableDatabaseEndsWithStatus1)
{
    TempFolder folder;
    WriteBytes(folder / "text.db", std::string(4096, 'x'));
    // A PostgreSQL server nobody runs: its password is not told.
    for (const std::string& database : {(folder / "missing" / "records.db").string(), (folder / "text.db").string(),
                                       std::string("postgresql://vx:secret@127.0.0.1:1/records")}) {
        const FinishedRun run = RunRecordsBinary({"--listen", "127.0.0.1:0", "--db", database});
        EXPECT_EQ(run.ExitStatus, 1) << database;
        EXPECT_EQ(run.Stderr.find("listening"), std::string::npos) << run.Stderr;
        EXPECT_EQ(run.Stderr.find("secret"), std::string::npos) << run.Stderr;
    }
}

// The web edition's files as a build leaves them, one of each kind served.
const struct {
    const char* Name;
    const char* Type;
    const char* CacheControl;
} WebKinds[] = {
    {"watch.html", "text/html; charset=utf-8", "no-cache"},
    {"play.html", "text/html; charset=utf-8", "no-cache"},
    {"front.js", "text/javascript; charset=utf-8", "no-cache"},
    {"vantorix2.wasm", "application/wasm", "no-cache"},
    {"vantorix2.css", "text/css; charset=utf-8", "no-cache"},
    {"WAV_1.wav", "audio/wav", "no-cache"},
    {"emblem_eng.png", "image/png", "no-cache"},
    {"levels.json", "application/json", "no-cache"},
};

const std::string WebPolicy =
    "default-src 'none'; script-src 'self' 'wasm-unsafe-eval'; connect-src 'self'; img-src 'self' data:; "
    "media-src 'self' blob:; style-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// Each file's own bytes, NULs among them.
std::string ContentOf(const std::string& name)
{
    return name + std::string(100 + name.size() * 37, '\0') + name;
}

class WebEdition : public ::testing::Test {
protected:
    TempFolder Folder;
    std::filesystem::path Web = MakeFolder(Folder / "web");
    std::optional<RecordsServerProcess> Server{std::in_place, Folder / "records.db", RecordsBinary,
                                               std::vector<std::string>{"--web", Web.string()}};

    // Beside the files served: files and folders that are not.
    static std::filesystem::path MakeFolder(const std::filesystem::path& web)
    {
        std::filesystem::create_directories(web / "sub");
        std::filesystem::create_directories(web / "folder.js");
        for (const auto& kind : WebKinds)
            WriteBytes(web / kind.Name, ContentOf(kind.Name));
        for (const char* name : {"notes.txt", "server.php", "sub/inner.json"})
            WriteBytes(web / name, "not served");
        return web;
    }
    LoopbackAnswer Ask(const std::string& method, const std::string& target, const std::string& headers = "")
    {
        return LoopbackRequest(Server->Port(), method, target, std::nullopt, 10s, headers);
    }
};

TEST_F(WebEdition, ServesEachFileWithItsTypeTagCachingAndPolicy)
{
    std::set<std::string> tags;
    for (const auto& kind : WebKinds) {
        const std::string path = std::string("/") + kind.Name;
        // The query is the page's own (watch.html?id=N): the same file.
        for (const std::string& target : {path, path + "?id=12"}) {
            const LoopbackAnswer get = Ask("GET", target);
            EXPECT_EQ(get.Status, 200) << target;
            EXPECT_EQ(get.Body, ContentOf(kind.Name)) << target;
            EXPECT_EQ(get.ContentType, kind.Type) << target;
            EXPECT_EQ(get.Header("cache-control"), kind.CacheControl) << target;
            EXPECT_EQ(get.Header("content-security-policy"), WebPolicy) << target;
            EXPECT_EQ(get.Header("x-content-type-options"), "nosniff") << target;
            EXPECT_TRUE(std::regex_match(get.Header("etag"), std::regex("\"[0-9a-f]{32}\""))) << get.Header("etag");
            tags.insert(get.Header("etag"));
        }
        const LoopbackAnswer head = Ask("HEAD", path);
        EXPECT_EQ(head.Status, 200) << path;
        EXPECT_EQ(head.Body, "") << path;
        EXPECT_EQ(head.Header("content-length"), std::to_string(ContentOf(kind.Name).size())) << path;
        EXPECT_EQ(head.ContentType, kind.Type) << path;
    }
    EXPECT_EQ(tags.size(), std::size(WebKinds)) << "one tag a file, the same for each of its answers";
}

TEST_F(WebEdition, ARevalidationOfTheSameContentIs304WithoutABody)
{
    const std::string tag = Ask("GET", "/front.js").Header("etag");
    const std::string other = Ask("GET", "/play.html").Header("etag");
    ASSERT_FALSE(tag.empty());
    const struct {
        std::string headers;
        int status;
    } cases[] = {
        {"If-None-Match: " + tag + "\r\n", 304},
        {"If-None-Match: W/" + tag + "\r\n", 304},           // as a compressing proxy passes it on
        {"If-None-Match: \"x\", " + other + ",  " + tag + "\r\n", 304},
        {"If-None-Match: \"x\"\r\nIf-None-Match: " + tag + "\r\n", 304},
        {"If-None-Match: *\r\n", 304},
        {"If-None-Match: " + other + "\r\n", 200},           // another file's
        {"If-None-Match: " + tag.substr(1, tag.size() - 2) + "\r\n", 200},   // unquoted
        {"If-None-Match: \"" + tag.substr(2) + "\r\n", 200},
        {"", 200},
    };
    for (const auto& c : cases) {
        for (const char* method : {"GET", "HEAD"}) {
            const LoopbackAnswer answer = Ask(method, "/front.js?id=1", c.headers);
            EXPECT_EQ(answer.Status, c.status) << method << " " << c.headers;
            EXPECT_EQ(answer.Header("etag"), tag) << c.headers;
            EXPECT_EQ(answer.Header("cache-control"), "no-cache") << c.headers;
            if (c.status == 304) {
                EXPECT_EQ(answer.Body, "") << c.headers;
                EXPECT_EQ(answer.Header("content-length"), "") << "a 304's length would be the 200's";
            } else if (std::string(method) == "GET") {
                EXPECT_EQ(answer.Body, ContentOf("front.js")) << c.headers;
            }
        }
    }
}

TEST_F(WebEdition, NoOtherPathReachesTheFolderAndOnlyGetAndHeadAreAnswered)
{
    for (const char* target : {"/../etc/passwd", "/%2e%2e/x", "/%2E%2E/watch.html", "/watch.html/", "//watch.html",
                               "/./watch.html", "/sub/../watch.html", "/watch%2ehtml", "/WATCH.HTML", "/watch.html%00",
                               "/watch.html.bak", "/web/watch.html", "/notes.txt", "/server.php", "/sub/inner.json",
                               "/inner.json", "/folder.js", "/folder.js/x"}) {
        const LoopbackAnswer answer = Ask("GET", target);
        EXPECT_EQ(answer.Status, 404) << target;
        EXPECT_EQ(answer.Body, "Not found\n") << target;
    }
    for (const char* method : {"POST", "PUT", "DELETE", "OPTIONS"}) {
        const LoopbackAnswer answer = Ask(method, "/watch.html");
        EXPECT_EQ(answer.Status, 405) << method;
        EXPECT_EQ(answer.Header("allow"), "GET, HEAD") << method;
    }
    // The site's own pages are still its own.
    EXPECT_EQ(Ask("GET", "/").Status, 200);
    EXPECT_EQ(Ask("GET", Results).Status, 200);
}

TEST(RecordsServerCommandLine, AWebFolderItCannotServeEndsWithStatus1BeforeTheDatabaseOpens)
{
    TempFolder folder;
    const std::string db = (folder / "records.db").string();
    for (const char* made : {"empty", "unserved", "big", "spaced"})
        std::filesystem::create_directories(folder / made);
    WriteBytes(folder / "unserved" / "readme.txt", "x");
    WriteBytes(folder / "big" / "watch.html", "<p>");
    WriteBytes(folder / "big" / "vantorix2.wasm", std::string(8 * 1024 * 1024 + 1, 'w'));
    WriteBytes(folder / "spaced" / "a b.js", "x");
    WriteBytes(folder / "file.html", "x");
    const std::pair<std::string, std::string> cases[] = {
        {"missing", "no such folder"},
        {"file.html", "not a folder"},
        {"empty", "no .html, .js, .wasm, .css, .wav, .png or .json file in it"},
        {"unserved", "no .html, .js, .wasm, .css, .wav, .png or .json file in it"},
        {"big", "vantorix2.wasm is over 8 MiB"},
        {"spaced", "'a b.js' is not a name to serve"},
    };
    for (const auto& [name, says] : cases) {
        const std::string web = (folder / name).string();
        const FinishedRun run = RunRecordsBinary({"--listen", "127.0.0.1:0", "--db", db, "--web", web});
        EXPECT_EQ(run.ExitStatus, 1) << name;
        EXPECT_NE(run.Stderr.find("vantorix2-records: cannot serve the web edition from " + web + ": " + says),
                  std::string::npos)
            << run.Stderr;
        EXPECT_EQ(run.Stderr.find("listening"), std::string::npos) << run.Stderr;
    }
    EXPECT_FALSE(std::filesystem::exists(db));
}

}  // namespace
