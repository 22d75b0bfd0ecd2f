/*
 * Tests the reply suggestions of a chat, from reading the server's list and choosing the message
 * to answer up to the bar that shows the chips. The bar tests put messages into the engine's list
 * for one conversation, script the server's answers and then watch the bar follow each change of
 * that list. Answers are kept in a static cache keyed by conversation and message, which the
 * fixture clears around each test. The bar tests run once with immediate and once with delayed
 * answers, so they wait for a request and its result before checking what is visible.
 */
#include "zelto/core/tests/engine_ops_test_fixture.h"

#include "zelto/screens/chat_room/reply_suggestions.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLabel>

namespace zelto::test {
namespace {

using testing_support::pumpEvents;

const QString kSuggest = QStringLiteral("reply_suggestions");
constexpr qint64 kSuggestConv = 3;

// By default this is an incoming message from sender 9. `extra` turns it into one's own, a deleted
// or an internal one, and ids of 0 or below stand for pending messages.
Message suggestMsg(qint64 id, Json extra = Json::object()) {
    Json m{{"id", id}, {"conversation_id", kSuggestConv}, {"sender_id", 9}, {"body", "question " + std::to_string(id)}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Message::fromJson(m, kSuggestConv);
}

TEST(ReplySuggestionsReadTest, EntriesOfEveryShape) {
    struct Case {
        const char *what;
        Json reply;
        QStringList texts;
    };
    // Skipping comes before the limit of three matters: in the second row seven unusable entries
    // precede "ok", and it is still found. The text "null" is treated like a missing one.
    const Case cases[] = {
        {"objects and strings, trimmed, cut to three",
         Json{{"suggestions", {Json{{"text", " Sure "}}, "Thanks!", Json{{"text", "Later"}}, "Fourth"}}},
         {"Sure", "Thanks!", "Later"}},
        {"\"null\", missing and blank texts and other values are skipped",
         Json{{"suggestions", {Json{{"text", "null"}}, Json{{"text", nullptr}}, Json{{"label", "x"}}, Json{{"text", "  "}}, 5,
                               Json::array({"nested"}), true, "ok"}}},
         {"ok"}},
        {"a number as text is its digits", Json{{"suggestions", {Json{{"text", 12}}}}}, {"12"}},
        {"no list", Json{{"suggestions", "Sure"}}, {}},
        {"no key", Json::object(), {}},
    };
    for (const Case &c : cases) EXPECT_EQ(ReplySuggestions::read(c.reply), c.texts) << c.what;
}

TEST(ReplySuggestionsReadTest, TheMessageToAnswer) {
    const Message mine = suggestMsg(20, {{"is_mine", true}});
    struct Case {
        const char *what;
        QList<Message> messages;  // oldest first
        qint64 answered;
    };
    // The walk goes from the newest message backwards, passes over those that cannot be answered,
    // and stops at the first real one. If that one is the viewer's own, the result is 0. So {1,
    // mine, pending 0} gives 0 and not 1.
    const Case cases[] = {
        {"the newest incoming message", {suggestMsg(1), suggestMsg(2)}, 2},
        {"my own newest message: nothing, even with an older question", {suggestMsg(1), mine}, 0},
        {"pending and deleted messages are passed over",
         {suggestMsg(4), suggestMsg(0), suggestMsg(-3), suggestMsg(5, {{"deleted", true}})}, 4},
        {"notifications, internal notes and lines to the client are passed over",
         {suggestMsg(6), suggestMsg(7, {{"source", "notification_task"}}), suggestMsg(8, {{"display_kind", "internal_note"}}),
          suggestMsg(9, {{"display_kind", "auto_to_client"}})},
         6},
        {"my message behind the skipped ones still ends the walk", {suggestMsg(1), mine, suggestMsg(0)}, 0},
        {"an empty list", {}, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(ReplySuggestions::lastIncoming(c.messages), c.answered) << c.what;
}

// The parameter chooses immediate or delayed server answers. The bars live in a real shown window,
// because a child widget counts as visible only while its parents are.
class ReplySuggestionsBarTest : public EngineOpsTest {
protected:
    void SetUp() override {
        EngineOpsTest::SetUp();
        AppLang::code().set(QStringLiteral("ja"));
        // The cache outlives a bar. An entry left for message 10 would let the next test's bar
        // answer without the request it waits for.
        ReplySuggestionsBar::cache().clear();
        window = std::make_unique<QWidget>();
        window->resize(600, 60);
        window->show();
    }
    void TearDown() override {
        // Destroys the window and the bars in it first, then runs pending events while the engine
        // still exists.
        window.reset();
        pumpEvents();
        ReplySuggestionsBar::cache().clear();
        EngineOpsTest::TearDown();
    }
    // The window owns the bar, so a test may delete it early or leave it. Picked texts land in
    // `picked` instead of an input field.
    ReplySuggestionsBar *bar() {
        auto *b = new ReplySuggestionsBar(kSuggestConv, [this](const QString &t) { picked << t; }, window.get());
        b->show();
        pumpEvents();
        return b;
    }
    void setMessages(QList<Message> list) { engine().messagesFor(kSuggestConv)->set(std::move(list)); }
    static FakeResponse answer(QStringList texts, std::chrono::milliseconds delay = {}) {
        Json list = Json::array();
        for (const QString &t : texts) list.push_back(utf8(t));
        FakeResponse r = FakeResponse::json(Json{{"ok", true}, {"suggestions", list}});
        r.delay = delay;
        return r;
    }
    // Waits for `n` requests and the answer of the latest.
    bool answered(ReplySuggestionsBar *b, std::size_t n) {
        // The request count has to be checked first: a bar that has not started asking is not
        // loading either and would look finished.
        if (!waitRequests(kSuggest, n)) return false;
        return deliver([&] { return !b->loading(); });
    }
    QStringList chips(ReplySuggestionsBar *b) const {
        pumpEvents();
        QStringList out;
        // Looks at four places although at most three suggestions are expected, so a surplus chip
        // would show up in the comparison. The text is taken from the tooltip.
        for (int i = 0; i < 4; ++i)
            if (auto *c = b->findChild<QAbstractButton *>(QStringLiteral("reply-suggestion-%1").arg(i)); c && c->isVisible())
                out << c->toolTip();
        return out;
    }
    static QString status(ReplySuggestionsBar *b) {
        pumpEvents();
        auto *l = b->findChild<QLabel *>(QStringLiteral("reply-suggestions-status"));
        // A hidden label gives an empty string, so old text in it is not mistaken for a visible
        // status.
        return l && l->isVisible() ? l->text() : QString();
    }

    std::unique_ptr<QWidget> window;
    QStringList picked;
};

TEST_P(ReplySuggestionsBarTest, AsksOncePerMessageAndAChipOnlyFillsTheField) {
    setMessages({suggestMsg(10)});
    // Scripted before the bar exists, because creating the bar for an unanswered message already
    // sends the request.
    script(kSuggest, {answer({"了解です", "ありがとう"})});
    auto *b = bar();
    EXPECT_TRUE(b->isVisible());
    if (delayed()) {  // the answer waits for the clock
        EXPECT_TRUE(b->loading());
        EXPECT_EQ(status(b), QStringLiteral("TIVRA が返信候補を考えています…"));
        EXPECT_FALSE(b->findChild<QAbstractButton *>(QStringLiteral("reply-suggestions-refresh"))->isEnabled());
    }
    ASSERT_TRUE(answered(b, 1));
    // The app language "ja" goes out as "jp", and `n` asks for as many suggestions as the reader
    // keeps.
    EXPECT_EQ(fieldsOf(sent(kSuggest)[0]),
              (QList<QPair<QString, QString>>{{"conversation_id", "3"}, {"message_id", "10"}, {"ui_lang", "jp"}, {"n", "3"}}));
    EXPECT_EQ(chips(b), (QStringList{"了解です", "ありがとう"}));

    const std::size_t before = requestCount();
    b->findChild<QAbstractButton *>(QStringLiteral("reply-suggestion-1"))->click();
    EXPECT_EQ(picked, QStringList{"ありがとう"});
    EXPECT_EQ(requestCount(), before) << "nothing is sent";

    // A bar made again for the same message shows the kept answer without asking.
    delete b;
    // No new answer is scripted for this bar; the request count staying at 1 shows that the cache
    // served it.
    auto *again = bar();
    EXPECT_FALSE(again->loading());
    EXPECT_EQ(chips(again), (QStringList{"了解です", "ありがとう"}));
    EXPECT_EQ(sent(kSuggest).size(), 1u);

    // The refresh always asks again.
    scripts.clear();
    script(kSuggest, {answer({"別の案"})});
    again->findChild<QAbstractButton *>(QStringLiteral("reply-suggestions-refresh"))->click();
    EXPECT_TRUE(again->loading());
    // The old chips must go as soon as the refresh starts, not when the new answer comes.
    EXPECT_TRUE(again->suggestions().isEmpty());
    ASSERT_TRUE(answered(again, 2));
    EXPECT_EQ(chips(again), QStringList{"別の案"});

    // My own reply hides the bar; the other side's pending message is not answered yet.
    setMessages({suggestMsg(10), suggestMsg(11, {{"is_mine", true}})});
    EXPECT_FALSE(again->isVisible());
    EXPECT_EQ(again->messageId(), 0);
    // Id 0 is pending and passed over, so the walk meets one's own message 11 and the bar stays
    // hidden without a third request.
    setMessages({suggestMsg(10), suggestMsg(11, {{"is_mine", true}}), suggestMsg(0)});
    EXPECT_FALSE(again->isVisible());
    EXPECT_EQ(sent(kSuggest).size(), 2u);
}

TEST_P(ReplySuggestionsBarTest, ALateAnswerForAnOlderMessageIsKeptButNotShown) {
    setMessages({suggestMsg(10)});
    script(kSuggest, {answer({"old"}, std::chrono::milliseconds(3000)), answer({"new"})});
    auto *b = bar();
    ASSERT_TRUE(waitRequests(kSuggest, 1));
    setMessages({suggestMsg(10), suggestMsg(12)});
    // The bar moves to message 12 at once, while the request for 10 is still held back for 3000
    // ms.
    EXPECT_EQ(b->messageId(), 12);
    ASSERT_TRUE(answered(b, 2));
    EXPECT_EQ(chips(b), QStringList{"new"});

    // Releases the answer for message 10. It must be stored under the key of the message it was
    // asked for, not under the one now shown.
    advance(std::chrono::milliseconds(3000));
    ASSERT_TRUE(drive([] { return ReplySuggestionsBar::cache().contains(ReplySuggestionsBar::cacheKey(kSuggestConv, 10)); }));
    EXPECT_EQ(ReplySuggestionsBar::cache().value(ReplySuggestionsBar::cacheKey(kSuggestConv, 10)), QStringList{"old"});
    EXPECT_EQ(chips(b), QStringList{"new"});

    // The newest message deleted: back to the older one, from the cache.
    setMessages({suggestMsg(10), suggestMsg(12, {{"deleted", true}})});
    // Deleting 12 makes 10 the message to answer again. "old" appears with the request count still
    // at 2, so it came from the cache.
    EXPECT_EQ(chips(b), QStringList{"old"});
    EXPECT_EQ(sent(kSuggest).size(), 2u);
}

TEST_P(ReplySuggestionsBarTest, FailuresTimeOutsAndEmptyAnswers) {
    // A delay of a hundred times the limit makes sure that the client gives up long before this
    // answer is due.
    FakeResponse slow = answer({"too late"}, ReplySuggestions::kTimeout * 100);
    script(kSuggest, {FakeResponse::json(Json{{"ok", false}, {"error", "quota"}}), slow,
                      FakeResponse::json(Json{{"ok", true}, {"suggestions", "none"}})});
    setMessages({suggestMsg(10)});
    auto *b = bar();
    ASSERT_TRUE(answered(b, 1));
    EXPECT_EQ(status(b), QStringLiteral("現在、返信候補を利用できません")) << "\"ok\": false is a failure";
    // A failure must not be cached, or the message would seem to have been answered with nothing.
    EXPECT_FALSE(ReplySuggestionsBar::cache().contains(ReplySuggestionsBar::cacheKey(kSuggestConv, 10)));

    b->refresh();
    ASSERT_TRUE(waitRequests(kSuggest, 2));
    // The receive limit counts from when the client learns its request went out, which under
    // load can come after the server has it: step the clock until the limit has passed.
    QElapsedTimer wall;
    wall.start();
    while (b->loading() && wall.elapsed() < 20000) advance(std::chrono::seconds(1));
    ASSERT_FALSE(b->loading());
    EXPECT_EQ(status(b), QStringLiteral("現在、返信候補を利用できません"));

    b->refresh();
    ASSERT_TRUE(answered(b, 3));
    // "none" is not a list, so it is read as zero suggestions. With "ok" true this counts as an
    // answer and gets a different text from a failure.
    EXPECT_EQ(status(b), QStringLiteral("このメッセージへの返信候補はありません"));
    EXPECT_EQ(ReplySuggestionsBar::cache().value(ReplySuggestionsBar::cacheKey(kSuggestConv, 10)), QStringList{})
        << "an empty answer is kept like any other";
}

// Names the two runs, so a failing test shows in its name which server timing it ran with.
INSTANTIATE_TEST_SUITE_P(ServerTiming, ReplySuggestionsBarTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Delayed" : "Immediate"; });

} // namespace
} // namespace zelto::test
