// The wiki client against a fake wiki server on the FakeClock: what it asks,
// what it stores (with the entity tag), the stored copy on 304 and failures,
// the bound of the answer cache, the prefetch of small guides, the search
// with its local fallback, and the image files.

#include "orvane_wiki/controller.h"

#include "platform/app_paths.h"

#include "platform/preferences.h"
#include "testing/fake_server.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::FakeResponse;
using testing_support::FakeServer;
using testing_support::RecordedRequest;

namespace orvane_wiki {
namespace {

// Builds an index answer with slugs "t0", "t1" and so on. The number of topics is the parameter
// because it decides whether the client prefetches.
Json indexWith(int topics) {
    Json list = Json::array();
    for (int i = 0; i < topics; ++i) list.push_back({{"slug", "t" + std::to_string(i)}, {"title", "Topic " + std::to_string(i)}});
    return {{"topics", list}, {"facets", {{"roles", {"operator"}}}}};
}

// Gives each test its own folder, preferences file and running server, so no stored answer or
// image carries over from another test.
class WikiClientTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        ASSERT_TRUE(server.start());
        // The client consults the default locale when the host names no language, so it is pinned
        // here instead of being left to the machine.
        QLocale::setDefault(QLocale(QLocale::English));
    }
    // Undoes the process-wide settings. The preferences leave the file while its folder still
    // exists, since dir is destroyed after this runs.
    void TearDown() override {
        QLocale::setDefault(QLocale::system());
        platform::Preferences::useFile(QString());
        FakeClockTest::TearDown();
    }
    // Call it after SetUp(), because the endpoint is taken from the running server. The default
    // "pt-BR" is expected to reach the server as "pt".
    Config config(std::optional<QString> lang = QStringLiteral("pt-BR")) const {
        Config c;
        c.product = QStringLiteral("zelto");
        c.endpoint = server.baseUrl().resolved(QUrl(QStringLiteral("api/wiki/v1.php")));
        // Captures the language by copy, as the callback is used after this function has returned.
        c.language = [lang] { return lang; };
        c.imageFolder = dir.filePath(QStringLiteral("img"));
        // The fake server's images are not https; without this permission the client refuses them,
        // as ImagesAreKeptAsFiles checks.
        c.loopbackImages = true;
        return c;
    }
    platform::Preferences &prefs() { return platform::Preferences::I(); }
    // The client's list of stored answers, oldest first; the eviction test relies on that order.
    QStringList keyList() { return prefs().getStringList(QStringLiteral("orvane_wiki.zelto.keys")).value_or(QStringList()); }
    // Requests of one action, in order.
    std::vector<RecordedRequest> requestsOf(const QString &action) const {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest &r : server.requests())
            if (r.queryValue(QStringLiteral("action")) == action) out.push_back(r);
        return out;
    }

    // Declared before the server, so the folder is removed after the server is gone.
    QTemporaryDir dir;
    FakeServer server;
};

// Follows one answer through the cache: a first request without a tag, the stored tag and body,
// then a second request that sends the tag and gets the body back from the store.
TEST_F(WikiClientTest, FirstFetchStoresTheAnswerAndA304ReturnsIt) {
    server.on("GET", "api/wiki/v1.php", FakeResponse::json(indexWith(1)).withHeader("ETag", "\"v1\""));
    OrvaneWiki wiki(config());
    auto first = await(wiki.index());
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->stale);
    ASSERT_EQ(first->data.topics.size(), 1);
    const RecordedRequest sent = requestsOf("index").at(0);
    // Compares the order of the parameters too. It matters because the storage key is a hash of
    // the whole address.
    EXPECT_EQ(sent.query, (QList<QPair<QString, QString>>{{"product", "zelto"}, {"ui_lang", "pt"}, {"action", "index"}}));
    EXPECT_EQ(sent.header("accept"), "application/json");
    // Nothing is stored yet, so there is no tag to send.
    EXPECT_FALSE(sent.hasHeader("if-none-match"));

    // Rebuilds the key the way the client does, from the fully encoded address; a different
    // encoding would hash to a different key.
    const QString key = "orvane_wiki.zelto.c." + wikiHash(wiki.uri({{"action", "index"}}).toString(QUrl::FullyEncoded));
    const Json stored = Json::parse(prefs().getString(key).value_or("").toStdString());
    EXPECT_EQ(stored["etag"], "\"v1\"");
    EXPECT_EQ(stored["body"], indexWith(1));
    EXPECT_EQ(keyList().first(), key);

    // Unchanged: a bodyless 304 and the stored copy, fresh.
    testing_support::pumpUntil([&] { return !wiki.prefetching(); });
    // Cleared once the prefetch has ended, so that at(0) below is the second index request and not
    // one from the first round.
    server.clearRequests();
    server.on("GET", "api/wiki/v1.php", FakeResponse::text("", 304));
    auto again = await(wiki.index());
    ASSERT_TRUE(again);
    // A 304 confirms the copy, so it counts as fresh although the data came from the store.
    EXPECT_FALSE(again->stale);
    EXPECT_EQ(again->data.topics.at(0).slug, "t0");
    EXPECT_EQ(requestsOf("index").at(0).header("if-none-match"), "\"v1\"");
    // The fresh index may have started another prefetch; it is allowed to finish before the client
    // is destroyed.
    EXPECT_TRUE(testing_support::pumpUntil([&] { return !wiki.prefetching(); }));
}

// Runs the same failures twice, first with nothing stored and then with a good copy in place.
TEST_F(WikiClientTest, FailuresGiveTheStaleCopyOrNothing) {
    OrvaneWiki wiki(config());
    // The label names the case in a failed expectation, since all cases run through the same
    // lines.
    struct Case {
        const char *what;
        FakeResponse response;
    };
    const std::vector<Case> failures = {
        {"500", FakeResponse::text("oops", 500)},
        {"500 with JSON", FakeResponse::json({{"topic", {{"slug", "x"}}}}, 500)},
        {"not JSON", FakeResponse::text("<html>", 200)},
        {"a JSON list", FakeResponse::text("[1]", 200, "application/json")},
        {"bad UTF-8", FakeResponse::text("{\"topic\": {\"title\": \"\xff\xfe\"}}", 200, "application/json")},
        {"redirect", FakeResponse::text("", 302).withHeader("Location", "/elsewhere")},
        {"304 without a copy", FakeResponse::text("", 304)},
    };
    // One slug serves all cases, so this also shows that no failed answer gets stored: if the 500
    // with JSON were kept, the case after it would find a copy and return it.
    for (const Case &c : failures) {
        server.on("GET", "api/wiki/v1.php", c.response);
        EXPECT_FALSE(await(wiki.topic("nothing-stored"))) << c.what;
    }
    server.on("GET", "api/wiki/v1.php", FakeResponse::json({{"topic", {{"slug", "s"}, {"title", "Saved"}}}}));
    ASSERT_TRUE(await(wiki.topic("s")));
    for (const Case &c : failures) {
        // With a copy in the store a 304 is a success, not a failure, so the case does not belong
        // in this round.
        if (std::string(c.what) == "304 without a copy") continue;
        server.on("GET", "api/wiki/v1.php", c.response);
        auto got = await(wiki.topic("s"));
        ASSERT_TRUE(got) << c.what;
        EXPECT_TRUE(got->stale) << c.what;
        // The title has to survive the whole loop, which proves that no failure overwrote the
        // copy.
        EXPECT_EQ(got->data.card.title, "Saved") << c.what;
    }
    // An answer whose topic is not an object is no topic, yet it is stored.
    server.on("GET", "api/wiki/v1.php", FakeResponse::json({{"topic", "x"}}));
    EXPECT_FALSE(await(wiki.topic("s")));
}

TEST_F(WikiClientTest, NoAnswerWithinTheLimitGivesTheStaleCopy) {
    OrvaneWiki wiki(config());
    server.on("GET", "api/wiki/v1.php", FakeResponse::json({{"topic", {{"title", "Saved"}}}}));
    ASSERT_TRUE(await(wiki.topic("s")));
    FakeResponse silent;
    silent.neverAnswer = true;
    server.on("GET", "api/wiki/v1.php", silent);
    auto running = testing_support::start(wiki.topic("s"));
    // The count includes the first, answered request; the second one is the silent one. Waiting
    // for it ensures the request is really out before the clock moves.
    ASSERT_TRUE(server.waitForRequests(2));
    // Stops one millisecond short of 8000 to pin the limit from below.
    advance(7999ms);
    EXPECT_FALSE(running.done()) << "the limit is 8 s";
    advance(1ms);
    // The client restarts its limit when it learns the request went out, which under load can
    // come after the server already has it: step on until the limit has passed.
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        // Advances only while the call is open and the clock reports something due, in steps of
        // 100 ms, so that network events are handled in between.
        if (!running.done() && clock.nextDue() >= 0ms) clock.advance(100ms);
        return running.done();
    }));
    ASSERT_TRUE(running.value());
    EXPECT_TRUE(running.value()->stale);
}

// The entity tag has to survive as well as the body, otherwise the restarted client could not ask
// for a 304.
TEST_F(WikiClientTest, StoredAnswersOutliveARestart) {
    server.on("GET", "api/wiki/v1.php", FakeResponse::json({{"topic", {{"title", "Kept"}}}}).withHeader("ETag", "\"k\""));
    {
        OrvaneWiki wiki(config());
        ASSERT_TRUE(await(wiki.topic("s")));
    }
    // The program quits (the store goes with it) and starts again with the server down.
    platform::Preferences::useFile(QString());
    // Opening the same file again means that what is found below was read from disk, not from
    // memory.
    platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
    server.on("GET", "api/wiki/v1.php", FakeResponse::text("", 502));
    OrvaneWiki again(config());
    auto got = await(again.topic("s"));
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->stale);
    EXPECT_EQ(got->data.card.title, "Kept");
    EXPECT_EQ(server.requests().back().header("if-none-match"), "\"k\"");
    // Both clients ask for the same address, so they share one key and the list does not grow.
    EXPECT_EQ(keyList().size(), 1);
}

TEST_F(WikiClientTest, AStoredCopyThatDoesNotParseIsDropped) {
    OrvaneWiki wiki(config());
    const QString key = "orvane_wiki.zelto.c." +
                        wikiHash(wiki.uri({{"action", "topic"}, {"slug", "s"}}).toString(QUrl::FullyEncoded));
    // Puts unreadable text where the client will look for the copy of topic "s".
    prefs().setString(key, "{broken");
    server.on("GET", "api/wiki/v1.php", FakeResponse::text("", 500));
    EXPECT_FALSE(await(wiki.topic("s")));
    // The server fails as well, so the entry was removed because it could not be read, not
    // replaced by a new answer.
    EXPECT_FALSE(prefs().containsKey(key));
    // A tag without a readable body would invite a 304 with nothing to show for it.
    EXPECT_FALSE(server.requests().back().hasHeader("if-none-match"));
}

TEST_F(WikiClientTest, TheOldestAnswerGoesAtTheLimit) {
    // Each slug gets an answer of its own, so each topic takes a separate place in the store.
    server.setFallback([](const RecordedRequest &r) {
        return FakeResponse::json({{"topic", {{"slug", r.queryValue("slug").toStdString()}}}});
    });
    OrvaneWiki wiki(config());
    for (int i = 0; i < kMaxCachedAnswers; ++i) ASSERT_TRUE(await(wiki.topic(QString::number(i))));
    // Taken before the order changes: full[i] is the key of topic i.
    const QStringList full = keyList();
    ASSERT_EQ(full.size(), kMaxCachedAnswers);
    // Writing the first again moves it last; the 121st answer then evicts the second.
    ASSERT_TRUE(await(wiki.topic("0")));
    ASSERT_TRUE(await(wiki.topic("new")));
    const QStringList now = keyList();
    ASSERT_EQ(now.size(), kMaxCachedAnswers);
    // After topic 0 is rewritten the order is 1, 2, ..., 119, 0. Adding "new" removes the key at
    // the front, full[1], and leaves full[0] second to last.
    EXPECT_FALSE(now.contains(full[1]));
    EXPECT_FALSE(prefs().containsKey(full[1])) << "the evicted answer is deleted";
    EXPECT_EQ(now[now.size() - 2], full[0]);
    EXPECT_TRUE(prefs().containsKey(full[0]));
}

TEST_F(WikiClientTest, PrefetchRunsForAGuideAtTheLimitOnly) {
    // One topic over the limit, then exactly at it. The larger guide goes first, and the requests
    // are cleared between the rounds so that each is counted alone.
    for (const int topics : {81, 80}) {
        server.clearRequests();
        server.setFallback([topics](const RecordedRequest &r) {
            if (r.queryValue("action") == "index") return FakeResponse::json(indexWith(topics));
            return FakeResponse::json({{"topic", {{"slug", r.queryValue("slug").toStdString()}}}});
        });
        OrvaneWiki wiki(config());
        ASSERT_TRUE(await(wiki.index()));
        // Eighty answers written to the preferences file take a while on a loaded disk.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !wiki.prefetching(); }, std::chrono::minutes(3)));
        // Lets requests already under way reach the server, so that a count of zero means none
        // were sent and not that the count came too early.
        testing_support::pumpEvents();
        EXPECT_EQ(requestsOf("topic").size(), topics == 80 ? 80u : 0u) << topics << " topics";
    }
}

// Two index calls overlap one prefetch, and both topics show the same image, so repeated work
// would appear as extra requests.
TEST_F(WikiClientTest, PrefetchFetchesTopicsAndImagesOneRunAtATime) {
    const QString image = server.baseUrl().resolved(QUrl("img/a.png")).toString();
    server.setFallback([image](const RecordedRequest &r) {
        if (r.path == "/img/a.png") return FakeResponse::text("PNG", 200, "image/png");
        if (r.queryValue("action") == "index") return FakeResponse::json(indexWith(2));
        FakeResponse topic = FakeResponse::json(
            {{"topic", {{"slug", r.queryValue("slug").toStdString()}, {"blocks", {{{"t", "img"}, {"src", image.toStdString()}}}}}}});
        // Holds the first topic back on the fake clock, which keeps the prefetch running while the
        // second index is fetched.
        topic.delay = 100ms;
        return topic;
    });
    OrvaneWiki wiki(config());
    ASSERT_TRUE(await(wiki.index()));
    EXPECT_TRUE(wiki.prefetching());
    ASSERT_TRUE(await(wiki.index())) << "a second index while the first prefetch runs";
    // Only the server's 100 ms delays are passed, never a time limit.
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        const auto due = clock.nextDue();
        // Anything due later than 100 ms is left alone, because it could be a request's time
        // limit, and firing it would turn a slow answer into a failure.
        if (due >= 0ms && due <= 100ms) clock.advance(due);
        return !wiki.prefetching();
    }));
    EXPECT_EQ(requestsOf("index").size(), 2u);
    QStringList order;
    for (const RecordedRequest &r : server.requests())
        if (r.queryValue("action") != "index")
            order << (r.path == "/img/a.png" ? QString("image") : r.queryValue("action") + " " + r.queryValue("slug"));
    // The image comes between the topics, so a topic's images are fetched before the next topic is
    // asked for.
    EXPECT_EQ(order, (QStringList{"topic t0", "image", "topic t1"})) << "one prefetch; the image of t1 is on disk already";
    // An image file is named after the hash of its address, with no extension.
    QFile kept(QDir(wiki.imageFolder()).filePath(wikiHash(image)));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "PNG");
}

// The same one-topic guide is prefetched while fresh and left alone when stale, so staleness is
// the one thing that differs.
TEST_F(WikiClientTest, AStaleIndexIsNotPrefetched) {
    OrvaneWiki wiki(config());
    server.on("GET", "api/wiki/v1.php", FakeResponse::json(indexWith(1)));
    ASSERT_TRUE(await(wiki.index()));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !wiki.prefetching(); }));
    server.clearRequests();
    server.on("GET", "api/wiki/v1.php", FakeResponse::text("", 503));
    auto stale = await(wiki.index());
    ASSERT_TRUE(stale);
    EXPECT_TRUE(stale->stale);
    testing_support::pumpEvents();
    EXPECT_FALSE(wiki.prefetching());
    // That single request is the failed index itself; a prefetch would have added a topic request.
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_F(WikiClientTest, SearchAsksTheServerAndFallsBackToTheIndex) {
    OrvaneWiki wiki(config());
    auto empty = await(wiki.search("   ", std::nullopt, "", "", ""));
    EXPECT_TRUE(empty.data.isEmpty());
    EXPECT_FALSE(empty.stale);
    EXPECT_TRUE(server.requests().empty()) << "a blank query asks nothing";

    // The 4 among the results is not an object and is skipped, which leaves two cards.
    server.on("GET", "api/wiki/v1.php",
              FakeResponse::json({{"results", {{{"slug", "r1"}, {"snippet", "…"}}, 4, {{"slug", "r2"}}}}}));
    // The spaces around the query are trimmed, and "+" and "&" have to be escaped to arrive
    // unchanged. The empty argument produces no parameter at all.
    auto found = await(wiki.search(" c++ & co ", std::nullopt, "desktop", "", "chats"));
    EXPECT_FALSE(found.stale);
    ASSERT_EQ(found.data.size(), 2);
    EXPECT_EQ(found.data[0].snippet, "…");
    EXPECT_EQ(server.requests().back().query,
              (QList<QPair<QString, QString>>{{"product", "zelto"}, {"ui_lang", "pt"}, {"action", "search"},
                                              {"q", "c++ & co"}, {"topic", "chats"}, {"platform", "desktop"}}));
    EXPECT_TRUE(keyList().isEmpty()) << "search answers are not stored";

    WikiIndex index;
    WikiTopicCard chat;
    chat.slug = "local";
    chat.title = "Chat";
    index.topics = {chat};
    // The second answer has status 200 but no list of results, and it leads to the local search
    // just as the 500 does.
    for (const FakeResponse &down : {FakeResponse::text("", 500), FakeResponse::json({{"results", "none"}})}) {
        server.on("GET", "api/wiki/v1.php", down);
        auto local = await(wiki.search("chat", index, "", "", ""));
        EXPECT_TRUE(local.stale);
        ASSERT_EQ(local.data.size(), 1);
        EXPECT_EQ(local.data[0].slug, "local");
        // Without an index there is nothing to search, so the result is empty instead of an error.
        EXPECT_TRUE(await(wiki.search("chat", std::nullopt, "", "", "")).data.isEmpty()) << "no index, no local results";
    }
}

TEST_F(WikiClientTest, LanguageAndScreenNames) {
    EXPECT_EQ(OrvaneWiki(config(QString("JP"))).resolveLanguage(), "ja");
    // The host names no language in the next two checks, so the locale decides, and its region is
    // dropped.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Mexico));
    EXPECT_EQ(OrvaneWiki(config(std::nullopt)).resolveLanguage(), "es");
    EXPECT_EQ(OrvaneWiki(config(QString("  "))).resolveLanguage(), "es") << "blank counts as none";
    QLocale::setDefault(QLocale(QLocale::Korean));
    OrvaneWiki korean(config(std::nullopt));
    // A locale without a text table falls back to Japanese, unlike a code the host names itself.
    EXPECT_EQ(korean.resolveLanguage(), "ja");
    EXPECT_EQ(korean.uri({}).query(), "product=zelto&ui_lang=ja");
    EXPECT_EQ(OrvaneWiki(config(QString("ko"))).resolveLanguage(), "ko") << "an explicit choice stands";

    Config c = config();
    // "odd" has neither the wanted language nor Japanese, so its label cannot be used and the id
    // is shown.
    c.screenLabels = {{"chats", {{"pt", "Conversas"}, {"ja", "チャット"}}}, {"odd", {{"de", "x"}}}};
    OrvaneWiki wiki(c);
    // The first topic of "empty" lies in the "faq" tab and must be passed over. The second names
    // no tab, which reads as "screens", so its title stands in for the blank label.
    WikiIndex index = WikiIndex::fromJson(Json::parse(R"({
        "facets": {"screens": [{"id": "calls", "label": "Calls"}, {"id": "empty", "label": ""}]},
        "topics": [{"topic": "empty", "tab": "faq", "title": "Not this"}, {"topic": "empty", "title": "Empty screen"}]})"));
    // The cases go down the order of sources: the host's label in the language, the host's
    // Japanese label, the facet's label, a topic title, and last the id with "_" and "-" turned
    // into spaces.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {"chats", "pt", "Conversas"}, {"chats", "en", "チャット"}, {"odd", "pt", "odd"}, {"calls", "pt", "Calls"},
        {"empty", "pt", "Empty screen"}, {"chat_room-list", "pt", "chat room list"},
    };
    for (const auto &[id, lang, want] : cases) EXPECT_EQ(wiki.screenLabel(id, lang, index), QString::fromUtf8(want)) << id;
    // The label "Calls" comes from the index, so without one the id remains.
    EXPECT_EQ(wiki.screenLabel("calls", "pt", std::nullopt), "calls");
}

TEST_F(WikiClientTest, ImagesAreKeptAsFiles) {
    const QString url = server.baseUrl().resolved(QUrl("img/b.png")).toString();
    FakeResponse slow = FakeResponse::text("BYTES", 200, "image/png");
    // Keeps the first download open on the fake clock, so the second caller arrives while it is
    // still running.
    slow.delay = 50ms;
    server.on("GET", "img/b.png", slow);
    OrvaneWiki wiki(config());
    Config strict = config();
    strict.loopbackImages = false;
    // The server would answer this address, so the refusal comes from the client, and the next
    // line shows it happened before any request.
    EXPECT_FALSE(await(OrvaneWiki(strict).imageFile(url))) << "only https";
    EXPECT_TRUE(server.requests().empty());

    // Two callers at once: one download, one file.
    auto a = testing_support::start(wiki.imageFile(url));
    auto b = testing_support::start(wiki.imageFile(url));
    ASSERT_TRUE(server.waitForRequests(1));
    advance(50ms);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return a.done() && b.done(); }));
    ASSERT_TRUE(a.value());
    EXPECT_EQ(a.value(), b.value());
    EXPECT_EQ(server.requests().size(), 1u);
    QFile file(*a.value());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "BYTES");
    file.close();
    // The ".part" name belongs to a download in progress and must be gone once the file is
    // complete.
    EXPECT_FALSE(QFile::exists(*a.value() + ".part"));

    // On disk: no request; a zero-length file is fetched again.
    EXPECT_EQ(await(wiki.imageFile(url)), a.value());
    EXPECT_EQ(server.requests().size(), 1u);
    // An empty file would otherwise pass for a finished download and be returned from then on. The
    // new one has the 5 bytes of "AGAIN" under the same name.
    QFile::resize(*a.value(), 0);
    server.on("GET", "img/b.png", FakeResponse::text("AGAIN", 200, "image/png"));
    EXPECT_EQ(await(wiki.imageFile(url)), a.value());
    EXPECT_EQ(QFileInfo(*a.value()).size(), 5);

    Config unset = config();
    unset.imageFolder.clear();
    EXPECT_EQ(QFileInfo(OrvaneWiki(unset).imageFolder()).absolutePath(), QFileInfo(platform::AppPaths::temporary()).absoluteFilePath())
        << "by default in the app's own temporary folder, not the system's shared one";
    // In Qt's permission bits 0x0077 covers read, write and execute for the group and for others.
    EXPECT_EQ(QFileInfo(wiki.imageFolder()).permissions() & 0x0077, 0) << "the folder is the user's alone";
    EXPECT_EQ(QFileInfo(*a.value()).permissions() & 0x0077, 0);

    const QString missing = server.baseUrl().resolved(QUrl("img/none.png")).toString();
    EXPECT_FALSE(await(wiki.imageFile(missing))) << "a 404";
    // A failed download must not leave its partial file behind either.
    EXPECT_TRUE(QDir(wiki.imageFolder()).entryList({"*.part"}, QDir::Files).isEmpty());
}

TEST_F(WikiClientTest, AnImageFolderThatIsALinkIsNotUsed) {
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    // The target is a real folder, so the refusal is due to the link and not to a missing
    // destination.
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    Config c = config();
    c.imageFolder = dir.filePath(QStringLiteral("linked"));
    ASSERT_TRUE(QFile::link(elsewhere, c.imageFolder));
    // The image is available, so an empty result cannot be blamed on the server.
    server.on("GET", "img/c.png", FakeResponse::text("BYTES", 200, "image/png"));
    EXPECT_FALSE(await(OrvaneWiki(c).imageFile(server.baseUrl().resolved(QUrl("img/c.png")).toString())));
    EXPECT_TRUE(QDir(elsewhere).isEmpty());
    // The folder is checked before the download starts, so no request goes out.
    EXPECT_TRUE(server.requests().empty());
}

} // namespace
} // namespace orvane_wiki
