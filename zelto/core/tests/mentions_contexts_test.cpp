/*
 * Drives the chat engine against scripted server answers to check how mentions get their names,
 * how link previews are asked for, and how context lists are loaded, searched and extended. A test
 * scripts its answers first, then starts the engine call, and finally reads the engine's
 * observable values and the form fields that were sent. The engine suites run twice, once with
 * immediate and once with delayed answers, so tests wait for requests and move the clock instead
 * of assuming that an answer has arrived. One plain test covers the parsing of raw mentions
 * without an engine.
 */
#include "zelto/core/tests/engine_ops_test_fixture.h"

#include "zelto/core/mention_refs.h"

namespace zelto::test {
namespace {

const QString kPreview = QStringLiteral("link_preview");
const QString kContextList = QStringLiteral("context_list");

ChatUser user(qint64 id, const char *name) { return ChatUser::fromJson(Json{{"id", id}, {"name", name}}, false); }

// Only the id and the mentions vary, the two things the name cache has to tell apart; conversation
// and body stay fixed.
Message mentioning(qint64 id, const Json &mentions) {
    return Message::fromJson(Json{{"id", id}, {"conversation_id", 3}, {"body", "hi"}, {"mentions", mentions}}, 3);
}

TEST(MentionRefsTest, ReadsIdsAndNamesOnceEach) {
    const Json raw = Json::parse(R"([5, "6", " 7 ", {"user_id": "8", "name": " @ Bia "}, {"id": 9, "display_name": "@Caio"},
        {"uid": 10, "label": null}, {"user_id": "x", "id": 11}, {"id": 12, "name": "null"}, 5, {"user_id": 6, "name": "Dup"},
        0, -3, "abc", true, null, [1], {"uid": 2.9, "label": "L"}])");
    // The first id key present decides, even when its value is unreadable: {"user_id": "x", "id":
    // 11} is dropped and does not fall back to 11. The later map for 6 is ignored because "6" came
    // first, so the name "Dup" never shows. The uid 2.9 is cut to 2, and a null label leaves the
    // name empty.
    const QList<MentionRef> refs = parseMentionRefs(raw);
    const QList<MentionRef> expected = {{5, ""}, {6, ""}, {7, ""}, {8, "Bia"}, {9, "Caio"}, {10, ""}, {12, ""}, {2, "L"}};
    EXPECT_EQ(refs, expected);
    EXPECT_EQ(parseMentionRefs(Json(44)), (QList<MentionRef>{{44, ""}})) << "one value is a list of one";
    EXPECT_EQ(parseMentionRefs(Json{{"id", 3}, {"name", "Ana"}}), (QList<MentionRef>{{3, "Ana"}}));
    EXPECT_TRUE(parseMentionRefs(Json()).isEmpty());
    EXPECT_TRUE(parseMentionRefs(Json::object()).isEmpty());
}

class MentionsTest : public EngineOpsTest {};

TEST_P(MentionsTest, NamesFromTheMessageThenTheDirectory) {
    // Id 5 is in both contacts and agents with different names, which shows that contacts take
    // precedence. Names are trimmed, so " Bruno " is listed as "Bruno" and the blank name of user
    // 8 counts as none.
    engine().contacts.force({user(5, " Bruno "), user(6, "Chloe"), user(0, "Nobody"), user(8, "   ")});
    engine().agents.force({user(5, "Agent Bruno"), user(20, "Helper")});
    engine().personalContacts.force({user(30, "Dora")});
    const QHash<qint64, QString> directory = engine().mentionDirectory();
    // Id 7 is in none of the three lists; it is the signed-in user, who belongs to the directory
    // too.
    const QHash<qint64, QString> expected = {{7, "Aiko"}, {5, "Bruno"}, {6, "Chloe"}, {20, "Helper"}, {30, "Dora"}};
    EXPECT_EQ(directory, expected) << "first of an id wins, blank names and ids below 1 left out";

    EXPECT_EQ(engine().mentionNames(mentioning(1, Json::array())), directory) << "no mentions: the whole directory";
    // One mention of each kind: 5 carries its own name, 6 has to be looked up, and 99 is known
    // nowhere. The result is the directory with 5 replaced, so its size does not change.
    const QHash<qint64, QString> names =
        engine().mentionNames(mentioning(2, Json::array({Json{{"id", 5}, {"name", "Bru"}}, 6, 99})));
    EXPECT_EQ(names.value(5), QStringLiteral("Bru")) << "the carried name wins";
    EXPECT_EQ(names.value(6), QStringLiteral("Chloe"));
    EXPECT_FALSE(names.contains(99)) << "unknown and unnamed: no entry";
    EXPECT_EQ(names.value(30), QStringLiteral("Dora"));
    EXPECT_EQ(names.size(), directory.size());
    // Two messages have been asked about but only one is cached: the message without mentions
    // takes no entry.
    EXPECT_EQ(engine().mentionCacheSize(), 1);
    EXPECT_EQ(engine().mentionNames(mentioning(2, Json::array({Json{{"id", 5}, {"name", "Bru"}}, 6, 99}))), names);
    EXPECT_EQ(engine().mentionCacheSize(), 1);
    // The same message with other mentions is not the cached answer.
    EXPECT_EQ(engine().mentionNames(mentioning(2, Json::array({Json{{"id", 5}, {"name", "Other"}}}))).value(5), QStringLiteral("Other"));
}

TEST_P(MentionsTest, ANewUserListRebuildsTheDirectoryAndEmptiesTheCache) {
    engine().contacts.force({user(5, "Bruno")});
    const Json mentions = Json::array({5, 6});
    // This answer, without a name for 6, is now cached for message 1. That is why a changed user
    // list must empty the cache: otherwise the same message would go on missing Chloe after she is
    // added.
    EXPECT_FALSE(engine().mentionNames(mentioning(1, mentions)).contains(6));
    EXPECT_EQ(engine().mentionCacheSize(), 1);
    engine().mentionDirectory();
    EXPECT_EQ(engine().mentionCacheSize(), 1) << "unchanged lists keep the cache";

    QList<ChatUser> more = engine().contacts.value();
    more.push_back(user(6, "Chloe"));
    engine().contacts.force(more);
    EXPECT_EQ(engine().mentionNames(mentioning(1, mentions)).value(6), QStringLiteral("Chloe"));
    EXPECT_EQ(engine().mentionCacheSize(), 1) << "emptied by the rebuild, then this message";

    // A new list object with the same users still counts as a change.
    engine().contacts.force(QList<ChatUser>(more.cbegin(), more.cend()));
    // Reading the directory is enough to notice the new list and drop the cached names. The count
    // is 0 here, not 1, because no message has been asked about since.
    engine().mentionDirectory();
    EXPECT_EQ(engine().mentionCacheSize(), 0);

    // The signed-in user's name is part of the directory.
    ChatUser renamed = *Session::I().user();
    renamed.name = QStringLiteral("Aiko T.");
    settle(Session::I().setUser(renamed));
    EXPECT_EQ(engine().mentionDirectory().value(7), QStringLiteral("Aiko T."));
}

TEST_P(MentionsTest, TheCacheNeverHoldsMoreThan301) {
    engine().contacts.force({user(5, "Bruno")});
    int most = 0;
    // 700 different messages are more than twice what the cache may hold, so entries have to be
    // dropped on the way. The size is read after each call, since the final size alone could hide
    // a higher peak in between.
    for (int i = 1; i <= 700; ++i) {
        engine().mentionNames(mentioning(i, Json::array({5})));
        most = std::max<int>(most, static_cast<int>(engine().mentionCacheSize()));
    }
    // The peak is one above the limit, so a new entry may take the cache just past it.
    EXPECT_EQ(most, ChatController::kMentionCacheLimit + 1);
    EXPECT_LE(engine().mentionCacheSize(), ChatController::kMentionCacheLimit + 1);
}

TEST_P(MentionsTest, OnePreviewRequestPerAddress) {
    // The answers are used in order: a good preview for the first address, a server error for the
    // second, and a success whose preview is a text instead of a map for the third.
    script(kPreview, {FakeResponse::json(Json{{"ok", true},
                                              {"preview", {{"title", "Zelto"}, {"site_name", "Z"}, {"image_url", "https://z.test/i.png"}}}}),
                      FakeResponse::json(Json::object(), 500), FakeResponse::json(Json{{"ok", true}, {"preview", "broken"}})});
    // The address is trimmed before it is compared and sent, so this call and the next one mean
    // the same address and share one request.
    engine().requestLinkPreview(QStringLiteral(" https://z.test/a "));
    engine().requestLinkPreview(QStringLiteral("https://z.test/a"));
    ASSERT_TRUE(waitRequests(1));
    ASSERT_TRUE(deliver([&] { return engine().linkPreviews.value().contains(QStringLiteral("https://z.test/a")); }));
    const LinkPreview p = engine().linkPreviews.value().value(QStringLiteral("https://z.test/a"));
    EXPECT_EQ(p.url, QStringLiteral("https://z.test/a"));
    EXPECT_EQ(p.title, QStringLiteral("Zelto"));
    EXPECT_EQ(p.imageUrl, QStringLiteral("https://z.test/i.png"));
    EXPECT_EQ(fieldsOf(sent(kPreview)[0]), (QList<QPair<QString, QString>>{{"url", "https://z.test/a"}}));

    engine().requestLinkPreview(QStringLiteral("https://z.test/fails"));
    engine().requestLinkPreview(QStringLiteral("https://z.test/broken"));
    engine().requestLinkPreview(QStringLiteral("   "));
    // Three requests in total: the first address, the failing one and the broken one. The blank
    // address sends nothing.
    ASSERT_TRUE(waitRequests(3));
    if (delayed()) advance(kServerDelay);
    // The failed and the malformed answer publish no preview to wait for. The condition is never
    // true, so events are handled for the full 200 ms and both answers can be processed before the
    // addresses are asked for again.
    testing_support::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
    engine().requestLinkPreview(QStringLiteral("https://z.test/fails"));
    engine().requestLinkPreview(QStringLiteral("https://z.test/a"));
    testing_support::pumpEvents();
    EXPECT_EQ(sent(kPreview).size(), 3u) << "asked once per address, whatever the answer";
    EXPECT_EQ(engine().linkPreviews.value().size(), 1) << "a failure or a malformed answer adds nothing";
}

INSTANTIATE_TEST_SUITE_P(ServerTiming, MentionsTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Delayed" : "Immediate"; });

// ---- business contexts

Json contextList(std::initializer_list<std::pair<qint64, const char *>> items) {
    // Starting from an explicit array keeps "items" a list even when no pairs are given; a default
    // JSON value would be null.
    Json list = Json::array();
    for (const auto &[id, name] : items) list.push_back(Json{{"id", id}, {"type", "context"}, {"name", name}});
    return Json{{"ok", true}, {"items", list}};
}

QStringList names(const QList<Conversation> &list) {
    QStringList out;
    for (const Conversation &c : list) out << c.name;
    return out;
}

class ContextsTest : public EngineOpsTest {
protected:
    QStringList shown() const { return names(engine().contextConversations.value()); }
    QCoro::Task<void> load(const char *q) {
        // Only the search text varies. The two empty arguments are sent as the empty fields
        // "sector" and "audience".
        return engine().refreshContext(QString::fromLatin1(q), QStringLiteral("all"), {}, QStringLiteral("mine"), {});
    }
};

TEST_P(ContextsTest, ListFieldsAndTheOfflineCopy) {
    script(kContextList, {FakeResponse::json(contextList({{1, "Case 1"}, {2, "Quote 2"}})), FakeResponse::json(Json::object(), 503)});
    finish(load("q"));
    EXPECT_EQ(shown(), (QStringList{"Case 1", "Quote 2"}));
    EXPECT_TRUE(engine().contextLoaded.value());
    EXPECT_FALSE(engine().contextLoading.value());
    EXPECT_EQ(engine().contextError.value(), std::nullopt);
    // The order of the fields is compared as well. The limit of 30 is not passed by the caller;
    // the engine adds it.
    const QList<QPair<QString, QString>> fields = {{"q", "q"},     {"filter", "all"}, {"sector", ""},
                                                   {"scope", "mine"}, {"audience", ""},  {"limit", "30"}};
    EXPECT_EQ(fieldsOf(sent(kContextList)[0]), fields);

    // Offline on the next start: the stored copy shows, with the failure's text.
    engine().contextConversations.force({});
    engine().contextLoaded.set(false);
    // With the in-memory copy gone, the second load has to take its list from the stored one.
    OfflineSnapshots::clearMemory();
    finish(load("q"));
    EXPECT_EQ(shown(), (QStringList{"Case 1", "Quote 2"}));
    EXPECT_TRUE(engine().contextLoaded.value());
    // A failed load can set both values: contextLoaded is true because the stored list is shown,
    // while contextError still tells that the server could not be reached properly.
    EXPECT_EQ(engine().contextError.value(), std::optional<QString>(QStringLiteral("HTTP 503")));
    EXPECT_FALSE(engine().contextLoading.value());
}

// Two loads overlap; whichever finishes last, the newest load decides.
TEST_P(ContextsTest, OnlyTheNewestLoadDecidesTheList) {
    struct Order {
        const char *name;
        int olderMs, newerMs;
    };
    // With 1500 and 800 ms, the newer load ends first and loading turns false at once; the older
    // answer arrives 700 ms later and must not replace "New". With 800 and 1500 ms, the older load
    // ends first, and loading stays true until the newer one is done.
    for (const Order &o : {Order{"older ends last", 1500, 800}, Order{"newer ends last", 800, 1500}}) {
        engine().contextConversations.force({});
        scripts.clear();
        FakeResponse older = FakeResponse::json(contextList({{1, "Old"}}));
        older.delay = std::chrono::milliseconds(o.olderMs);
        FakeResponse newer = FakeResponse::json(contextList({{2, "New"}}));
        newer.delay = std::chrono::milliseconds(o.newerMs);
        script(kContextList, {older, newer});
        // Requests of the previous round are still counted, so the waits below are relative to
        // this number.
        const std::size_t before = requestCount();
        auto a = testing_support::start(load("ol"));
        // The older request must be out before the newer load starts, or the two could take each
        // other's scripted answer and delay.
        ASSERT_TRUE(waitRequests(before + 1));
        auto b = testing_support::start(load("ne"));
        ASSERT_TRUE(waitRequests(before + 2));
        advance(std::chrono::milliseconds(std::min(o.olderMs, o.newerMs)));
        const bool newerDone = drive([&] { return (o.newerMs < o.olderMs ? b : a).done(); });
        ASSERT_TRUE(newerDone) << o.name;
        EXPECT_EQ(engine().contextLoading.value(), o.newerMs > o.olderMs) << o.name << ": loading until the newest ends";
        advance(std::chrono::milliseconds(std::max(o.olderMs, o.newerMs) - std::min(o.olderMs, o.newerMs)));
        ASSERT_TRUE(drive([&] { return a.done() && b.done(); })) << o.name;
        EXPECT_EQ(shown(), QStringList{"New"}) << o.name;
        EXPECT_FALSE(engine().contextLoading.value()) << o.name;
    }
}

TEST_P(ContextsTest, SearchAndCreate) {
    // Of the three items the bare number 3 is left out, while the map without a title is kept,
    // which gives two results.
    script(QStringLiteral("context_search"), Json{{"ok", true}, {"items", Json::array({Json{{"id", 4}, {"title", "Case 4"}}, Json(3), Json{{"id", 5}}})}});
    const QList<Json> found = finish(engine().contextSearch(QStringLiteral("case"), QStringLiteral("sales")));
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0]["title"], "Case 4");
    const QList<QPair<QString, QString>> fields = {{"q", "case"}, {"sector", "sales"}, {"limit", "20"}};
    EXPECT_EQ(fieldsOf(sent(QStringLiteral("context_search"))[0]), fields);

    QList<Conversation> listed;
    const Json two = contextList({{1, "One"}, {2, "Two"}});
    for (const Json &c : two["items"]) listed.push_back(Conversation::fromJson(c));
    engine().contextConversations.force(listed);
    const QString create = QStringLiteral("context_create");
    // Three outcomes in turn: a conversation that is already listed as second, a success without a
    // conversation, and a refusal.
    script(create, {FakeResponse::json(Json{{"ok", true}, {"conversation", {{"id", 2}, {"type", "context"}, {"name", "Two (new)"}}}}),
                    FakeResponse::json(Json{{"ok", true}}), FakeResponse::json(Json{{"error", "forbidden"}}, 403)});
    EXPECT_EQ(finish(engine().contextCreate(QStringLiteral("case"), 2, {5, 6})), std::optional<qint64>(2));
    EXPECT_EQ(shown(), (QStringList{"Two (new)", "One"})) << "moved to the top without a duplicate";
    EXPECT_EQ(fieldsOf(sent(create)[0]),
              (QList<QPair<QString, QString>>{{"context_type", "case"}, {"context_id", "2"}, {"member_user_ids", "[5,6]"}}));
    // A success without a conversation gives no id and is not an error. The empty member list
    // reads back as an empty form value, not as "[]".
    EXPECT_EQ(finish(engine().contextCreate(QStringLiteral("case"), 3, {})), std::nullopt);
    EXPECT_TRUE(sent(create)[1].formValue(QStringLiteral("member_user_ids")).isEmpty());
    // A refused create throws to the caller, unlike refreshContext, which puts its failure in
    // contextError. Neither this call nor the one before changes the list.
    EXPECT_THROW(finish(engine().contextCreate(QStringLiteral("case"), 4, {})), ApiException);
    EXPECT_EQ(shown(), (QStringList{"Two (new)", "One"}));
}

INSTANTIATE_TEST_SUITE_P(ServerTiming, ContextsTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Delayed" : "Immediate"; });

} // namespace
} // namespace zelto::test
