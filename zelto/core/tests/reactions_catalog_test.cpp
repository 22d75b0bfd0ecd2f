/*
 * Checks reactions, forwarding and the media catalog of the chat engine against scripted server
 * answers. A test queues answers per action with script(), starts an engine call, looks at the
 * guess shown at once, then lets the answer in and compares the final state. Messages of
 * conversation 3 and the mediaCatalog value are engine state, so tests and loops that need a known
 * start force it themselves. Both suites run with immediate and with delayed answers, so no
 * expectation may depend on how fast the server is.
 */
#include "zelto/core/tests/engine_ops_test_fixture.h"

#include "zelto/l10n/texts.h"

namespace zelto::test {
namespace {

const QString kReact = QStringLiteral("react");
const QString kForward = QStringLiteral("forward_message");
const QString kCatalog = QStringLiteral("media_catalog");
const QString kFavorite = QStringLiteral("media_favorite");

// Building through fromJson gives the test messages the same parsing as server data, with
// conversation 3 and sender 9 fixed.
Message reacted(qint64 id, const Json &reactions) {
    return Message::fromJson(Json{{"id", id}, {"conversation_id", 3}, {"sender_id", 9}, {"body", "hi"}, {"reactions", reactions}}, 3);
}

// "emoji:count:mine" for each reaction, in order.
QStringList reactionsShown(qint64 id) {
    for (const Message &m : ChatController::I().messagesFor(3)->value())
        if (m.id == id) {
            QStringList out;
            // The last colon stays when the reaction is not mine, as in "🎉:2:".
            for (const Reaction &r : m.reactions)
                out << QStringLiteral("%1:%2:%3").arg(r.emoji).arg(r.count).arg(r.mine ? "mine" : "");
            return out;
        }
    // A marker instead of an empty list, so a vanished message is not mistaken for one without
    // reactions.
    return {QStringLiteral("missing")};
}

class ReactionsTest : public EngineOpsTest {
protected:
    void SetUp() override {
        EngineOpsTest::SetUp();
        resetMessages();
    }
    // Message 1 has no reactions; message 2 has 👍 once and 🎉 three times, both including mine. The
    // order counts, since a test below reaches message 2 by index 1.
    void resetMessages() {
        engine().messagesFor(3)->force(
            {reacted(1, Json::array()), reacted(2, Json::array({Json{{"emoji", "👍"}, {"count", 1}, {"mine", true}},
                                                                Json{{"emoji", "🎉"}, {"count", 3}, {"mine", true}, {"user_ids", {7, 8, 9}}}}))});
    }
    // Starts a reaction: the guess shows before any answer.
    testing_support::Running<void> tap(qint64 id, const char *emoji) {
        // The message is looked up at every tap, so a second tap starts from the reactions the
        // first one left.
        for (const Message &m : engine().messagesFor(3)->value())
            if (m.id == id) return testing_support::start(engine().react(m, QString::fromUtf8(emoji)));
        // ASSERT macros cannot be used in a function that returns a value. The failure is recorded
        // and a running call is still returned, which lets the test go on to its end.
        ADD_FAILURE() << "no message " << id;
        return testing_support::start(engine().react(Message(), QString()));
    }
    void land(testing_support::Running<void> &r) { complete(r); }
};

TEST_P(ReactionsTest, GuessFirstThenTheServersListWins) {
    // The first answer's count of 2 differs from the guess of 1, which shows whose number won.
    script(kReact, {FakeResponse::json(Json{{"ok", true}, {"reactions", {{{"emoji", "❤️"}, {"count", 2}, {"mine", true}, {"user_ids", {7, 5}}}}}}),
                    FakeResponse::json(Json{{"ok", true}, {"reactions", Json::array()}}),
                    FakeResponse::json(Json{{"ok", true}})});
    auto a = tap(1, "❤️");
    EXPECT_EQ(reactionsShown(1), QStringList{"❤️:1:mine"});
    land(a);
    EXPECT_EQ(reactionsShown(1), QStringList{"❤️:2:mine"});
    EXPECT_EQ(fieldsOf(sent(kReact)[0]), (QList<QPair<QString, QString>>{{"message_id", "1"}, {"emoji", "❤️"}}));

    // An empty list from the server removes the reaction again.
    auto b = tap(1, "❤️");
    // Tapping my own reaction takes it back: 2 with mine becomes 1 without.
    EXPECT_EQ(reactionsShown(1), QStringList{"❤️:1:"});
    land(b);
    EXPECT_TRUE(reactionsShown(1).isEmpty());

    // A count of 1 that was mine goes at once; a count of 3 shows 2, not mine.
    // Without a list in the answer the guess stays.
    auto c = tap(2, "👍");
    EXPECT_EQ(reactionsShown(2), QStringList{"🎉:3:mine"});
    land(c);
    auto d = tap(2, "🎉");
    EXPECT_EQ(reactionsShown(2), QStringList{"🎉:2:"});
    land(d);
    EXPECT_EQ(reactionsShown(2), QStringList{"🎉:2:"});
}

TEST_P(ReactionsTest, FailuresPutTheMessageBackSilently) {
    FakeResponse dropped;
    dropped.dropConnection = true;
    // Three ways to fail: an error status, a refusal inside a normal answer, and a connection that
    // breaks off.
    const FakeResponse failures[] = {FakeResponse::json(Json{{"ok", false}, {"error", "rate_limited"}}, 429),
                                     FakeResponse::json(Json{{"ok", false}, {"error", "not_allowed"}}), dropped};
    for (const FakeResponse &f : failures) {
        // Scripts left from the round before would otherwise answer this one.
        scripts.clear();
        script(kReact, {f});
        const QStringList before = reactionsShown(2);
        auto r = tap(2, "🎉");
        // Without this check the comparison after the failure would also pass if no guess had ever
        // been shown.
        EXPECT_NE(reactionsShown(2), before);
        land(r);
        EXPECT_EQ(reactionsShown(2), before);
    }
    // Toasts arrive on a later turn, so the events must run before an empty list proves anything.
    testing_support::pumpEvents();
    EXPECT_TRUE(toasts.isEmpty());

    // A pending message (no server id) gets no reaction and nothing is sent.
    const std::size_t before = requestCount();
    const Message pending = Message::fromJson(Json{{"id", 0}, {"client_msg_id", "abc-1"}, {"conversation_id", 3}}, 3);
    finish(engine().react(pending, QStringLiteral("👍")));
    EXPECT_EQ(requestCount(), before);
}

TEST_P(ReactionsTest, AReactionChangesOnlyTheReactionsOfTheMessageAsItStandsWhenTheAnswerComes) {
    struct Case {
        const char *what;
        Json meanwhile;  // message 2 as an event leaves it during the request
        bool fails;
        const char *body;
        bool deleted;
        QStringList reactions;
    };
    // A count of 4 matches neither the original 3 nor the guess of 2, so it can come from this
    // list alone.
    const Json serverList = Json::array({Json{{"emoji", "🎉"}, {"count", 4}, {"mine", true}}});
    const std::vector<Case> cases = {
        {"an edit, then the server's list", Json{{"body", "edited"}}, false, "edited", false, {"🎉:4:mine"}},
        {"an edit, then a failure", Json{{"body", "edited"}}, true, "edited", false, {"👍:1:mine", "🎉:3:mine"}},
        {"a deletion for everyone", Json{{"deleted", true}, {"body", ""}, {"reactions", Json::array()}}, false, "", true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        resetMessages();
        scripts.clear();
        FakeResponse answer = c.fails ? FakeResponse::json(Json{{"ok", false}, {"error", "not_allowed"}})
                                      : FakeResponse::json(Json{{"ok", true}, {"reactions", serverList}});
        // The one-second delay keeps the request open while the message is changed below, in the
        // immediate variant too.
        answer.delay = std::chrono::seconds(1);
        script(kReact, {answer});
        auto r = tap(2, "🎉");
        // The copy is taken after the tap and so carries the guess. The event's keys are laid over
        // it: an edit keeps the guessed reactions, while the deletion replaces them with an empty
        // list.
        Json changed = engine().messagesFor(3)->value()[1].toJson();
        for (auto it = c.meanwhile.begin(); it != c.meanwhile.end(); ++it) changed[it.key()] = it.value();
        QList<Message> now = engine().messagesFor(3)->value();
        now[1] = Message::fromJson(changed, 3);
        engine().messagesFor(3)->force(now);
        // Sent requests are counted across the cases even though the scripts are cleared. The
        // position in the vector gives the number to wait for: 1 for the first case, 3 for the
        // last.
        ASSERT_TRUE(waitRequests(kReact, std::size_t(&c - &cases[0]) + 1));
        advance(std::chrono::seconds(1));
        land(r);
        // An edit must survive both outcomes, so a failure restores the reactions and not the
        // whole old message. A deleted message takes no reactions from a late answer.
        const Message after = engine().messagesFor(3)->value()[1];
        EXPECT_EQ(after.body, QString::fromUtf8(c.body));
        EXPECT_EQ(after.deleted, c.deleted);
        EXPECT_EQ(reactionsShown(2), c.reactions);
    }
}

TEST_P(ReactionsTest, ForwardingReportsWithAToast) {
    AppLang::code().set(QStringLiteral("en"));
    // Conversation 20 has a name for the toast. Conversation 99 is not in the list, so its toast
    // is filled with an empty name.
    engine().conversations.force({Conversation::fromJson(Json{{"id", 20}, {"type", "group"}, {"name", "Sales"}})});
    // Four answers serve six calls. Each call is finished before the next starts, which keeps
    // answers and calls paired.
    script(kForward, {FakeResponse::json(Json{{"ok", true}}), FakeResponse::json(Json{{"ok", true}}),
                      FakeResponse::json(Json{{"ok", false}, {"error", "forbidden"}}), FakeResponse::json(Json::object(), 500)});
    const Message m = reacted(2, Json::array());
    finish(engine().forward(20, m));
    finish(engine().forward(99, m));
    finish(engine().forward(20, m));
    finish(engine().forward(20, m));
    // A conversation id of 0 and an empty message are both turned away before sending, without a
    // toast.
    finish(engine().forward(0, m));
    finish(engine().forward(20, Message()));
    const QString failed = QStringLiteral("Could not forward the message.");
    // The refusal and the server failure lead to the same text.
    EXPECT_EQ(toasts, (QStringList{s(QStringLiteral("chat_forward_done"), {QStringLiteral("Sales")}),
                                   s(QStringLiteral("chat_forward_done"), {QString()}), failed, failed}));
    ASSERT_EQ(sent(kForward).size(), 4u);
    EXPECT_EQ(fieldsOf(sent(kForward)[0]),
              (QList<QPair<QString, QString>>{{"message_id", "2"}, {"conversation_id", "20"}, {"ui_lang", "en"}}));
    EXPECT_EQ(engine().messagesFor(20)->value().size(), 0) << "the copy arrives like any new message";
}

// Each reaction test runs twice, and the parameter picks the timing and the name suffix.
INSTANTIATE_TEST_SUITE_P(ServerTiming, ReactionsTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Delayed" : "Immediate"; });

// ---- the media catalog

Json page(const QString &kind, std::initializer_list<const char *> ids, const Json &next, bool more = true) {
    // The cursor is passed as raw JSON, so a test can send a number, a numeric string or a word
    // such as "end".
    Json items = Json::array();
    for (const char *id : ids) items.push_back(Json{{"id", id}, {"kind", utf8(kind)}, {"url", std::string("https://m.test/") + id}});
    return Json{{"ok", true}, {"items", items}, {"next_cursor", next}, {"has_more", more}};
}

QStringList ids(const MediaCatalogState &s) {
    QStringList out;
    for (const MediaItem &m : s.items) out << m.id;
    return out;
}

class MediaCatalogTest : public EngineOpsTest {
protected:
    // Reads the engine's current value at every call, which is what lets the waiting lambdas below
    // notice a change.
    const MediaCatalogState &state() const { return engine().mediaCatalog.value(); }
};

TEST_P(MediaCatalogTest, PagesMergeWithoutDuplicatesAndKeepTheCategories) {
    Json first = page("gif", {"g1", "g2"}, "40");
    // The second category has an empty id and must be dropped, so one of the two remains.
    first["categories"] = Json::array({Json{{"id", "fun"}, {"icon", "😀"}, {"label", "Fun"}}, Json{{"id", ""}, {"label", "x"}}});
    first["credits_url"] = "https://credits.test";
    // The second page repeats both known items in reverse, which would reveal a duplicate as well
    // as a changed order.
    script(kCatalog, {FakeResponse::json(first), FakeResponse::json(page("gif", {"g2", "g1"}, "end", false))});
    engine().loadMediaCatalog(QStringLiteral("gif"));
    // Loading is set within the call itself, before any answer can arrive.
    EXPECT_TRUE(state().loading);
    ASSERT_TRUE(waitRequests(1));
    ASSERT_TRUE(deliver([&] { return !state().loading; }));
    EXPECT_EQ(ids(state()), (QStringList{"g1", "g2"}));
    // The server sent the string "40" and the state holds the number 40.
    EXPECT_EQ(state().cursor, std::optional<qint64>(40));
    EXPECT_TRUE(state().hasMore);
    ASSERT_EQ(engine().mediaCategories.value().size(), 1);
    EXPECT_EQ(engine().mediaCategories.value()[0].label, QStringLiteral("Fun"));
    EXPECT_EQ(engine().mediaCreditsUrl, QStringLiteral("https://credits.test"));
    const QList<QPair<QString, QString>> fields = {{"kind", "gif"}, {"q", ""},           {"cursor", "0"},
                                                   {"limit", "24"}, {"category", ""}, {"media_lang", AppLang::apiLang()}};
    EXPECT_EQ(fieldsOf(sent(kCatalog)[0]), fields);

    // The true asks for the next page of the same view, which continues from the stored cursor.
    engine().loadMediaCatalog(QStringLiteral("gif"), true);
    ASSERT_TRUE(waitRequests(2));
    EXPECT_EQ(sent(kCatalog)[1].formValue(QStringLiteral("cursor")), QStringLiteral("40"));
    ASSERT_TRUE(deliver([&] { return !state().loading; }));
    EXPECT_EQ(ids(state()), (QStringList{"g1", "g2"})) << "a page of known items adds nothing";
    EXPECT_EQ(state().cursor, std::nullopt) << "\"end\" is no cursor";
    EXPECT_FALSE(state().hasMore);
    EXPECT_EQ(engine().mediaCategories.value().size(), 1) << "a reply without categories keeps them";

    engine().loadMediaCatalog(QStringLiteral("gif"), true);  // no further page
    testing_support::pumpEvents();
    EXPECT_EQ(sent(kCatalog).size(), 2u);
    // A load that is turned away for want of a further page must not leave the loading flag set.
    EXPECT_FALSE(state().loading);
}

TEST_P(MediaCatalogTest, TypingSendsOneSearchForTheFinalTextCutTo50) {
    // A load without a search text goes out without waiting and puts the view into the category
    // "cats".
    engine().loadMediaCatalog(QStringLiteral("sticker"), false, QStringLiteral("cats"));
    ASSERT_TRUE(waitRequests(1));
    ASSERT_TRUE(deliver([&] { return !state().loading; }));
    // Each text replaces the one before and restarts the wait. By the end 600 ms have passed and
    // still nothing was sent, since no single pause was longer than 200 ms.
    for (const char *q : {"c", "ca", "cat"}) {
        engine().loadMediaCatalog(QStringLiteral("sticker"), false, std::nullopt, QString::fromLatin1(q));
        advance(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(sent(kCatalog).size(), 1u);
    // Now 280 ms have passed since "cat", so the pause must end somewhere above 200 ms and by 280
    // ms.
    advance(std::chrono::milliseconds(80));
    ASSERT_TRUE(waitRequests(2));
    EXPECT_EQ(sent(kCatalog).size(), 2u);
    EXPECT_EQ(sent(kCatalog)[1].formValue(QStringLiteral("q")), QStringLiteral("cat"));
    EXPECT_EQ(sent(kCatalog)[1].formValue(QStringLiteral("category")), QString()) << "a search covers every category";
    EXPECT_EQ(state().category, QStringLiteral("cats")) << "the view keeps its category";
    ASSERT_TRUE(deliver([&] { return !state().loading; }));

    // An unknown kind falls back to emoji, whose page limit is 50 where gifs use 24. The text of
    // 60 letters and two spaces is cut to 50 letters.
    engine().loadMediaCatalog(QStringLiteral("bogus"), false, QStringLiteral("cats"), QString(60, QLatin1Char('x')) + "  ");
    advance(EngineOpsTest::kServerDelay);
    ASSERT_TRUE(waitRequests(3));
    EXPECT_EQ(sent(kCatalog)[2].formValue(QStringLiteral("kind")), QStringLiteral("emoji"));
    EXPECT_EQ(sent(kCatalog)[2].formValue(QStringLiteral("q")), QString(50, QLatin1Char('x')));
    EXPECT_EQ(sent(kCatalog)[2].formValue(QStringLiteral("limit")), QStringLiteral("50"));
    EXPECT_EQ(state().category, QString()) << "emoji have no categories";
}

// Views switched while replies are under way: whatever order they come
// back in, only the view shown now takes an answer.
TEST_P(MediaCatalogTest, SwitchedViewsIgnoreRepliesOfEarlierOnes) {
    struct Order {
        const char *name;
        int gifDelay, stickerDelay, secondGifDelay;
    };
    // The delays in milliseconds decide the order of arrival. With "newest first" the second gif
    // reply comes at 100 and the outdated ones at 300 and 500, when they could still overwrite it.
    const Order orders[] = {{"earlier first", 100, 300, 500}, {"newest first", 500, 300, 100}, {"middle last", 100, 500, 300}};
    for (const Order &o : orders) {
        // Each order starts from an empty catalog, so g9 cannot be left over from the round
        // before.
        engine().mediaCatalog.force(MediaCatalogState{});
        scripts.clear();
        // Each reply has its own item and cursor, g1 with 10, s1 with 20 and g9 with 30, so the
        // final state tells which one was used.
        FakeResponse gif = FakeResponse::json(page("gif", {"g1"}, 10));
        gif.delay = std::chrono::milliseconds(o.gifDelay);
        FakeResponse sticker = FakeResponse::json(page("sticker", {"s1"}, 20));
        sticker.delay = std::chrono::milliseconds(o.stickerDelay);
        FakeResponse gif2 = FakeResponse::json(page("gif", {"g9"}, 30));
        gif2.delay = std::chrono::milliseconds(o.secondGifDelay);
        script(kCatalog, {gif, sticker, gif2});
        // Requests add up over the rounds, so the waits count from here.
        const std::size_t before = requestCount();
        engine().loadMediaCatalog(QStringLiteral("gif"));
        // Waiting before switching makes sure this request is really under way and takes the first
        // scripted answer.
        ASSERT_TRUE(waitRequests(before + 1));
        engine().loadMediaCatalog(QStringLiteral("sticker"));
        ASSERT_TRUE(waitRequests(before + 2));
        // Back to gifs: the first gif reply belongs to an older load of the same view.
        engine().loadMediaCatalog(QStringLiteral("gif"));
        ASSERT_TRUE(waitRequests(before + 3));
        // Eight steps of 100 ms go past the longest delay of 500 ms, so the outdated replies have
        // arrived before the state is checked. The condition never holds, which gives each step
        // its full 20 ms to handle events.
        for (int t = 0; t < 8; ++t) {
            advance(std::chrono::milliseconds(100));
            testing_support::pumpUntil([] { return false; }, std::chrono::milliseconds(20));
        }
        ASSERT_TRUE(drive([&] { return !state().loading; })) << o.name;
        EXPECT_EQ(state().kind, QStringLiteral("gif")) << o.name;
        EXPECT_EQ(ids(state()), QStringList{"g9"}) << o.name;
        EXPECT_EQ(state().cursor, std::optional<qint64>(30)) << o.name;
    }
}

TEST_P(MediaCatalogTest, FailedLoadKeepsWhatWasShownAndSetsError) {
    script(kCatalog, {FakeResponse::json(page("gif", {"g1"}, 10)), FakeResponse::json(Json::object(), 502)});
    engine().loadMediaCatalog(QStringLiteral("gif"));
    ASSERT_TRUE(waitRequests(1));
    ASSERT_TRUE(deliver([&] { return !state().loading; }));
    // The second page fails with a 502. The item and cursor 10 stay, so the same page can be asked
    // for again.
    engine().loadMediaCatalog(QStringLiteral("gif"), true);
    ASSERT_TRUE(waitRequests(2));
    ASSERT_TRUE(deliver([&] { return !state().loading; }));
    EXPECT_TRUE(state().error);
    EXPECT_EQ(ids(state()), QStringList{"g1"});
    EXPECT_EQ(state().cursor, std::optional<qint64>(10));
}

TEST_P(MediaCatalogTest, FavouritesChangeAtOnceAndComeBackOnARefusal) {
    // The favourites view is forced into place instead of loaded, which keeps catalog requests out
    // of this test.
    MediaCatalogState favs;
    favs.kind = QStringLiteral("sticker");
    favs.category = QStringLiteral("favorites");
    favs.items = {MediaItem::fromJson(Json{{"id", "a"}, {"favorite", true}}, "sticker"),
                  MediaItem::fromJson(Json{{"id", "b"}, {"favorite", true}}, "sticker")};
    // The cursor must come through both the removal and the return of an item.
    favs.cursor = 5;
    engine().mediaCatalog.force(favs);
    script(kFavorite, {FakeResponse::json(Json{{"ok", false}}), FakeResponse::json(Json::object(), 500),
                       FakeResponse::json(Json::object())});

    // Unmarking in the favourites removes it at once; "ok": false brings it back at the top.
    auto r = testing_support::start(engine().toggleMediaFavorite(favs.items[1]));
    EXPECT_EQ(ids(state()), QStringList{"a"});
    ASSERT_TRUE(waitRequests(1));
    EXPECT_EQ(fieldsOf(sent(kFavorite)[0]), (QList<QPair<QString, QString>>{{"media_id", "b"}, {"favorite", "0"}}));
    ASSERT_TRUE(deliver([&] { return r.done(); }));
    // The sticker was second and comes back first, so the rollback does not restore the old
    // position.
    EXPECT_EQ(ids(state()), (QStringList{"b", "a"}));
    EXPECT_EQ(state().cursor, std::optional<qint64>(5));

    // Elsewhere the flag flips in place and back on a failure.
    MediaCatalogState gifs;
    gifs.kind = QStringLiteral("gif");
    // No favourite flag is given, so the item starts unmarked and the toggle asks for "1".
    gifs.items = {MediaItem::fromJson(Json{{"id", "g"}}, "gif")};
    engine().mediaCatalog.force(gifs);
    auto f = testing_support::start(engine().toggleMediaFavorite(gifs.items[0]));
    EXPECT_TRUE(state().items[0].favorite);
    ASSERT_TRUE(waitRequests(2));
    EXPECT_EQ(sent(kFavorite)[1].formValue(QStringLiteral("favorite")), QStringLiteral("1"));
    ASSERT_TRUE(deliver([&] { return f.done(); }));
    EXPECT_FALSE(state().items[0].favorite);

    // An answer without "ok" is an acceptance; an empty id sends nothing.
    finish(engine().toggleMediaFavorite(gifs.items[0]));
    // The failure had reset the flag to false, so this toggle marks it again, and this time the
    // mark stays.
    EXPECT_TRUE(state().items[0].favorite);
    finish(engine().toggleMediaFavorite(MediaItem{}));
    EXPECT_EQ(sent(kFavorite).size(), 3u);
    // Neither the refusal nor the server failure is announced; the restored state is the only
    // sign.
    EXPECT_TRUE(toasts.isEmpty());
}

// The catalog tests get the same two timings as the reaction tests. Since answers may be late,
// they wait for requests and for loading to end rather than assume either.
INSTANTIATE_TEST_SUITE_P(ServerTiming, MediaCatalogTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Delayed" : "Immediate"; });

} // namespace
} // namespace zelto::test
