// The visitor menu and its sheets against the fake chat server, answers
// immediate and delayed: the entries by conversation kind, permissions and
// state; the tag, archive, reopen, leave and delete steps; and per sheet
// the form sent (fields present or absent by input), the answer, the toast,
// the refresh, refusals and failures that keep what was typed, a double
// press that sends once and answers that come after the sheet closed.

#include "zelto/core/tests/engine_ops_fixture.h"

#include "zelto/core/session.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/visitor_flow_dialogs.h"
#include "zelto/screens/visitor_sheets.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/person_tile.h"

#include "framework/navigator.h"
#include "framework/toast_host.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace zelto::test {
namespace {

using testing_support::pumpEvents;
using testing_support::pumpUntil;

// Tests the visitor menu and its sheets, first as a table over siteMoreEntries() and then as whole
// flows through real widgets. A flow starts as a coroutine that stays suspended while its menu or
// sheet is open; the test clicks what appears, drives the event loop until a state holds, and then
// reads the form sent, the toast, the page on top and the refresh calls. Answers are queued by
// action before the step that uses them. The language and the date picker hook are global, so they
// are put back after the tests.
Conversation visitorChat(Json m) {
    m["type"] = "direct";
    // A case may set its own participant flag, name and id, and only missing ones are filled in.
    // The type and the last message time are overwritten whatever the case gives.
    if (!m.contains("is_participant")) m["is_participant"] = true;
    m["last_message_at"] = "2026-12-15 09:00:00";
    if (!m.contains("name")) m["name"] = "Visitor";
    if (!m.contains("id")) m["id"] = 50;
    return Conversation::fromJson(std::move(m));
}

// An entry as "value", then "§" and its section, "|" for a divider above,
// "✓" when ticked, "!" when dangerous.
QString describe(const MenuEntry &e) {
    // The marks are added in a fixed order, section, divider, tick and danger, so the expected
    // texts must use it too: a ticked entry that opens the tag section reads "unmark§TAG|✓".
    QString out = e.value;
    if (!e.section.isEmpty()) out += u'§' + e.section;
    if (e.separator) out += u'|';
    if (e.checked) out += QStringLiteral("✓");
    if (e.danger) out += u'!';
    return out;
}

class VisitorMenuTableTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        language_ = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        signIn(QStringLiteral("tok-1"), 7);
    }
    void TearDown() override {
        AppLang::code().set(language_);
        ApiFixture::TearDown();
    }
    QString language_;
};

TEST_F(VisitorMenuTableTest, EntriesFollowTheConversationThePermissionsAndTheState) {
    const QStringList head{"profile§CLIENT", "lead", "group§TEAM|", "email"};
    // The tag entries of a visitor without a tag. Only the first entry of a section carries the
    // section name and the divider, so cases that change the first entry have to move both marks.
    const QStringList tags{"mark_client§TAG|", "mark_supplier"};
    // The service is held by user 9 while user 7 is signed in, so the signed-in participant is not
    // the assignee and may leave.
    const Json group{{"kind", "site"}, {"has_group", true}, {"assigned_user_id", 9}};
    struct Case {
        const char *name;
        Json conversation;
        SiteMenuFacts facts;
        bool mayDelete;
        QStringList tail;  // after the head
    };
    // The current tag's entry turns into a ticked "unmark" in the same place. A closed
    // conversation offers reopen only with a thread: thread 90 gives it, while thread 0 leaves the
    // service section out. Leave needs a participant who is not the assignee. The external
    // assignee decides first, and an external 0 falls back to the conversation's own
    // assigned_user_id, which is 7 in that case and takes leave away. Where leave is offered it
    // comes first and carries the SERVICE mark in place of archive or reopen.
    const Case cases[] = {
        {"open, all allowed", {{"source", "site"}, {"site_status", "open"}}, {}, false,
         QStringList{"task"} + tags + QStringList{"archive§SERVICE|"}},
        {"no status counts as open; no task; a client; may delete", {{"source", "site"}}, {false, "client"}, true,
         {"unmark§TAG|✓", "mark_supplier", "archive§SERVICE|", "delete|!"}},
        {"resolved with a thread, a supplier", {{"source", "site"}, {"site_status", "resolved"}, {"thread_id", 90}}, {true, "supplier"}, false,
         {"task", "mark_client§TAG|", "unmark✓", "reopen§SERVICE|"}},
        {"closed without a thread", {{"source", "site"}, {"site_status", "archived"}, {"thread_id", 0}}, {}, false,
         QStringList{"task"} + tags},
        {"a participant who is not the assignee may leave", {{"source", "portal"}, {"external", group}}, {}, true,
         QStringList{"task"} + tags + QStringList{"leave§SERVICE|", "archive", "delete|!"}},
        {"leave with a closed thread", {{"source", "portal"}, {"external", group}, {"site_status", "resolved"}, {"thread_id", 4}}, {}, false,
         QStringList{"task"} + tags + QStringList{"leave§SERVICE|", "reopen"}},
        {"the assignee of the service cannot leave",
         {{"source", "portal"}, {"external", {{"kind", "site"}, {"has_group", true}, {"assigned_user_id", 7}}}}, {}, false,
         QStringList{"task"} + tags + QStringList{"archive§SERVICE|"}},
        {"without the external assignee the conversation's own decides",
         {{"source", "portal"}, {"assigned_user_id", 7}, {"external", {{"kind", "site"}, {"has_group", true}, {"assigned_user_id", 0}}}}, {},
         false, QStringList{"task"} + tags + QStringList{"archive§SERVICE|"}},
        {"not a participant", {{"source", "portal"}, {"is_participant", false}, {"external", group}}, {}, false,
         QStringList{"task"} + tags + QStringList{"archive§SERVICE|"}},
    };
    for (const Case &c : cases) {
        QStringList shown;
        for (const MenuEntry &e : siteMoreEntries(visitorChat(c.conversation), c.facts, c.mayDelete)) shown << describe(e);
        EXPECT_EQ(shown, head + c.tail) << c.name;
    }
    // The tags name themselves in full and carry the key without "mark_".
    const QList<MenuEntry> entries = siteMoreEntries(visitorChat(Json{{"source", "site"}}), {}, false);
    // The head fills places 0 to 3 and the task entry place 4, so the two tags stand at 5 and 6.
    EXPECT_EQ(entries[5].label, QStringLiteral("Mark as client"));
    EXPECT_EQ(entries[6].label, QStringLiteral("Mark as supplier"));
}

// ---- against the fake server

class VisitorFlowsTest : public EngineOpsFixture {
protected:
    void SetUp() override {
        EngineOpsFixture::SetUp();
        language_ = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        window_ = std::make_unique<QWidget>();
        window_->resize(1000, 760);
        nav_ = new framework::Navigator(window_.get());
        nav_->resize(1000, 760);
        nav_->makeRoot();
        host_ = new framework::ToastHost(window_.get());
        // The room above the home page, so that a step that ends the conversation can close it.
        framework::detach(nav_->push(new QWidget, QStringLiteral("home")));
        // Kept as a raw pointer because the navigator holds the page. A test that deletes the room
        // itself has to clear the pointer.
        room_ = new QWidget;
        framework::detach(nav_->push(room_, QStringLiteral("room")));
        window_->show();
        pumpEvents();
        const auto user = [](qint64 id, const char *name, bool bot = false, bool guest = false) {
            ChatUser u;
            u.id = id;
            u.name = QString::fromLatin1(name);
            u.isBot = bot;
            u.isGuest = guest;
            return u;
        };
        // The mix shows what each list filters and how it sorts: the signed-in user 7, a bot, a
        // guest, and a name in lower case, all given out of order.
        engine().contacts.force({user(3, "chloe Martin"), user(2, "Bruno Silva"), user(7, "Demo User"), user(8, "Desk Bot", true),
                                 user(9, "Guest Visitor", false, true), user(4, "Aiko Tanaka")});
        // The conversation has thread 90 from the start, so the archive test can go on to reopen
        // it.
        engine().conversations.force({visitorChat(Json{{"source", "site"}, {"site_status", "open"}, {"thread_id", 90}})});
        engine().canDeleteConversations = true;
    }
    void TearDown() override {
        // The task test puts in a picker that refers to its own local variables, so the hook must
        // not outlive that test.
        SiteTaskSheet::pickDate = &SiteTaskSheet::calendarDialog;
        // The window and the sheets in it go while the engine still exists, and the pump lets
        // their pending events run before the fixture is taken down.
        window_.reset();
        pumpEvents();
        AppLang::code().set(language_);
        EngineOpsFixture::TearDown();
    }

    // Reads the engine's state at the time of the call, so a menu opened after a step sees what
    // that step changed. Conversation 50 has to exist; after a hand-off that ends the user's part
    // it does not.
    Conversation chat() const { return *engine().conversation(50); }
    template <typename T = QWidget>
    // The shown widget of that name, in any window.
    T *find(const QString &name) const {
        // A sheet may be a window of its own or a child of the main window, so each window is
        // compared first and its descendants after it. Hidden widgets are skipped, so a closed
        // sheet that is not yet deleted does not count as open.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) continue;
            if (top->objectName() == name && qobject_cast<T *>(top)) return qobject_cast<T *>(top);
            for (T *w : top->findChildren<T *>(name))
                if (w->isVisible()) return w;
        }
        return nullptr;
    }
    // A failed wait inside driveUntil() ends only that method, so nullptr can still come back
    // here. The click helpers check for it, and tests that use the pointer directly assert it
    // first.
    template <typename T = QWidget>
    T *waitFor(const QString &name) {
        T *w = nullptr;
        driveUntil([&] { return (w = find<T>(name)) != nullptr; });
        return w;
    }
    static void click(QWidget *w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // QTest sends the event straight to the widget it is given, so a click on the outer BusyButton
    // would not reach the button inside it. The cast is not checked: the argument has to be a
    // BusyButton.
    static void clickButtonOf(QWidget *busyButton) {
        ASSERT_NE(busyButton, nullptr);
        auto *b = static_cast<BusyButton *>(busyButton)->button();
        QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
    }
    // The people are rows of a model, not widgets, so a row is found by the id in its data. It is
    // scrolled into view first, because the rectangle of a row out of sight lies outside the
    // viewport, which is where an item view takes its mouse clicks.
    static void clickPerson(SitePeopleList *list, qint64 id) {
        ASSERT_NE(list, nullptr);
        QAbstractItemModel *model = list->view()->model();
        for (int i = 0; i < model->rowCount(); ++i)
            if (model->index(i, 0).data(PersonTileData::IdRole).toLongLong() == id) {
                const QModelIndex index = model->index(i, 0);
                list->view()->scrollTo(index);
                QTest::mouseClick(list->view()->viewport(), Qt::LeftButton, {}, list->view()->visualRect(index).center());
                return;
            }
        ADD_FAILURE() << "no row for " << id;
    }
    // Runs the event loop until `done` holds, letting every request that
    // arrives meanwhile have its answer.
    void driveUntil(const std::function<bool()> &done) {
        // Each round waits for the condition or for a request beyond those already counted. A flow
        // that sends three requests one after another thus takes three rounds, and 20 rounds are
        // the limit before the wait fails.
        std::size_t answered = 0;
        for (int i = 0; i < 20 && !done(); ++i) {
            ASSERT_TRUE(pumpUntil([&] { return done() || requestCount() > answered; }));
            if (done()) break;
            // Counted before the clock moves, so a request sent while the earlier answer arrives
            // still counts as new in the next round.
            answered = requestCount();
            if (delayed()) advance(kServerDelay);
        }
        ASSERT_TRUE(done());
        pumpEvents();
    }
    // Stops as soon as the request is out, before the clock is moved for it. With delayed answers
    // the request is therefore still unanswered on return, which the test that closes a sheet
    // early depends on. The count covers the whole test, not the time since the last call.
    void untilSent(const char *action, int count = 1) {
        driveUntil([&] { return actions().count(QLatin1String(action)) >= count; });
    }
    // A toast with the same text that is still on screen would end the wait at once, so a test
    // that expects a new one should hide the old one first.
    void untilToast(const QString &text) { driveUntil([&] { return host_->currentText() == text; }); }
    // Lets a request sent now have its answer.
    void answerAll() {
        // For checks that something does not happen, where no condition can end the wait. Four
        // rounds of 30 ms leave room for a request that follows from an earlier answer, and with
        // delayed answers each round also moves the clock by one server delay.
        for (int i = 0; i < 4; ++i) {
            pumpUntil([] { return false; }, std::chrono::milliseconds(30));
            if (delayed()) advance(kServerDelay);
        }
        pumpEvents();
    }

    QString language_;
    std::unique_ptr<QWidget> window_;
    framework::Navigator *nav_ = nullptr;
    framework::ToastHost *host_ = nullptr;
    QWidget *room_ = nullptr;
    QList<qint64> opened_;
};

TEST_P(VisitorFlowsTest, TheMenuAsksWhatTheUserMayDoAndTagsTheVisitor) {
    answers["website_profile"] = {FakeResponse::json(Json{{"ok", true},
                                                          {"permissions", {{"create_task", false}}},
                                                          {"profile", {{"crm_kind", "client"}}}})};
    // Taken in order: the first answers the unmark, the other two the rounds of the loop below,
    // one refused with ok false and one failed with status 503.
    answers["website_mark_kind"] = {FakeResponse::json(Json{{"ok", true}}),
                                    FakeResponse::json(Json{{"ok", false}, {"message", "Tags are locked for this visitor."}}),
                                    FakeResponse::json(Json{{"message", "Try later."}}, 503)};
    const auto open = [this](qint64 id) { opened_ << id; };
    // The flow stays suspended until the menu has closed and the chosen step has finished, which
    // is why the test later waits for done() before it goes on.
    auto running = testing_support::start(showSiteMoreMenu(room_, chat(), nullptr, open));
    QWidget *unmark = waitFor(QStringLiteral("menu-entry-unmark"));
    EXPECT_EQ(formOf("website_profile"), (QStringList{"conversation_id=50", "ui_lang=en"}));
    // The profile denies create_task and names the visitor a client, so the task entry is missing
    // and "unmark" takes the place of "mark_client".
    EXPECT_EQ(find(QStringLiteral("menu-entry-task")), nullptr);
    EXPECT_NE(find(QStringLiteral("menu-entry-mark_supplier")), nullptr);
    EXPECT_TRUE(unmark->property("checked").toBool());
    EXPECT_FALSE(find(QStringLiteral("menu-entry-mark_supplier"))->property("checked").toBool());
    click(unmark);
    untilToast(QStringLiteral("Tag saved."));
    // Removing a tag uses the same action as setting one, with an empty kind. The field is sent
    // empty and not left out.
    EXPECT_EQ(formOf("website_mark_kind"), (QStringList{"conversation_id=50", "kind=", "ui_lang=en"}));
    driveUntil([&] { return running.done(); });

    // A refusal ("ok": false) and a failure say the server's word, never "Tag saved.".
    for (const char *said : {"Tags are locked for this visitor.", "Try later."}) {
        host_->hideCurrent();
        auto again = testing_support::start(showSiteMoreMenu(room_, chat(), nullptr, open));
        click(waitFor(QStringLiteral("menu-entry-mark_supplier")));
        untilToast(QString::fromLatin1(said));
        EXPECT_EQ(formOf("website_mark_kind"), (QStringList{"conversation_id=50", "kind=supplier", "ui_lang=en"}));
        driveUntil([&] { return again.done(); });
    }
    EXPECT_EQ(actions().count(QStringLiteral("website_mark_kind")), 3);
    EXPECT_TRUE(opened_.isEmpty());
}

TEST_P(VisitorFlowsTest, AProfileThatFailsOrHasAnotherShapeOffersTheEntriesThatNeedNoPermission) {
    // Three ways to get no usable profile: a failed request, a refusal, and an ok answer whose
    // permissions and profile have the wrong types. Each must lead to the same menu, with the task
    // entry offered and no tag ticked.
    const QList<FakeResponse> replies{FakeResponse::json(Json{{"message", "down"}}, 500),
                                      FakeResponse::json(Json{{"ok", false}, {"message", "No."}}),
                                      FakeResponse::json(Json{{"ok", true}, {"permissions", "all"}, {"profile", Json::array()}})};
    for (const FakeResponse &reply : replies) {
        answers["website_profile"] = {reply};
        auto running = testing_support::start(showSiteMoreMenu(room_, chat(), nullptr, {}));
        waitFor(QStringLiteral("menu-entry-task"));
        EXPECT_NE(find(QStringLiteral("menu-entry-mark_client")), nullptr);
        EXPECT_EQ(find(QStringLiteral("menu-entry-unmark")), nullptr);
        EXPECT_EQ(host_->currentText(), QString());  // silent
        QWidget *menu = find(QStringLiteral("adaptive-menu"));
        ASSERT_NE(menu, nullptr);
        // The key goes to the widget with the focus if the menu has one, as a real key press
        // would. Without closing the menu the flow would stay suspended and the wait below would
        // fail.
        QTest::keyClick(menu->focusWidget() ? menu->focusWidget() : menu, Qt::Key_Escape);
        driveUntil([&] { return running.done(); });
    }
}

TEST_P(VisitorFlowsTest, AViewGoneWhileTheProfileLoadsOpensNoMenu) {
    auto running = testing_support::start(showSiteMoreMenu(room_, chat(), nullptr, {}));
    // The room is deleted while the flow still waits for the profile, so the answer finds the
    // widget it was started for gone. The pointer is cleared because it no longer points to
    // anything.
    delete room_;
    room_ = nullptr;
    driveUntil([&] { return running.done(); });
    EXPECT_EQ(find(QStringLiteral("adaptive-menu")), nullptr);
    EXPECT_EQ(find(QStringLiteral("adaptive-menu-sheet")), nullptr);
}

TEST_P(VisitorFlowsTest, AViewHiddenWhileTheProfileLoadsOpensNoMenuOverTheConversationShownNow) {
    // The bar of a room the user left for another conversation: the room stays, hidden inside its page.
    auto *bar = new QWidget(room_);
    bar->show();
    pumpEvents();
    auto running = testing_support::start(showSiteMoreMenu(bar, chat(), nullptr, {}));
    bar->hide();
    // Also stops when a menu does open, so that mistake is reported by the checks below and not by
    // a wait that runs out.
    driveUntil([&] { return running.done() || find(QStringLiteral("adaptive-menu")) || find(QStringLiteral("adaptive-menu-sheet")); });
    EXPECT_EQ(find(QStringLiteral("adaptive-menu")), nullptr);
    EXPECT_EQ(find(QStringLiteral("adaptive-menu-sheet")), nullptr);
    EXPECT_TRUE(running.done());
    // The whole list is compared: the profile was asked for, and nothing was sent after it.
    EXPECT_EQ(actions(), QStringList{QStringLiteral("website_profile")});
    // Reached with a menu only when the checks above have failed. Closing it lets the flow end, so
    // the test does not leave a suspended coroutine behind.
    if (QWidget *menu = find(QStringLiteral("adaptive-menu"))) QTest::keyClick(menu->focusWidget() ? menu->focusWidget() : menu, Qt::Key_Escape);
    driveUntil([&] { return running.done(); });
}

TEST_P(VisitorFlowsTest, ArchiveReopenLeaveAndDeleteRunThroughTheEngine) {
    // Archive: the engine's own toast and a forced refresh.
    auto archive = testing_support::start(showSiteMoreMenu(room_, chat(), nullptr, {}));
    click(waitFor(QStringLiteral("menu-entry-archive")));
    driveUntil([&] { return archive.done(); });
    EXPECT_EQ(formOf("archive_conversation"), (QStringList{"conversation_id=50", "chat_id=50"}));
    // The next menu is built from this state: archived together with thread 90 is what makes it
    // offer reopen.
    EXPECT_EQ(engine().conversation(50)->siteStatus, QStringLiteral("archived"));
    EXPECT_TRUE(calls.contains(QStringLiteral("refresh:1")));

    // Reopen of the closed thread.
    auto reopen = testing_support::start(showSiteMoreMenu(room_, chat(), nullptr, {}));
    click(waitFor(QStringLiteral("menu-entry-reopen")));
    driveUntil([&] { return reopen.done(); });
    EXPECT_EQ(formOf("website_reopen"), QStringList{"thread_id=90"});

    // Leave: asks first; a refusal keeps the page, a leave closes it.
    engine().upsertConversation(visitorChat(Json{{"source", "portal"}, {"external", {{"kind", "site"}, {"has_group", true}}}}));
    // The first attempt is refused and the second accepted. The loop below runs once for each and
    // expects one request after the first and two after the second.
    answers["external_leave"] = {FakeResponse::json(Json{{"ok", false}, {"message", "You hold this service."}}),
                                 FakeResponse::json(Json{{"ok", true}})};
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto leave = testing_support::start(showSiteMoreMenu(room_, chat(), nullptr, {}));
        click(waitFor(QStringLiteral("menu-entry-leave")));
        click(waitFor<QPushButton>(QStringLiteral("confirm-dialog-confirm")));
        driveUntil([&] { return leave.done(); });
        EXPECT_EQ(actions().count(QStringLiteral("external_leave")), attempt + 1);
        if (attempt == 0) {
            EXPECT_EQ(nav_->currentPage(), room_);
            // The refusal's text comes from work that runs apart from the flow, so done() does not
            // cover it. It is read from the fixture's list of toasts, while the success text below
            // is read from the toast host.
            settleDetached();
            EXPECT_TRUE(toasts.contains(QStringLiteral("You hold this service."))) << toasts.join(u'|').toStdString();
        } else {
            EXPECT_EQ(host_->currentText(), QStringLiteral("You left the conversation."));
            EXPECT_NE(nav_->currentPage(), room_);
        }
    }
}

TEST_P(VisitorFlowsTest, DeleteAsksInItsDangerFormAndADismissedQuestionSendsNothing) {
    auto cancel = testing_support::start(showSiteMoreMenu(room_, chat(), nullptr, {}));
    click(waitFor(QStringLiteral("menu-entry-delete")));
    auto *text = waitFor<QLabel>(QStringLiteral("confirm-dialog-message"));
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().contains(QStringLiteral("\"Visitor\""))) << text->text().toStdString();
    click(find<QPushButton>(QStringLiteral("confirm-dialog-cancel")));
    // The flow has to end before the absence of a delete request means anything; until then one
    // could still follow.
    driveUntil([&] { return cancel.done(); });
    EXPECT_FALSE(actions().contains(QStringLiteral("conversation_delete")));
    EXPECT_EQ(nav_->currentPage(), room_);

    auto remove = testing_support::start(showSiteMoreMenu(room_, chat(), nullptr, {}));
    click(waitFor(QStringLiteral("menu-entry-delete")));
    click(waitFor<QPushButton>(QStringLiteral("confirm-dialog-confirm")));
    driveUntil([&] { return remove.done(); });
    EXPECT_EQ(formOf("conversation_delete").first(), QStringLiteral("conversation_id=50"));
    EXPECT_EQ(host_->currentText(), QStringLiteral("Conversation deleted."));
    EXPECT_NE(nav_->currentPage(), room_);
}

// ---- profile and lead

Json fullProfile() {
    // The odd values each test a rule. A blank assignee and a message count of 0 give no row, and
    // an empty pre_registration counts as no lead. The history holds a plain text to be skipped,
    // an id written as text, an id that is no number and an entry without an id.
    return Json{{"ok", true},
                {"permissions", {{"create_task", true}}},
                {"profile",
                 {{"name", "Haruto Sato"},
                  {"thread_id", 97361},
                  {"company", "Sato Kougyou"},
                  {"crm_kind", "supplier"},
                  {"email", "haruto@sato.example"},
                  {"phone", "+81 52 555 0101"},
                  {"locale", "ja"},
                  {"origin", {{"external_kind", "supplier"}, {"page_url", "https://orvane.example/bulk"}}},
                  {"department_name", "Sales"},
                  {"assigned_user_name", "  "},
                  {"device", "Chrome"},
                  {"created_at", "2026-12-15 09:12:00"},
                  {"message_count", 0},
                  {"first_message", "Can I order 200 units?"}}},
                {"lead", {{"available", true}, {"can_edit", true}, {"pre_registration", Json::object()}, {"ai_lead", {{"summary", "Wants 200."}}}}},
                {"history", Json::array({Json{{"name", "Old chat"}, {"created_at", "2026-12-12"}, {"preview", "Hi"}, {"match", "email"},
                                              {"conversation_id", "7364"}},
                                         "not a map",
                                         Json{{"name", "Phone"}, {"match", "company"}, {"conversation_id", "abc"}},
                                         Json{{"name", "None"}}})}};
}

QString valueOf(QWidget *row) {
    if (!row) return QStringLiteral("<none>");
    if (auto *l = row->findChild<QLabel *>(QStringLiteral("site-profile-value"))) return l->text();
    if (auto *b = row->findChild<QPushButton *>(QStringLiteral("site-profile-value"))) return b->text();
    return {};
}

TEST_P(VisitorFlowsTest, TheProfileShowsItsRowsLeadAndHistory) {
    answers["website_profile"] = {FakeResponse::json(fullProfile())};
    // Used in order by the three lead steps below: a create that finds an existing lead, a status
    // change that is refused, and the same change accepted.
    answers["website_lead"] = {
        FakeResponse::json(Json{{"ok", true},
                                {"existing", true},
                                {"lead",
                                 {{"available", true},
                                  {"can_edit", true},
                                  {"pre_registration", {{"name", "Haruto"}, {"company_name", "Sato Kougyou"}, {"status", "new"}, {"url", "https://r.example/l/1"}}}}}}),
        FakeResponse::json(Json{{"ok", false}, {"message", "Approving needs a manager."}}),
        FakeResponse::json(Json{{"ok", true},
                                {"lead",
                                 {{"available", true},
                                  {"can_edit", true},
                                  {"pre_registration", {{"name", "Haruto"}, {"status", "approved"}, {"converted_client_id", 5}}}}}})};
    auto running = testing_support::start(showSiteProfile(room_, chat(), false, [this](qint64 id) { opened_ << id; }));
    auto *sheet = waitFor<SiteProfileSheet>(QStringLiteral("site-profile-sheet"));
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(sheet->findChild<QWidget *>(QStringLiteral("site-profile-spinner")), nullptr);
    driveUntil([&] { return !sheet->loading(); });
    EXPECT_EQ(formOf("website_profile"), (QStringList{"conversation_id=50", "ui_lang=en"}));
    // Looks the row up on each call, because an answer to a lead step may rebuild the rows and an
    // earlier pointer could then be stale.
    const auto row = [&](const char *key) { return sheet->findChild<QWidget *>(QStringLiteral("site-profile-row-") + QLatin1String(key)); };
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("site-profile-name"))->text(), QStringLiteral("Haruto Sato"));
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("site-profile-company"))->text(), QStringLiteral("Sato Kougyou"));
    EXPECT_EQ(sheet->findChild<Pill *>(QStringLiteral("site-profile-tag"))->text(), QStringLiteral("Supplier"));
    EXPECT_EQ(valueOf(row("email")), QStringLiteral("haruto@sato.example"));
    EXPECT_EQ(valueOf(row("language")), QStringLiteral("Japanese"));
    EXPECT_EQ(valueOf(row("origin")), QStringLiteral("Supplier portal"));
    EXPECT_EQ(row("assignee"), nullptr);  // blank
    EXPECT_EQ(row("messages"), nullptr);  // 0
    EXPECT_EQ(sheet->findChild<QLabel *>(QStringLiteral("site-profile-first-message"))->text(), QStringLiteral("Can I order 200 units?"));
    EXPECT_NE(sheet->findChild<QWidget *>(QStringLiteral("site-lead-ai")), nullptr);
    EXPECT_NE(sheet->findChild<QWidget *>(QStringLiteral("site-lead-none")), nullptr);
    // Three history rows (the text is skipped); only the numeric id opens.
    EXPECT_NE(sheet->findChild<QWidget *>(QStringLiteral("site-history-2")), nullptr);
    // The rows are numbered after the skipping, not by their place in the answer. The four entries
    // of the array give rows 0 to 2, and "Phone", third in the array, is row 1.
    EXPECT_EQ(sheet->findChild<QWidget *>(QStringLiteral("site-history-3")), nullptr);
    EXPECT_EQ(sheet->findChild<QWidget *>(QStringLiteral("site-history-1"))->property("conversationId").toLongLong(), 0);

    // Create a lead that existed: linked, its chips offered.
    click(sheet->findChild<QPushButton *>(QStringLiteral("site-lead-create")));
    // The answer can arrive only through the event loop, which has not run on since the click, so
    // the sheet must still be busy in both modes.
    EXPECT_TRUE(sheet->busy());
    untilToast(QStringLiteral("Lead already existed — linked to the conversation."));
    EXPECT_EQ(formOf("website_lead"), (QStringList{"conversation_id=50", "op=create", "ui_lang=en"}));
    EXPECT_FALSE(sheet->busy());
    EXPECT_EQ(valueOf(row("lead")), QStringLiteral("Haruto · Sato Kougyou"));
    EXPECT_EQ(valueOf(row("status")), QStringLiteral("New"));
    auto *current = sheet->findChild<QPushButton *>(QStringLiteral("site-lead-chip-new"));
    ASSERT_NE(current, nullptr);
    EXPECT_TRUE(current->isChecked());
    // The chip of the present status is ticked and cannot be pressed, so the sheet offers no
    // change to the status the lead already has.
    EXPECT_FALSE(current->isEnabled());
    EXPECT_NE(sheet->findChild<QWidget *>(QStringLiteral("site-profile-row-email")), nullptr);  // the rest stays

    // A refused status change keeps the lead as it was.
    click(sheet->findChild<QPushButton *>(QStringLiteral("site-lead-chip-approved")));
    untilToast(QStringLiteral("Approving needs a manager."));
    EXPECT_EQ(formOf("website_lead"), (QStringList{"conversation_id=50", "op=status", "status=approved", "ui_lang=en"}));
    EXPECT_EQ(valueOf(row("status")), QStringLiteral("New"));
    click(sheet->findChild<QPushButton *>(QStringLiteral("site-lead-chip-approved")));
    untilToast(QStringLiteral("Lead status updated."));
    EXPECT_EQ(valueOf(row("status")), QStringLiteral("Approved"));
    EXPECT_EQ(valueOf(row("converted")), QStringLiteral("Became a client"));

    // A history row closes the sheet and opens its conversation.
    click(sheet->findChild<QWidget *>(QStringLiteral("site-history-0")));
    driveUntil([&] { return running.done(); });
    // The id came as the text "7364" and reaches the callback as a number.
    EXPECT_EQ(opened_, QList<qint64>{7364});
}

TEST_P(VisitorFlowsTest, OnANarrowWindowTheLeadChipsAndTheButtonWrapInsideTheSheet) {
    // The window is narrowed before the sheet opens, so the sheet is laid out for 340 pixels from
    // the start.
    window_->resize(340, 760);
    nav_->resize(340, 760);
    pumpEvents();
    Json profile = fullProfile();
    profile["lead"] = Json{{"available", true},
                           {"can_edit", true},
                           {"pre_registration", {{"name", "Haruto"}, {"status", "new"}, {"url", "https://r.example/l/1"}}}};
    answers["website_profile"] = {FakeResponse::json(profile)};
    auto running = testing_support::start(showSiteProfile(room_, chat(), true, {}));
    auto *sheet = waitFor<SiteProfileSheet>(QStringLiteral("site-profile-sheet"));
    ASSERT_NE(sheet, nullptr);
    driveUntil([&] { return !sheet->loading(); });
    auto *controls = sheet->findChild<QWidget *>(QStringLiteral("site-lead-controls"));
    ASSERT_NE(controls, nullptr);
    ASSERT_LE(sheet->width(), 340);
    // Every chip and the button lie inside their row, the row inside the
    // sheet, none over another; they need more than one line here.
    const QRect inSheet(controls->mapTo(sheet, QPoint(0, 0)), controls->size());
    EXPECT_TRUE(sheet->rect().contains(inSheet)) << "the row at " << inSheet.x() << "+" << inSheet.width();
    QList<QRect> boxes;
    for (const char *name : {"site-lead-chip-new", "site-lead-chip-approved", "site-lead-chip-archived", "site-lead-open"}) {
        auto *w = controls->findChild<QPushButton *>(QLatin1String(name));
        ASSERT_NE(w, nullptr) << name;
        EXPECT_TRUE(controls->rect().contains(w->geometry())) << name << " at " << w->x() << "," << w->y() << " " << w->width();
        EXPECT_GE(w->width(), w->sizeHint().width()) << name << " keeps its text";
        // Each box is compared with those before it, which covers every pair once. Boxes that only
        // touch are allowed, since QRect::intersects() needs at least one shared pixel.
        for (const QRect &other : boxes) EXPECT_FALSE(other.intersects(w->geometry())) << name;
        boxes << w->geometry();
    }
    // The list keeps the order of the names, so the last box is the open button and the first the
    // chip for "new". A greater top shows that the button stands on a lower line.
    EXPECT_GT(boxes.last().top(), boxes.first().top()) << "the button goes to a line of its own";
    closeDialog(sheet);
    driveUntil([&] { return running.done(); });
}

TEST_P(VisitorFlowsTest, LeadOnlyAFailedLoadAndALateAnswer) {
    Json profile = fullProfile();
    // Without a name in the profile the sheet falls back to the conversation's own, which
    // visitorChat() sets to "Visitor".
    profile["profile"].erase("name");
    profile["lead"] = Json{{"available", false}};
    answers["website_profile"] = {FakeResponse::json(profile), FakeResponse::json(Json{{"ok", false}, {"message", "Not yours."}})};
    {
        // The sheet starts to load when it is built and needs no showing, so it can live on the
        // stack here. The second argument asks for the lead only: the rows, first message and
        // history stay out although the answer contains them.
        SiteProfileSheet sheet(chat(), true, {});
        driveUntil([&] { return !sheet.loading(); });
        EXPECT_EQ(sheet.findChild<QLabel *>(QStringLiteral("site-profile-name"))->text(), QStringLiteral("Visitor"));
        EXPECT_NE(sheet.findChild<QWidget *>(QStringLiteral("site-lead-heading")), nullptr);
        EXPECT_NE(sheet.findChild<QWidget *>(QStringLiteral("site-lead-unavailable")), nullptr);
        EXPECT_EQ(sheet.findChild<QWidget *>(QStringLiteral("site-profile-row-email")), nullptr);
        EXPECT_EQ(sheet.findChild<QWidget *>(QStringLiteral("site-profile-first-message")), nullptr);
        EXPECT_EQ(sheet.findChild<QWidget *>(QStringLiteral("site-history-0")), nullptr);
    }
    {
        SiteProfileSheet sheet(chat(), false, {});
        driveUntil([&] { return !sheet.loading(); });
        EXPECT_EQ(sheet.error(), QStringLiteral("Not yours."));
        EXPECT_EQ(sheet.findChild<QLabel *>(QStringLiteral("site-profile-error"))->text(), QStringLiteral("Not yours."));
    }
    // Closed before its answer: nothing is touched.
    const std::size_t before = requestCount();
    auto *late = new SiteProfileSheet(chat(), false, {});
    // The request has to be out before the sheet is deleted; otherwise there would be no late
    // answer to test.
    ASSERT_TRUE(pumpUntil([&] { return requestCount() > before; }));
    delete late;
    // Nothing is compared after this. The test is that the answer can arrive with its sheet
    // already deleted without touching it.
    answerAll();
}

// ---- hand-off

TEST_P(VisitorFlowsTest, TheHandOffGoesToAPersonOrADepartmentAndRefreshes) {
    // Of the three entries only one is usable: the text is skipped and so is the department with
    // id 0, which leaves Sales.
    answers["website_departments"] = {FakeResponse::json(
        Json{{"ok", true}, {"departments", Json::array({Json{{"id", 11}, {"name", "Sales"}}, "x", Json{{"id", 0}, {"name", "None"}}})}})};
    answers["website_handoff"] = {FakeResponse::json(Json{{"ok", false}, {"message", "Bruno is away."}}),
                                  FakeResponse::json(Json{{"ok", true}, {"still_participant", false}})};
    auto running = testing_support::start(showSiteTransfer(room_, chat()));
    auto *sheet = waitFor<SiteTransferSheet>(QStringLiteral("site-transfer-sheet"));
    ASSERT_NE(sheet, nullptr);
    untilSent("website_departments");
    // The request being out does not mean that the list is filled, so the parsed departments are
    // awaited as well.
    driveUntil([&] { return !sheet->departments().isEmpty(); });
    EXPECT_EQ(formOf("website_departments"), QStringList{"ui_lang=en"});
    EXPECT_EQ(sheet->departments().size(), 1);
    auto *people = sheet->findChild<SitePeopleList *>(QStringLiteral("site-transfer-people"));
    // Sorted by name: Aiko, Bruno, chloe.
    EXPECT_EQ(people->ids(), (QList<qint64>{4, 2, 3}));  // not me, the bot or the guest
    QWidget *go = sheet->findChild<QWidget *>(QStringLiteral("site-transfer-go"));
    auto *button = static_cast<BusyButton *>(go)->button();
    EXPECT_FALSE(button->isEnabled());

    clickPerson(people, 2);
    EXPECT_TRUE(button->isEnabled());
    // A person chosen does not enable the department mode; a department does.
    click(sheet->findChild<QPushButton *>(QStringLiteral("site-transfer-mode-department")));
    EXPECT_TRUE(sheet->toDepartment());
    EXPECT_FALSE(button->isEnabled());
    click(sheet->findChild<QWidget *>(QStringLiteral("site-transfer-department-11")));
    EXPECT_TRUE(button->isEnabled());
    click(sheet->findChild<QPushButton *>(QStringLiteral("site-transfer-mode-person")));
    EXPECT_TRUE(button->isEnabled());  // the person stays chosen

    sheet->findChild<QPlainTextEdit *>(QStringLiteral("site-transfer-note"))->setPlainText(QStringLiteral("  Wants a call  "));
    clickButtonOf(go);
    clickButtonOf(go);  // a double press sends once
    untilToast(QStringLiteral("Bruno is away."));
    EXPECT_EQ(actions().count(QStringLiteral("website_handoff")), 1);
    // The note is trimmed for the form only. The field keeps its spaces, as the next check shows,
    // so a refused hand-off leaves the typed text untouched.
    EXPECT_EQ(formOf("website_handoff"), (QStringList{"conversation_id=50", "target_user_id=2", "note=Wants a call", "ui_lang=en"}));
    EXPECT_EQ(sheet->findChild<QPlainTextEdit *>(QStringLiteral("site-transfer-note"))->toPlainText(), QStringLiteral("  Wants a call  "));
    EXPECT_TRUE(button->isEnabled());
    EXPECT_FALSE(calls.contains(QStringLiteral("refresh:1")));

    click(sheet->findChild<QPushButton *>(QStringLiteral("site-transfer-mode-department")));
    sheet->findChild<QPlainTextEdit *>(QStringLiteral("site-transfer-note"))->setPlainText(QStringLiteral("   "));
    clickButtonOf(go);
    driveUntil([&] { return running.done(); });
    // Only the target of the present mode is sent: person 2 is still chosen but does not appear. A
    // note of blanks is left out and not sent empty.
    EXPECT_EQ(formOf("website_handoff"), (QStringList{"conversation_id=50", "department_id=11", "ui_lang=en"}));
    EXPECT_EQ(host_->currentText(), QStringLiteral("Conversation transferred."));
    EXPECT_FALSE(engine().conversation(50).has_value());  // no longer mine to see
    // One refresh in the whole test, from the accepted hand-off. The refused one must not cause
    // any.
    EXPECT_EQ(calls, QStringList{"refresh:1"});
}

TEST_P(VisitorFlowsTest, WithoutDepartmentsTheHandOffOffersOnlyAPerson) {
    answers["website_departments"] = {FakeResponse::json(Json{{"message", "x"}}, 500)};
    SiteTransferSheet sheet(chat());
    sheet.resize(420, 600);
    sheet.show();
    untilSent("website_departments");
    answerAll();
    EXPECT_TRUE(sheet.findChild<QPushButton *>(QStringLiteral("site-transfer-mode-person"))->isVisible());
    EXPECT_FALSE(sheet.findChild<QPushButton *>(QStringLiteral("site-transfer-mode-department"))->isVisible());
    // With no departments loaded the call has no effect, so the sheet cannot end up in a mode that
    // has nothing to choose.
    sheet.setToDepartment(true);
    EXPECT_FALSE(sheet.toDepartment());
    // The search ignores case and matches inside the name: "MART" finds chloe Martin, id 3.
    sheet.setSearch(QStringLiteral("MART"));
    EXPECT_EQ(sheet.findChild<SitePeopleList *>(QStringLiteral("site-transfer-people"))->ids(), QList<qint64>{3});
}

// ---- group

TEST_P(VisitorFlowsTest, TheGroupNeedsSomeoneSendsTheChosenInOrderAndOpensTheGroup) {
    // The first round uses up two of these, the refusal and the success without a group id, and
    // the second round gets the one with group 900.
    answers["website_create_group"] = {FakeResponse::json(Json{{"ok", false}, {"message", "Groups are off."}}),
                                       FakeResponse::json(Json{{"ok", true}}),
                                       FakeResponse::json(Json{{"ok", true}, {"group_id", 900}})};
    for (int round = 0; round < 2; ++round) {
        auto running = testing_support::start(showSiteGroup(room_, chat(), [this](qint64 id) { opened_ << id; }));
        auto *sheet = waitFor<SiteGroupSheet>(QStringLiteral("site-group-sheet"));
        ASSERT_NE(sheet, nullptr);
        auto *go = static_cast<BusyButton *>(sheet->findChild<QWidget *>(QStringLiteral("site-group-go")));
        EXPECT_EQ(sheet->findChild<QLineEdit *>(QStringLiteral("site-group-name"))->placeholderText(), QStringLiteral("💬 Visitor"));
        if (round == 0) {
            clickButtonOf(go);
            // The sheet turns this press away by itself, so a pump is enough and no answer is
            // awaited.
            pumpEvents();
            EXPECT_EQ(host_->currentText(), QStringLiteral("Pick at least one person."));
            EXPECT_FALSE(actions().contains(QStringLiteral("website_create_group")));
        }
        auto *people = sheet->findChild<SitePeopleList *>(QStringLiteral("site-group-people"));
        clickPerson(people, 3);
        clickPerson(people, 4);
        clickPerson(people, 2);
        clickPerson(people, 4);  // taken out again
        // The members keep the order in which they were picked, not the order of the list. Picking
        // 3, 4 and 2 and then 4 again leaves 3 and 2, and the button counts two.
        EXPECT_EQ(sheet->members(), (QList<qint64>{3, 2}));
        EXPECT_EQ(go->text(), QStringLiteral("Create (2)"));
        if (round == 0) {
            sheet->findChild<QLineEdit *>(QStringLiteral("site-group-name"))->setText(QStringLiteral(" Bulk order "));
            clickButtonOf(go);
            untilToast(QStringLiteral("Groups are off."));
            EXPECT_EQ(formOf("website_create_group"),
                      (QStringList{"conversation_id=50", "member_user_ids=[3,2]", "group_name=Bulk order", "ui_lang=en"}));
            EXPECT_EQ(sheet->members(), (QList<qint64>{3, 2}));
            clickButtonOf(go);  // no group id in the answer: closed with 0
            driveUntil([&] { return running.done(); });
            // Without a group id there is nothing to open, and no refresh is made either, although
            // the server said ok.
            EXPECT_TRUE(calls.isEmpty());
            EXPECT_TRUE(opened_.isEmpty());
        } else {
            sheet->findChild<QPlainTextEdit *>(QStringLiteral("site-group-note"))->setPlainText(QStringLiteral("Quote by Friday"));
            clickButtonOf(go);
            driveUntil([&] { return running.done(); });
            // The name was left empty, so no group_name is sent; the placeholder is only a hint
            // and does not go into the form.
            EXPECT_EQ(formOf("website_create_group"),
                      (QStringList{"conversation_id=50", "member_user_ids=[3,2]", "note=Quote by Friday", "ui_lang=en"}));
            EXPECT_EQ(host_->currentText(), QStringLiteral("Group created."));
            EXPECT_EQ(calls, QStringList{"refresh:1"});
            EXPECT_EQ(opened_, QList<qint64>{900});
        }
    }
}

// ---- task

TEST_P(VisitorFlowsTest, TheTaskSendsWhatWasFilledInAndRefreshesTheTaskList) {
    QList<QDate> asked;
    std::optional<QDate> answerDate = QDate(2026, 3, 5);
    // Takes the place of the calendar dialog: it records the range and first date offered and
    // answers at once with whatever answerDate holds at that moment.
    SiteTaskSheet::pickDate = [&](QWidget *, QDate first, QDate last, QDate initial) -> QCoro::Task<std::optional<QDate>> {
        asked = {first, last, initial};
        co_return answerDate;
    };
    answers["website_create_task"] = {FakeResponse::json(Json{{"ok", false}, {"message", "No task rights."}}),
                                      FakeResponse::json(Json{{"ok", true}, {"task", {{"id", 42}}}})};
    auto running = testing_support::start(showSiteTask(room_, chat()));
    auto *sheet = waitFor<SiteTaskSheet>(QStringLiteral("site-task-sheet"));
    ASSERT_NE(sheet, nullptr);
    auto *title = sheet->findChild<QLineEdit *>(QStringLiteral("site-task-title"));
    EXPECT_EQ(title->text(), QStringLiteral("Get back to website client: Visitor"));
    auto *go = sheet->findChild<QWidget *>(QStringLiteral("site-task-go"));
    title->setText(QStringLiteral("   "));
    clickButtonOf(go);
    // A title of blanks must send nothing, and this gives a wrong request time to show up before
    // the check.
    answerAll();
    EXPECT_FALSE(actions().contains(QStringLiteral("website_create_task")));

    // Assignees: "Me", then the people by name, the user included.
    auto *box = sheet->findChild<QComboBox *>(QStringLiteral("site-task-assignee"));
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    // Plain character order puts capitals before small letters, so chloe comes after Demo User.
    // The bot and the guest are not offered.
    EXPECT_EQ(items, (QStringList{"Me", "Aiko Tanaka", "Bruno Silva", "Demo User", "chloe Martin"}));

    auto *due = sheet->findChild<QPushButton *>(QStringLiteral("site-task-due"));
    EXPECT_EQ(due->text(), QStringLiteral("Due"));
    click(due);
    driveUntil([&] { return sheet->due().has_value(); });
    const QDate today = clock.wallNow().date();
    // The range runs from yesterday to 365 days ahead, and tomorrow is proposed while no date is
    // chosen.
    EXPECT_EQ(asked, (QList<QDate>{today.addDays(-1), today.addDays(365), today.addDays(1)}));
    EXPECT_EQ(due->text(), QStringLiteral("2026-03-05"));
    answerDate = std::nullopt;  // cancelled: the date stays
    click(due);
    answerAll();
    // The third date recorded is the one the picker starts on. The second time it is the date
    // already chosen and no longer tomorrow.
    EXPECT_EQ(asked.last(), QDate(2026, 3, 5));
    EXPECT_EQ(due->text(), QStringLiteral("2026-03-05"));

    title->setText(QStringLiteral(" Call back "));
    sheet->findChild<QPlainTextEdit *>(QStringLiteral("site-task-details"))->setPlainText(QStringLiteral("    "));
    // Place 0 is "Me", followed by Aiko, Bruno and then Demo User at 3, so the form below names
    // user 7 outright.
    box->setCurrentIndex(3);  // the user, by name
    clickButtonOf(go);
    clickButtonOf(go);
    untilToast(QStringLiteral("No task rights."));
    EXPECT_EQ(actions().count(QStringLiteral("website_create_task")), 1);
    // The title goes out trimmed and the details, which are only blanks, are left out. The two
    // presses before this count as one request.
    EXPECT_EQ(formOf("website_create_task"),
              (QStringList{"conversation_id=50", "title=Call back", "assigned_user_id=7", "due_at=2026-03-05", "ui_lang=en"}));
    EXPECT_EQ(title->text(), QStringLiteral(" Call back "));
    EXPECT_TRUE(static_cast<BusyButton *>(go)->button()->isEnabled());

    box->setCurrentIndex(0);  // "Me": no assignee sent
    sheet->findChild<QPlainTextEdit *>(QStringLiteral("site-task-details"))->setPlainText(QStringLiteral(" Prices "));
    // Counted before the press, since the refresh of the task list goes to another server and must
    // not be missed if it starts before the sheet has closed.
    const std::size_t tasksBefore = revaveServer.requests().size();
    clickButtonOf(go);
    driveUntil([&] { return running.done(); });
    EXPECT_EQ(formOf("website_create_task"),
              (QStringList{"conversation_id=50", "title=Call back", "description=Prices", "due_at=2026-03-05", "ui_lang=en"}));
    EXPECT_EQ(host_->currentText(), QStringLiteral("Task #42 created."));
    // The refresh may reach the server after the sheet's flow has ended, so it gets a wait of its
    // own.
    driveUntil([&] { return revaveServer.requests().size() > tasksBefore; });
    EXPECT_TRUE(revaveServer.requests().back().path.endsWith(QStringLiteral("api/tasks.php")));
}

// ---- transcript

TEST_P(VisitorFlowsTest, TheTranscriptChecksTheAddressAndSendsTheChosenMode) {
    answers["website_email_transcript"] = {FakeResponse::json(Json{{"message", "Mail is down."}}, 502), FakeResponse::json(Json{{"ok", true}})};
    auto running = testing_support::start(showSiteEmail(room_, chat()));
    auto *sheet = waitFor<SiteEmailSheet>(QStringLiteral("site-email-sheet"));
    ASSERT_NE(sheet, nullptr);
    auto *address = sheet->findChild<QLineEdit *>(QStringLiteral("site-email-address"));
    auto *go = sheet->findChild<QWidget *>(QStringLiteral("site-email-go"));
    EXPECT_TRUE(sheet->findChild<QPushButton *>(QStringLiteral("site-email-mode-full"))->isChecked());
    // An address whose domain has no dot is refused by the sheet itself, before any request.
    address->setText(QStringLiteral("ana@example"));
    clickButtonOf(go);
    pumpEvents();
    EXPECT_EQ(host_->currentText(), QStringLiteral("Invalid e-mail."));
    answerAll();
    EXPECT_FALSE(actions().contains(QStringLiteral("website_email_transcript")));

    address->setText(QStringLiteral("  ana@example.com "));
    click(sheet->findChild<QPushButton *>(QStringLiteral("site-email-mode-summary")));
    // The summary button sets latestOnly(), and the form below carries it as mode=summary.
    EXPECT_TRUE(sheet->latestOnly());
    clickButtonOf(go);
    untilToast(QStringLiteral("Mail is down."));
    EXPECT_EQ(formOf("website_email_transcript"),
              (QStringList{"conversation_id=50", "email=ana@example.com", "mode=summary", "ui_lang=en"}));
    EXPECT_EQ(address->text(), QStringLiteral("  ana@example.com "));
    // After the failed request the chosen mode is kept just like the typed address, so the user
    // can simply press again.
    EXPECT_TRUE(sheet->latestOnly());

    sheet->findChild<QPlainTextEdit *>(QStringLiteral("site-email-note"))->setPlainText(QStringLiteral(" As promised "));
    click(sheet->findChild<QPushButton *>(QStringLiteral("site-email-mode-full")));
    clickButtonOf(go);
    driveUntil([&] { return running.done(); });
    EXPECT_EQ(formOf("website_email_transcript"),
              (QStringList{"conversation_id=50", "email=ana@example.com", "mode=full", "note=As promised", "ui_lang=en"}));
    EXPECT_EQ(host_->currentText(), QStringLiteral("Sent to ana@example.com."));
}

TEST_P(VisitorFlowsTest, ASheetClosedBeforeItsAnswerChangesNothing) {
    // With immediate answers the reply could arrive before the sheet is closed, and the case would
    // not be the one meant here.
    if (!delayed()) GTEST_SKIP() << "the answer must come after the close";
    auto running = testing_support::start(showSiteEmail(room_, chat()));
    auto *sheet = waitFor<SiteEmailSheet>(QStringLiteral("site-email-sheet"));
    sheet->findChild<QLineEdit *>(QStringLiteral("site-email-address"))->setText(QStringLiteral("ana@example.com"));
    clickButtonOf(sheet->findChild<QWidget *>(QStringLiteral("site-email-go")));
    // Returns with the answer still held back, which is the moment at which the sheet has to be
    // closed.
    untilSent("website_email_transcript");
    closeDialog(sheet);
    driveUntil([&] { return running.done(); });
    answerAll();
    EXPECT_EQ(host_->currentText(), QStringLiteral("Sent to ana@example.com."));  // the toast still says it went
    EXPECT_EQ(find(QStringLiteral("site-email-sheet")), nullptr);
}

// Bool() gives false and true, so each TEST_P above runs once per value. Without this line none of
// them would run.
INSTANTIATE_TEST_SUITE_P(ImmediateAndDelayed, VisitorFlowsTest, ::testing::Bool());

} // namespace
} // namespace zelto::test
