// The conversation menu run from the home shell against the fake chat server
// (immediate and delayed answers): each entry reaches its chat action, leave
// and delete ask first, and a shell that went away runs nothing. Also a
// waiting visitor taken from the queue, and the website-chat status group of
// the filter bar.

#include "zelto/screens/home/tests/home_shell_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/screens/home/external_queue_section.h"
#include "zelto/screens/home/home_shell.h"
#include "zelto/screens/home/site_status_group.h"

#include "framework/navigator.h"
#include "framework/toast_host.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

Conversation menuChat(Json m) {
    m["type"] = "direct";
    m["is_participant"] = true;
    m["last_message_at"] = "2026-01-02 10:00:00";
    return Conversation::fromJson(m);
}

// Three chats cover the menu's variants: 5 is a plain one, 50 comes from the site, and 60 has a
// hand-off group with nobody in charge, which is what brings up "leave". The bool parameter
// selects immediate or delayed server answers.
class HomeConversationMenuTest : public HomeShellFixture {
protected:
    void SetUp() override {
        HomeShellFixture::SetUp();
        // Without this the menu of chat 5 would have no "delete" entry to choose.
        ChatController::I().canDeleteConversations = true;
        ChatController::I().conversations.force({
            menuChat(Json{{"id", 5}, {"name", "Aiko"}, {"last_message_preview", "about Aiko"}}),
            menuChat(Json{{"id", 50}, {"name", "Visitor"}, {"source", "site"}}),
            menuChat(Json{{"id", 60}, {"name", "Portal"}, {"external", {{"kind", "site"}, {"has_group", true}}}}),
        });
    }
    HomeShell *makeShell(int width = 1200) { return HomeShellFixture::makeShell(width, QStringLiteral("menu-test")); }
    // Searches all top-level widgets rather than the shell's children, so a menu or dialog in a
    // window of its own is found too. The top-level's own name is compared first because findChild
    // looks only at descendants. Null when nothing matches.
    QWidget *find(const QString &name) const {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (top->objectName() == name) return top;
            else if (auto *w = top->findChild<QWidget *>(name)) return w;
        return nullptr;
    }
    // Waits for the entry to appear, since the menu is opened by a task that is still running. A
    // failed ASSERT here leaves only this helper, not the test that called it.
    void choose(const char *entry) {
        QWidget *row = nullptr;
        ASSERT_TRUE(pumpUntil([&] { return (row = find(QStringLiteral("menu-entry-") + QLatin1String(entry))); }))
            << entry;
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        pumpEvents();
    }
    // Presses a button of the confirmation dialog, waiting for it in the same way as choose. Call
    // it only after an entry that asks first.
    void answer(bool confirm) {
        QPushButton *b = nullptr;
        const QString name = confirm ? QStringLiteral("confirm-dialog-confirm") : QStringLiteral("confirm-dialog-cancel");
        ASSERT_TRUE(pumpUntil([&] { return (b = qobject_cast<QPushButton *>(find(name))); }));
        b->click();
        pumpEvents();
    }
    // Runs the task to its end. The loop is bounded at 200 rounds of a 50ms wait, so a task that
    // never finishes fails the assertion below instead of hanging the test.
    void settle(testing_support::Running<void> &running) {
        // The engine's calls go over real sockets to the fake server: wait for
        // them, moving the clock on for the delayed answers.
        for (int i = 0; i < 200 && !running.done(); ++i) {
            pumpUntil([&] { return running.done(); }, 50ms);
            // Only the delayed variant needs the clock moved.
            if (GetParam()) advance(500ms);
        }
        pumpEvents();
        ASSERT_TRUE(running.done());
    }
    // Picks the recorded requests whose query names the action and gives one "key=value" list for
    // each, in form order. The number of lists is therefore the number of calls made. client_state
    // is left out so that expectations need not spell it out.
    QList<QStringList> sent(const char *action) const {
        QList<QStringList> out;
        for (const RecordedRequest &r : chatServer.requests()) {
            if (r.queryValue(QStringLiteral("action")) != QLatin1String(action)) continue;
            QStringList fields;
            for (const auto &[k, v] : r.form)
                if (k != QLatin1String("action") && k != QLatin1String("client_state")) fields << k + u'=' + v;
            out << fields;
        }
        return out;
    }

    // Built on the inherited window, which therefore exists before the host and outlives it.
    framework::ToastHost host{&window};
};

TEST_P(HomeConversationMenuTest, ChoosingAnEntryCallsTheEngine) {
    struct Case {
        qint64 id;
        const char *entry;
        const char *action;
        QStringList fields;
    };
    // The rows share one shell and build on each other. "unmute" is offered only once the row
    // before it has muted chat 5, site_resolve must come before the chat is archived, and
    // archive_for_me is last because it takes chat 5 out of the list.
    const Case cases[] = {
        {5, "mute", "mute_conversation", {"conversation_id=5", "muted=1"}},
        {5, "unmute", "mute_conversation", {"conversation_id=5", "muted=0"}},
        {50, "site_assign", "assign_conversation", {"conversation_id=50", "chat_id=50"}},
        {50, "site_resolve", "resolve_conversation", {"conversation_id=50", "chat_id=50"}},
        {50, "site_archive", "archive_conversation", {"conversation_id=50", "chat_id=50"}},
        {5, "archive_for_me", "archive_for_me", {"conversation_id=5"}},
    };
    HomeShell *shell = makeShell();
    for (const Case &c : cases) {
        // Drops the previous row's requests; otherwise "unmute" would also see the mute call, as
        // both use mute_conversation.
        chatServer.clearRequests();
        auto running = testing_support::start(HomeShell::conversationMenu(shell, c.id));
        choose(c.entry);
        settle(running);
        // Exactly one request with exactly these fields: a repeated call would add a second list
        // and fail.
        EXPECT_EQ(sent(c.action), QList<QStringList>{c.fields}) << c.entry;
    }
    // Besides the requests, the controller's own state must have followed: muted and then unmuted
    // again, and the site chat ending as archived.
    EXPECT_FALSE(ChatController::I().isMuted(5));
    EXPECT_EQ(ChatController::I().conversation(50)->siteStatus, QStringLiteral("archived"));
    EXPECT_FALSE(ChatController::I().conversation(5).has_value());  // archived for me

    // Pinning is local and the menu then offers to unpin.
    chatServer.clearRequests();
    // Uses chat 60, since chat 5 has just left the list.
    auto pin = testing_support::start(HomeShell::conversationMenu(shell, 60));
    choose("pin");
    settle(pin);
    EXPECT_EQ(ChatController::I().pinnedIds.value(), QSet<qint64>{60});
    // The shell's call controller polls the call endpoint meanwhile; nothing
    // else goes out.
    for (const RecordedRequest &r : chatServer.requests())
        EXPECT_TRUE(r.path.contains(QStringLiteral("chat_calls"))) << r.path.toStdString();
}

// At a width of 420 the menu carries a heading: the chat's name as title and its last message
// preview as subtitle, both taken from the data in SetUp. open_beside must be absent at this
// width.
TEST_P(HomeConversationMenuTest, NarrowSheetNamesTheConversation) {
    HomeShell *shell = makeShell(420);
    auto running = testing_support::start(HomeShell::conversationMenu(shell, 5));
    ASSERT_TRUE(pumpUntil([&] { return find(QStringLiteral("menu-sheet-title")) != nullptr; }));
    EXPECT_EQ(qobject_cast<QLabel *>(find(QStringLiteral("menu-sheet-title")))->text(), QStringLiteral("Aiko"));
    EXPECT_EQ(qobject_cast<QLabel *>(find(QStringLiteral("menu-sheet-subtitle")))->text(), QStringLiteral("about Aiko"));
    EXPECT_EQ(find(QStringLiteral("menu-entry-open_beside")), nullptr);
    choose("open");
    settle(running);
    EXPECT_EQ(ChatController::I().openConversationId, std::optional<qint64>(5));
}

TEST_P(HomeConversationMenuTest, LeaveAndDeleteAskFirst) {
    struct Case {
        qint64 id;
        const char *entry;
        bool confirm;
        const char *action;
        const char *toast;
    };
    // For each entry the declined row comes first, so the confirmed row also shows that declining
    // left the chat and its menu entry in place. A null toast means that none may be showing.
    const Case cases[] = {
        {60, "leave", false, "external_leave", nullptr},
        {60, "leave", true, "external_leave", "You left the conversation."},
        {5, "delete", false, "conversation_delete", nullptr},
        {5, "delete", true, "conversation_delete", "Conversation deleted."},
    };
    HomeShell *shell = makeShell();
    for (const Case &c : cases) {
        chatServer.clearRequests();
        // Without this the toast of the confirmed leave could still be showing when the declined
        // delete expects none.
        host.hideCurrent();
        auto running = testing_support::start(HomeShell::conversationMenu(shell, c.id));
        choose(c.entry);
        // Checked while the dialog is still unanswered: choosing the entry alone must send
        // nothing.
        EXPECT_TRUE(sent(c.action).isEmpty()) << c.entry << " asks before it runs";
        answer(c.confirm);
        settle(running);
        EXPECT_EQ(sent(c.action).size(), c.confirm ? 1 : 0) << c.entry << c.confirm;
        EXPECT_EQ(host.currentText(), c.toast ? QString::fromUtf8(c.toast) : QString()) << c.entry << c.confirm;
    }
}

// The shell is destroyed while its menu is open. The task must still finish, without a
// confirmation dialog and without a request to the server.
TEST_P(HomeConversationMenuTest, AShellThatWentAwayRunsNeitherLeaveNorDelete) {
    for (const char *entry : {"leave", "delete"}) {
        chatServer.clearRequests();
        QPointer<HomeShell> shell = makeShell();
        // Chat 60 is the one that offers "leave" and chat 5 the one that offers "delete".
        auto running = testing_support::start(HomeShell::conversationMenu(shell, QLatin1String(entry) == QLatin1String("leave") ? 60 : 5));
        ASSERT_TRUE(pumpUntil([&] { return find(QStringLiteral("menu-entry-") + QLatin1String(entry)) != nullptr; }));
        delete shell.data();
        pumpEvents();
        // The menu may or may not outlive the shell. If its row is still there it is clicked, and
        // even that must lead to nothing.
        if (QWidget *row = find(QStringLiteral("menu-entry-") + QLatin1String(entry)))
            QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        settle(running);
        EXPECT_EQ(find(QStringLiteral("confirm-dialog-confirm")), nullptr) << entry;
        EXPECT_TRUE(sent("external_leave").isEmpty() && sent("conversation_delete").isEmpty()) << entry;
    }
}

TEST_P(HomeConversationMenuTest, AQueueItemOpensItsConversationOnlyWhileTheShellRemains) {
    // Thread 8 is refused with a message; any other thread is opened as conversation thread times
    // ten, so 7 gives 70 and 9 gives 90. Requests for other actions get a plain ok.
    chatServer.setFallback([](const RecordedRequest &r) {
        Json body{{"ok", true}};
        if (r.queryValue(QStringLiteral("action")) == QLatin1String("external_open")) {
            const QString thread = r.formValue(QStringLiteral("thread_id"));
            if (thread == u"8")
                body = Json{{"ok", false}, {"message", "Someone else took this visitor."}};
            else
                body = Json{{"ok", true},
                            {"conversation_id", thread.toLongLong() * 10},
                            {"conversation", {{"id", thread.toLongLong() * 10}, {"type", "direct"}, {"source", "site"},
                                              {"name", "Visitor"}, {"is_participant", true}}}};
        }
        FakeResponse answer = FakeResponse::json(body);
        if (GetParam()) answer.delay = 500ms;
        return answer;
    });
    // Parses a one-item queue and returns that item by value, so it does not depend on the
    // temporary queue it came from.
    const auto item = [](int thread) {
        return ExternalQueue::fromJson(Json{{"items", {{{"thread_id", thread}, {"kind", "site"}, {"is_participant", false}}}}})
            ->items.front();
    };
    QStringList toasts;
    auto sub = ChatController::I().toasts.listen([&toasts](const QString &t) { toasts << t; });
    HomeShell *shell = makeShell();

    auto taken = testing_support::start(openQueueItem(shell, item(7)));
    settle(taken);
    EXPECT_EQ(ChatController::I().openConversationId, 70);
    EXPECT_EQ(sent("external_open"), (QList<QStringList>{{"thread_id=7", "ui_lang=en"}}));

    // The refusal must leave 70 open and pass the server's own message on as a toast.
    auto refused = testing_support::start(openQueueItem(shell, item(8)));
    settle(refused);
    EXPECT_EQ(ChatController::I().openConversationId, 70);  // nothing else opened
    EXPECT_TRUE(toasts.contains(QStringLiteral("Someone else took this visitor."))) << toasts.join(u'|').toStdString();

    auto late = testing_support::start(openQueueItem(shell, item(9)));
    // No events are pumped between the start and this delete, so in both variants the shell is
    // gone before the answer is handled. The task has to finish without opening 90.
    delete shell;  // gone while the server answers
    settle(late);
    EXPECT_NE(ChatController::I().openConversationId, 90);
}

// Runs every test of the suite twice; the lambda makes the variant readable in the test name.
INSTANTIATE_TEST_SUITE_P(Answers, HomeConversationMenuTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "delayed" : "immediate"; });

TEST(SiteStatusGroupTest, OptionsInBucketOrderWithCountsAndPendingHighlighted) {
    // The language is shared by the whole process, and the title below is compared in English. The
    // old value is put back at the end, which is always reached after a failed check because
    // EXPECT does not return early.
    const QString savedLang = AppLang::current();
    AppLang::code().set(QStringLiteral("en"));
    SiteBucketCounts counts;
    counts.add(QStringLiteral("pending"), 2);
    counts.add(QStringLiteral("resolved"));
    counts.add(QStringLiteral("closed"), 4);  // outside the five: not an option
    QString picked;
    const FilterGroupSpec spec =
        siteStatusGroupSpec(counts, QStringLiteral("active"), [&picked](const QString &v) { picked = v; });
    EXPECT_EQ(spec.id, QStringLiteral("status"));
    EXPECT_EQ(spec.title, QStringLiteral("Status"));
    EXPECT_EQ(spec.value, QStringLiteral("active"));
    EXPECT_EQ(spec.defaultValue, QStringLiteral("all"));
    QStringList values, labels;
    QList<int> shown;
    QList<bool> highlighted;
    for (const FilterOpt &o : spec.options) {
        values << o.value;
        labels << o.label;
        // A missing count is recorded as -1, which keeps it apart from a real count of 0.
        shown << o.count.value_or(-1);
        highlighted << o.highlight;
    }
    EXPECT_EQ(values, siteBuckets());
    EXPECT_EQ(labels, (QStringList{siteFilterLabel(QStringLiteral("pending")), siteFilterLabel(QStringLiteral("active")), siteFilterLabel(QStringLiteral("resolved")),
                                   siteFilterLabel(QStringLiteral("archived")), siteFilterLabel(QStringLiteral("all"))}));
    // In the order pending, active, resolved, archived, all: 2 were added as pending and 1, the
    // default amount, as resolved. Buckets without entries show 0, and "all" is not a sum of the
    // others.
    EXPECT_EQ(shown, (QList<int>{2, 0, 1, 0, 0}));
    EXPECT_EQ(highlighted, (QList<bool>{true, false, false, false, false}));
    // Filtered to another bucket while some are pending: the bar's amber dot.
    EXPECT_TRUE(FilterBarState::of({spec}).attention);
    // Choosing an option must hand its value to the callback given to siteStatusGroupSpec.
    spec.onChange(QStringLiteral("pending"));
    EXPECT_EQ(picked, QStringLiteral("pending"));
    AppLang::code().set(savedLang);
}

} // namespace
} // namespace zelto::test
