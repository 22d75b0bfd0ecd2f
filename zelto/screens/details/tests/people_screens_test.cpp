// The user detail screen and the contact picker against the fake chat
// server: "Message" sends one request however often it is pressed and hands
// the conversation on; the safety bar and the info lines by kind of user;
// the picker's lists and search; a long press opens the profile, whose
// "Message" closes both screens.

#include "zelto/screens/contacts/tests/contacts_fixture.h"

#include "zelto/screens/details/contact_picker.h"
#include "zelto/screens/details/detail_views.h"
#include "zelto/screens/details/user_detail.h"
#include "zelto/core/avatar_ring.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/filter_bar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

ChatUser someone(qint64 id, const char *name, const char *email = "", const char *department = "") {
    ChatUser u;
    u.id = id;
    u.name = QString::fromUtf8(name);
    u.email = QString::fromUtf8(email);
    u.departmentName = QString::fromUtf8(department);
    return u;
}

// A direct conversation as the server answers it. A delay keeps the reply back until the test
// moves the time on with advance(), which leaves room to press again.
FakeResponse opened(qint64 id, std::chrono::milliseconds delay = 0ms) {
    FakeResponse r = FakeResponse::json(Json{{"ok", true}, {"conversation", {{"id", id}, {"type", "direct"}}}});
    r.delay = delay;
    return r;
}

class PeopleScreensTest : public ContactsFixture {
protected:
    template <typename T>
    T *top() const {
        // Null when the page on top is of another type, so it can be used to wait for a screen to
        // appear.
        return qobject_cast<T *>(nav->currentPage());
    }
    std::vector<qint64> openedIds;
};

TEST_F(PeopleScreensTest, MessagePressedTwiceSendsOneRequestAndOpensTheConversation) {
    ChatController::I().contacts.force({someone(9, "Rui", "rui@acme.test")});
    answer("user_profile", {FakeResponse::json(Json{{"ok", true}, {"user", {{"id", 9}, {"name", "Rui"}}}})});
    // The 1000 ms keep the first request open while the second press comes.
    answer("open_conversation", {opened(31, 1000ms)});
    auto *screen = new UserDetailScreen(9, [this](qint64 id) { openedIds.push_back(id); });
    auto result = testing_support::start(nav->push(screen, "user/9"));
    ASSERT_TRUE(pumpUntil([&] { return !screen->loading(); }));
    auto *tile = screen->findChild<QuickActionTile *>("user-message");
    ASSERT_TRUE(tile);
    // The first press goes through the tile and the second straight to message(), so the guard is
    // tested even if the tile is disabled by then.
    tile->click();
    pumpEvents();
    framework::detach(screen->message());
    ASSERT_TRUE(waitFor("open_conversation", 1));
    advance(1000ms);
    ASSERT_TRUE(pumpUntil([&] { return result.done(); }));
    EXPECT_EQ(sent("open_conversation").size(), 1);
    // The id 31 is handed on both ways, as the closing value and through the callback, and the
    // callback runs once despite two presses.
    EXPECT_EQ(result.value().toLongLong(), 31);
    EXPECT_EQ(openedIds, std::vector<qint64>{31});
    EXPECT_EQ(fieldsOf(sent("user_profile")[0]), (Fields{{"user_id", "9"}}));
}

TEST_F(PeopleScreensTest, AProfileClosedBeforeItsAnswerStillNotesTheUsersRing) {
    // The answer comes after the screen is gone: its ring is still kept for
    // every other avatar of that user, and nothing of the closed screen is read.
    AvatarRings::I().resetForTesting();
    FakeResponse slow =
        FakeResponse::json(Json{{"ok", true}, {"user", {{"id", 9}, {"name", "Rui"}, {"avatar_ring", "mint"}}}});
    slow.delay = 500ms;
    answer("user_profile", {slow});
    auto *screen = new UserDetailScreen(9, {});
    framework::detach(nav->push(screen, "user/9"));
    // The request has to be out before the screen closes; otherwise there would be no late answer
    // to test.
    ASSERT_TRUE(waitFor("user_profile", 1));
    nav->popToFirst();
    pumpEvents();
    // Lets the answer come in after the screen is gone. The ring is then read from the shared
    // store, not from the screen.
    advance(500ms);
    ASSERT_TRUE(pumpUntil([] { return AvatarRings::I().rings().value().contains(9); }));
    EXPECT_EQ(AvatarRings::I().rings().value().value(9), "mint");
}

TEST_F(PeopleScreensTest, WhatTheScreenShowsByKindOfUser) {
    // User 21 is known on this device as a personal contact with an address that the server's
    // answer below leaves out.
    ChatController::I().personalContacts.force({[] {
        ChatUser u = someone(21, "Pat", "pat@home.test");
        u.contactScope = "personal";
        return u;
    }()});
    struct Case {
        const char *name;
        qint64 id;
        Json user;  // the server's map; empty: none
        bool message, safety, lastSeen;
        QStringList lines;  // labels of the info lines
        QString empty;      // the text of the empty state, when one shows
        QString personalBadge = {};
    };
    // The role "Bot" counts as an agent whatever its case, which removes the safety bar and the
    // last-seen line. The own profile has no message button either. User 99 has neither a server
    // map nor a local record and is reported as not found.
    const Case cases[] = {
        {"colleague", 9, {{"id", 9}, {"name", "Rui"}, {"email", "rui@acme.test"}, {"phone", "+81 3"}, {"role", "staff"}},
         true, true, true, {"E-mail", "Phone"}, ""},
        {"agent by role in any case", 5, {{"id", 5}, {"name", "Helper"}, {"role", "Bot"}, {"email", "bot@acme.test"}},
         true, false, false, {"E-mail"}, ""},
        {"me", 7, {{"id", 7}, {"name", "Aiko"}}, false, false, false, {}, "No additional info."},
        {"personal contact", 21, {{"id", 21}, {"company_name", "Home Co"}}, true, true, true, {"E-mail"}, "",
         "Personal contact · Home Co"},
        {"nobody", 99, Json::object(), false, false, false, {}, "User not found."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        answer("user_profile", {FakeResponse::json(Json{{"ok", true}, {"user", c.user}})});
        auto *screen = new UserDetailScreen(c.id, {});
        framework::detach(nav->push(screen, "user"));
        ASSERT_TRUE(pumpUntil([&] { return !screen->loading(); }));
        pumpEvents();
        auto shown = [&](const char *name) {
            auto *w = screen->findChild<QWidget *>(QString::fromLatin1(name));
            return w && w->isVisibleTo(screen);
        };
        // Derived from the expected text: "User not found." starts with "User", "No additional
        // info." does not. It also picks which of the two empty states is looked up.
        const bool found = !c.empty.startsWith("User");
        EXPECT_EQ(shown("user-message"), c.message && found);
        EXPECT_EQ(shown("contact-safety-bar"), c.safety);
        EXPECT_EQ(screen->findChild<QWidget *>("profile-last-seen") != nullptr, c.lastSeen);
        QStringList labels;
        for (auto *line : screen->findChildren<InfoLine *>()) labels << line->label();
        // The comparison includes the order, so the e-mail line has to come before the phone line.
        EXPECT_EQ(labels, c.lines);
        if (!c.empty.isEmpty()) {
            auto *empty = screen->findChild<EmptyState *>(found ? "user-no-info" : "user-not-found");
            ASSERT_TRUE(empty);
            EXPECT_EQ(empty->text(), c.empty);
        }
        if (!c.personalBadge.isEmpty()) {
            auto *badge = screen->findChild<Pill *>("user-personal-badge");
            ASSERT_TRUE(badge);
            // The company comes from the server and the personal scope from the local record, so
            // the badge needs both merged.
            EXPECT_EQ(badge->text(), c.personalBadge);
            // The local record's fields stay where the server's map lacks them.
            EXPECT_EQ(asStr(json_fields::at(*screen->data(), "email")), "pat@home.test");
        }
        nav->popToFirst();
        pumpEvents();
    }
}

TEST_F(PeopleScreensTest, PickerListsPeopleAndAgentsOnceWithoutMe) {
    // The bot is put into the contacts and the agents alike and must still be listed once, among
    // the agents.
    ChatUser bot = someone(50, "Zeta", "zeta@acme.test");
    bot.isBot = true;
    bot.agentSpecialty = "Contracts";
    ChatUser staff = someone(3, "bea", "b@acme.test", "Sales");
    staff.roleLabels = {{"en", "Manager"}};
    // The own id 7 and the id 0 are in the list to be left out.
    const QList<ChatUser> contacts{someone(7, "Aiko"), someone(0, "Zero"), staff, someone(4, "Ann", "ann@x.test"), bot};
    const QList<ChatUser> agents{bot, someone(51, "Alpha")};
    struct Case {
        QString query;
        std::vector<qint64> people, agents;
    };
    // Without a query people and agents are sorted by name: Ann before bea, Alpha before Zeta. The
    // other rows match by department, role label, e-mail and specialty, in any case. The own name
    // finds nobody.
    const Case cases[] = {
        {"", {4, 3}, {51, 50}},
        {"SALES", {3}, {}},
        {"manager", {3}, {}},
        {"ann@", {4}, {}},
        {"contracts", {}, {50}},
        {"aiko", {}, {}},
    };
    for (const Case &c : cases) {
        const PickerLists lists = PickerLists::of(contacts, agents, 7, c.query);
        std::vector<qint64> people, bots;
        for (const ChatUser &u : lists.people) people.push_back(u.id);
        for (const ChatUser &u : lists.agents) bots.push_back(u.id);
        EXPECT_EQ(people, c.people) << c.query.toStdString();
        EXPECT_EQ(bots, c.agents) << c.query.toStdString();
    }

    ChatController::I().contacts.force(contacts);
    ChatController::I().agents.force(agents);
    auto *picker = new ContactPickerScreen([this](qint64 id) { openedIds.push_back(id); });
    framework::detach(nav->push(picker, "contacts"));
    pumpEvents();
    // The screen must show the same numbers as the lists above: Ann and bea, then Alpha and Zeta.
    EXPECT_EQ(picker->findChild<SectionLabel *>("picker-people-label")->text(), "CONTACTS · 2");
    EXPECT_EQ(picker->findChild<SectionLabel *>("picker-agents-label")->text(), "AI AGENTS · 2");
    EXPECT_EQ(picker->findChildren<SlimRow *>("picker-row-50").size(), 1);
    picker->findChild<SearchField *>("picker-search")->lineEdit()->setText("nobody here");
    pumpEvents();
    EXPECT_EQ(picker->findChild<EmptyState *>("picker-empty")->text(), "No results.");
    // Starting a new group stays possible when the search finds nobody.
    EXPECT_TRUE(picker->findChild<QWidget *>("picker-new-group"));
}

TEST_F(PeopleScreensTest, PickerOpensOnceAndItsProfileMessageClosesBoth) {
    ChatController::I().contacts.force({someone(9, "Rui"), someone(4, "Ann")});
    // Runs once with a slow answer and once with an immediate one, since the guard must hold
    // either way.
    for (const bool slowFirst : {true, false}) {
        SCOPED_TRACE(slowFirst);
        chatServer.clearRequests();
        openedIds.clear();
        answer("open_conversation", {opened(31, slowFirst ? 800ms : 0ms)});
        auto *picker = new ContactPickerScreen([this](qint64 id) { openedIds.push_back(id); });
        auto result = testing_support::start(nav->push(picker, "contacts"));
        pumpEvents();
        // No events are handled between the three calls, so the second and third meet the first
        // one still under way. The request must be for 9, the first row, and not for a later one.
        framework::detach(picker->open(9));
        framework::detach(picker->open(4));  // a second row while the first opens: nothing
        framework::detach(picker->open(9));
        ASSERT_TRUE(waitFor("open_conversation", 1));
        advance(800ms);
        ASSERT_TRUE(pumpUntil([&] { return result.done(); }));
        EXPECT_EQ(sent("open_conversation").size(), 1);
        EXPECT_EQ(sent("open_conversation")[0].formValue("user_id"), "9");
        EXPECT_EQ(result.value().toLongLong(), 31);
        EXPECT_EQ(openedIds, std::vector<qint64>{31});
    }

    // A long press opens the profile; its "Message" closes it and the picker.
    chatServer.clearRequests();
    openedIds.clear();
    answer("user_profile", {FakeResponse::json(Json{{"ok", true}, {"user", {{"id", 4}, {"name", "Ann"}}}})});
    answer("open_conversation", {opened(44)});
    auto *picker = new ContactPickerScreen([this](qint64 id) { openedIds.push_back(id); });
    auto result = testing_support::start(nav->push(picker, "contacts"));
    pumpEvents();
    framework::detach(picker->profile(4));
    // The profile is pushed over the picker, so the test waits until it is the page on top.
    ASSERT_TRUE(pumpUntil([&] { return top<UserDetailScreen>() != nullptr; }));
    auto *detail = top<UserDetailScreen>();
    EXPECT_EQ(detail->userId(), 4);
    ASSERT_TRUE(pumpUntil([&] { return !detail->loading(); }));
    framework::detach(detail->message());
    ASSERT_TRUE(pumpUntil([&] { return result.done(); }));
    // The id passes from the closing profile to the picker, which closes with the same value.
    // Depth 1 shows that neither screen is left.
    EXPECT_EQ(result.value().toLongLong(), 44);
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(openedIds, std::vector<qint64>{44}) << "only the picker's callback opens it";
}

} // namespace
} // namespace zelto::test
