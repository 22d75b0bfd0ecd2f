/*
 * Checks deletion first as a plain decision over a selection of messages, then as a dialog whose
 * answer a coroutine waits for. The decision drops what cannot be deleted, says whether deletion
 * for everyone is on offer, and supplies the title and explanation; the dialog turns the pressed
 * button into "all", "me" or no answer. Both depend on a process-wide policy holding the switch
 * and the server's time, which the fixture resets before and after each test.
 */
#include "zelto/widgets/tests/menu_window_fixture.h"

#include "zelto/core/message_delete.h"
#include "zelto/screens/chat_room/delete_dialog.h"

#include <QLabel>
#include <QPushButton>

namespace zelto::test {
namespace {

// Local time 2026-01-15 10:00 UTC; the server's clock is 10 minutes behind.
constexpr qint64 kServerNow = 1768471200 - 600;

// Builds the message through the same JSON parsing that server data takes. Entries in extra are
// written last, so they add to or replace the defaults. The until value is the end of the window
// for deleting for everyone, in seconds.
Message deletable(qint64 id, bool mine, qint64 until, Json extra = Json::object()) {
    Json m{{"id", id}, {"conversation_id", 3}, {"sender_id", mine ? 7 : 8}, {"is_mine", mine}, {"body", "hi"}, {"delete_all_until", until}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Message::fromJson(m);
}

class DeleteDialogTest : public MenuWindowTest {
protected:
    void SetUp() override {
        MenuWindowTest::SetUp();
        MessageDeletePolicy::resetForTesting();
        // The server time given here must decide, not the local clock. A limit of kServerNow + 60
        // has 60 seconds left on the server, yet lies 540 seconds in the past locally, so
        // comparing with local time would refuse it.
        MessageDeletePolicy::apply(Json{{"for_everyone", true}, {"for_everyone_minutes", 15}, {"server_time", kServerNow}});
    }
    void TearDown() override {
        MessageDeletePolicy::resetForTesting();
        MenuWindowTest::TearDown();
    }
};

TEST_F(DeleteDialogTest, TheRulesOverSelectionsAndThePolicy) {
    const QString everyoneText = QStringLiteral(
        "\"Delete for everyone\" replaces the message with \"This message was deleted\" for everyone in the chat. Attachments are deleted.");
    const QString tooOld = QStringLiteral("Delete for everyone only works for your own messages sent less than 15 min ago.");
    const QString onlyMe = QStringLiteral("It disappears only for you. Others still see it.");
    // Inside the window by the server's clock, though the local clock is past it.
    const Message fresh = deletable(1, true, kServerNow + 60);
    // One second past the limit by the server's clock, the nearest miss in whole seconds.
    const Message old = deletable(2, true, kServerNow - 1);
    const Message theirs = deletable(3, false, kServerNow + 60);
    // Id 0 with a client id stands for a message the server has not numbered yet; it is dropped
    // from the selection.
    const Message pending = deletable(0, true, kServerNow + 60, Json{{"client_msg_id", "c1"}});
    const Message callLog = deletable(4, true, kServerNow + 60, Json{{"source", "call_log"}});
    const Message gone = deletable(5, true, kServerNow + 60, Json{{"deleted", true}});
    struct Case {
        const char *what;
        bool forEveryone;
        QList<Message> picked;
        // How many messages are left once pending ones and call logs are dropped. The title counts
        // these: three picked with one pending reads "Delete 2 messages?".
        int kept;
        bool everyone;
        QString title;
        QString explanation;
    };
    // One message that does not qualify takes deletion for everyone away from the whole selection.
    // Someone else's message decides the explanation even with the policy off. The age text needs
    // the policy on, and a message already deleted gets no explanation but can still be removed
    // for oneself.
    const Case cases[] = {
        {"only pending and call logs", true, {pending, callLog}, 0, false, {}, {}},
        {"one own message in the window", true, {fresh}, 1, true, QStringLiteral("Delete message?"), everyoneText},
        {"one in, one out of the window", true, {fresh, old}, 2, false, QStringLiteral("Delete 2 messages?"), tooOld},
        {"someone else's message", true, {theirs}, 1, false, QStringLiteral("Delete message?"), onlyMe},
        {"own and someone else's", true, {fresh, theirs, pending}, 2, false, QStringLiteral("Delete 2 messages?"), onlyMe},
        {"deletion for everyone off", false, {fresh}, 1, false, QStringLiteral("Delete message?"), {}},
        {"off, with someone else's", false, {fresh, theirs}, 2, false, QStringLiteral("Delete 2 messages?"), onlyMe},
        {"already deleted for everyone", true, {gone}, 1, false, QStringLiteral("Delete message?"), {}},
    };
    for (const Case &c : cases) {
        // Set for each case, since the cases switch it both ways; the reset in TearDown clears the
        // last value.
        MessageDeletePolicy::forEveryone = c.forEveryone;
        const DeleteChoice d = DeleteChoice::of(c.picked);
        EXPECT_EQ(d.kept.size(), c.kept) << c.what;
        EXPECT_EQ(d.everyone, c.everyone) << c.what;
        EXPECT_EQ(d.title, c.title) << c.what;
        EXPECT_EQ(d.explanation, c.explanation) << c.what;
    }
}

TEST_F(DeleteDialogTest, TheDialogAnswersTheModeChosen) {
    openWindow(900, 700);
    // Nothing deletable: no dialog at all.
    auto none = testing_support::start(showDeleteMessagesDialog(screen, {deletable(0, true, 0)}));
    testing_support::pumpEvents();
    ASSERT_TRUE(none.done());
    // The coroutine ends by itself with an empty answer, the same as a cancelled dialog gives.
    EXPECT_FALSE(none.value());
    EXPECT_FALSE(find(QStringLiteral("delete-dialog")));

    struct Case {
        QList<Message> picked;
        const char *press;
        // Empty for both Cancel and a press outside the dialog.
        std::optional<QString> answer;
        bool offersAll;
    };
    const Case cases[] = {
        {{deletable(1, true, kServerNow + 60)}, "delete-all", QStringLiteral("all"), true},
        {{deletable(1, true, kServerNow + 60)}, "delete-me", QStringLiteral("me"), true},
        {{deletable(1, true, kServerNow + 60), deletable(2, true, 1)}, "delete-cancel", std::nullopt, false},
        {{deletable(3, false, 0)}, "outside", std::nullopt, false},
    };
    for (const Case &c : cases) {
        // Started but not awaited: it stays suspended while the dialog is open, which lets the
        // test press a button and then collect the answer.
        auto answer = testing_support::start(showDeleteMessagesDialog(screen, c.picked));
        testing_support::pumpEvents();
        ASSERT_EQ(nav->currentRouteName(), QStringLiteral("dialog")) << c.press;
        // The button must be absent, not just disabled, when the selection does not allow it. In
        // the third case the second message, with a limit of 1, is long expired and removes it.
        EXPECT_EQ(find<QPushButton>(QStringLiteral("delete-all")) != nullptr, c.offersAll) << c.press;
        EXPECT_EQ(find<QPushButton>(QStringLiteral("delete-me"))->text(), QStringLiteral("Delete for me"));
        EXPECT_EQ(find<QPushButton>(QStringLiteral("delete-cancel"))->text(), QStringLiteral("Cancel"));
        // The page is larger than the dialog box, so a point 3 pixels from its corner lies outside
        // the box.
        if (QLatin1String(c.press) == QLatin1String("outside")) click(find("dialog-page"), QPoint(3, 3));
        else click(find<QPushButton>(QLatin1String(c.press)));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return answer.done(); })) << c.press;
        EXPECT_EQ(answer.value(), c.answer) << c.press;
        // Lets the closing finish before the next round opens a dialog and looks up buttons by the
        // same names.
        testing_support::pumpEvents();
    }
}

// The explanation wraps onto three lines at the dialog's width: it gets the
// height of all of them, and the buttons stay below it.
TEST_F(DeleteDialogTest, TheExplanationGetsTheHeightOfItsLines) {
    openWindow(1280, 800);
    auto answer = testing_support::start(showDeleteMessagesDialog(screen, {deletable(1, true, kServerNow + 60)}));
    testing_support::pumpEvents();
    auto *text = find<QLabel>(QStringLiteral("delete-explanation"));
    ASSERT_NE(text, nullptr);
    // Makes sure the text really needs more than two lines at this width; if it fitted on one, the
    // height check after it would prove nothing.
    ASSERT_GT(text->heightForWidth(text->width()), text->fontMetrics().height() * 2);
    EXPECT_GE(text->height(), text->heightForWidth(text->width()));
    auto *all = find<QPushButton>(QStringLiteral("delete-all"));
    // Both points are mapped to the window because the two widgets may have different parents. The
    // button's top edge must not lie above the label's bottom edge.
    EXPECT_GE(all->mapTo(text->window(), QPoint()).y(), text->mapTo(text->window(), QPoint(0, text->height())).y());
    // Closes the dialog so that the waiting coroutine ends before the test's objects go away.
    click(find<QPushButton>(QStringLiteral("delete-cancel")));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return answer.done(); }));
}

} // namespace
} // namespace zelto::test
