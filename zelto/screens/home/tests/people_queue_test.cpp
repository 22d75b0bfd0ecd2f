// The waiting queue's picks, texts and cards, and the people list's scope,
// search, order and duplicates.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/avatar_ring.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/remembered_filters.h"
#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/home/external_queue_section.h"
#include "zelto/screens/home/people_tab.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/conversation_tile.h"
#include "zelto/widgets/tests/paint_recorder.h"

#include "framework/image_cache.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QTest>

namespace zelto::test {
namespace {

using namespace std::chrono_literals;

// Only the raw JSON is set, and accessors such as threadId() read from it. A field left out of the
// JSON is really absent, so each test names just the fields its case depends on.
ExternalQueueItem queueItem(Json m) {
    ExternalQueueItem item;
    item.raw = fields::share(std::move(m));
    return item;
}

QList<qint64> threadsOf(const QList<ExternalQueueItem> &items) {
    QList<qint64> out;
    for (const auto &i : items) out << i.threadId();
    return out;
}

// Three items are left out for different reasons: 3 is of another kind, 4 already has the user as
// participant, and 5 belongs to conversation 40, which is in the listed conversations. The rest
// sort by pending first and then by last_message_at, newest first. So pending 6 (3 January) and 2
// (1 January) come before 7, although 7 has the latest date of all (4 January), and 1 comes last.
TEST(WaitingSiteItems, KeepUnjoinedUnlistedWebsiteItemsPendingFirstThenNewest) {
    ExternalQueue queue;
    queue.items = {
        queueItem({{"thread_id", 1}, {"kind", "site"}, {"pending", false}, {"last_message_at", "2026-01-02 10:00:00"}}),
        queueItem({{"thread_id", 2}, {"kind", "site"}, {"pending", true}, {"last_message_at", "2026-01-01 09:00:00"}}),
        queueItem({{"thread_id", 3}, {"kind", "client_portal"}, {"pending", true}}),
        queueItem({{"thread_id", 4}, {"kind", "site"}, {"is_participant", true}, {"pending", true}}),
        queueItem({{"thread_id", 5}, {"kind", "site"}, {"conversation_id", 40}, {"pending", true}}),
        queueItem({{"thread_id", 6}, {"kind", "site"}, {"pending", true}, {"last_message_at", "2026-01-03 08:00:00"}}),
        queueItem({{"thread_id", 7}, {"kind", "site"}, {"pending", false}, {"last_message_at", "2026-01-04 08:00:00"}}),
    };
    const QList<Conversation> listed{Conversation::fromJson(Json{{"id", 40}})};
    EXPECT_EQ(threadsOf(waitingSiteItems(queue, listed)), (QList<qint64>{6, 2, 7, 1}));
    // With no conversations listed, item 5 is back. It has no last_message_at, so it goes behind
    // the dated pending items 6 and 2, but being pending still puts it ahead of 7.
    EXPECT_EQ(threadsOf(waitingSiteItems(queue, {})), (QList<qint64>{6, 2, 5, 7, 1}));
    // A queue that has no value gives an empty list, the same as one with nothing to show.
    EXPECT_TRUE(waitingSiteItems(std::nullopt, listed).isEmpty());
}

// The angle brackets mark a text that went through the extra lookup, so the expected values show
// which languages use it and which have their own wording.
QString doubledExtra(const QString &en) { return QStringLiteral("<") + en + QStringLiteral(">"); }

TEST(QueueTexts, AssigneeByLanguageCodeAndTheCardTitle) {
    setExtraLookup(&doubledExtra);
    // Japanese, English and Portuguese come out without brackets, so their texts are built in.
    // Spanish and Chinese take the English text through the lookup, as in "<With Ana>". An empty
    // name selects the unassigned wording in either path.
    const struct {
        const char *lang, *name, *expected;
    } cases[] = {
        {"ja", "Ana", "Ana が担当"}, {"en", "Ana", "With Ana"},      {"pt", "Ana", "Com Ana"},
        {"es", "Ana", "<With Ana>"}, {"ja", "", "担当者なし"},        {"en", "", "Unassigned"},
        {"pt", "", "Sem responsável"}, {"zh", "", "<Unassigned>"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(queueAssigneeText(QString::fromUtf8(c.lang), QString::fromUtf8(c.name)), QString::fromUtf8(c.expected))
            << c.lang << " " << c.name;
    // The lookup is set for the whole process, so it is taken out again before later checks and
    // other tests read texts.
    setExtraLookup(nullptr);
    EXPECT_EQ(queueCardTitle(queueItem({{"name", "Mika"}, {"company", "Arai"}})), QStringLiteral("Mika · Arai"));
    // The separator depends on the company alone: a company without a name keeps the leading " ·
    // ", while a name without a company gets no separator.
    EXPECT_EQ(queueCardTitle(queueItem({{"company", "Arai"}})), QStringLiteral(" · Arai"));
    EXPECT_EQ(queueCardTitle(queueItem({{"name", "Mika"}})), QStringLiteral("Mika"));
}

TEST(QueueSection, TheHeaderCountsPendingElseAllAndATapOpensTheItem) {
    // No item here is pending, so the badge falls back to the full count of 3 and no card carries
    // a pending mark. The kinds are mixed on purpose: unlike waitingSiteItems, the section counts
    // the dx_client item too.
    const QList<ExternalQueueItem> calm{queueItem({{"thread_id", 1}, {"kind", "site"}}),
                                        queueItem({{"thread_id", 2}, {"kind", "dx_client"}}),
                                        queueItem({{"thread_id", 3}, {"kind", "site"}, {"preview", "a\nb"}})};
    QList<qint64> opened;
    ExternalQueueSection none(calm, {}, [&opened](const ExternalQueueItem &i) { opened << i.threadId(); });
    none.resize(400, 400);
    none.show();
    EXPECT_EQ(none.findChild<UnreadBadge *>(QStringLiteral("queue-header-badge"))->count(), 3);
    EXPECT_FALSE(none.findChild<QWidget *>(QStringLiteral("queue-card-pending")));
    QWidget *card = none.findChild<QWidget *>(QStringLiteral("queue-card-3"));
    ASSERT_TRUE(card);
    // The line break in the preview "a\nb" becomes a space, which keeps the card's preview on a
    // single line.
    EXPECT_EQ(card->findChild<ElidedLabel *>(QStringLiteral("queue-card-preview"))->text(), QStringLiteral("a b"));
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_EQ(opened, QList<qint64>{3});

    QList<ExternalQueueItem> one = calm;
    // Making one of the three items pending changes the header from 3 to 1, since pending items
    // are counted alone as soon as there is one.
    one[1] = queueItem({{"thread_id", 2}, {"kind", "dx_client"}, {"pending", true}});
    ExternalQueueSection some(one, QStringLiteral("Waiting"), {});
    EXPECT_EQ(some.findChild<UnreadBadge *>(QStringLiteral("queue-header-badge"))->count(), 1);
    EXPECT_EQ(some.findChild<QLabel *>(QStringLiteral("queue-header-title"))->text(), QStringLiteral("Waiting"));
    EXPECT_TRUE(some.findChild<QWidget *>(QStringLiteral("queue-card-2"))->findChild<QWidget *>(
        QStringLiteral("queue-card-pending")));
}

// An empty status stands for a plain company colleague. The personal lists below use "accepted"
// for a contact and "incoming" for a request that has not been answered.
ChatUser queuePerson(qint64 id, const char *name, const char *status = "", const char *email = "", const char *handle = "") {
    ChatUser u;
    u.id = id;
    u.name = QString::fromUtf8(name);
    u.contactStatus = QString::fromUtf8(status);
    u.email = QString::fromUtf8(email);
    u.contactHandle = QString::fromUtf8(handle);
    return u;
}

TEST(PeopleList, ScopeSearchOrderAndDuplicatesOnce) {
    // Carl has id 3 in both lists, which is what tests that the "all" scope shows a person once.
    const QList<ChatUser> company{queuePerson(1, "bea", "", "bea@x.test"), queuePerson(2, "Ana"), queuePerson(3, "Carl")};
    const QList<ChatUser> personal{queuePerson(3, "Carl", "accepted"), queuePerson(4, "Dora", "accepted", "", "dora77"),
                                   queuePerson(5, "Eve", "incoming"), queuePerson(6, "Finn", "incoming")};
    const auto ids = [](const PeopleList &l) {
        QList<qint64> out;
        for (const auto &u : l.people) out << u.id;
        return out;
    };
    // The query is matched against name, e-mail and handle within the chosen scope. "eve" finds
    // nobody although Eve is in the personal list, because an incoming request stays hidden even
    // when its name matches. An unknown scope such as "bogus" behaves like "all".
    const struct {
        const char *scope, *query;
        QList<qint64> expected;
    } cases[] = {
        {"all", "", {2, 3, 4, 1}},        // upper case before lower case; Carl once
        {"company", "", {2, 3, 1}},
        {"personal", "", {3, 4}},          // requests are never listed
        {"all", "  DORA7 ", {4}},          // handle, trimmed, any case
        {"all", "x.test", {1}},            // e-mail
        {"personal", "eve", {}},
        {"bogus", "", {2, 3, 4, 1}},
    };
    for (const auto &c : cases) {
        const PeopleList l = peopleList(company, personal, QString::fromUtf8(c.scope), QString::fromUtf8(c.query));
        EXPECT_EQ(ids(l), c.expected) << c.scope << " / " << c.query;
        // The request count is 2 for every row of the table, including the company scope and
        // queries that match nobody. It is taken from the personal list regardless of scope and
        // search, so a badge built on it does not change while the user types.
        EXPECT_EQ(l.incomingRequests, 2);
    }
}

class PeopleScopeTest : public ApiFixture {};

TEST_F(PeopleScopeTest, TheScopeIsRememberedPerUserAndUnknownValuesGiveAll) {
    signIn(QStringLiteral("tok-7"), 7);
    EXPECT_EQ(rememberedPeopleScope(), QStringLiteral("all"));
    rememberFilter(QStringLiteral("people_filter"), QStringLiteral("personal"));
    EXPECT_EQ(rememberedPeopleScope(), QStringLiteral("personal"));
    // A stored value that is not a known scope is read back as "all" instead of being passed on to
    // the list.
    rememberFilter(QStringLiteral("people_filter"), QStringLiteral("friends"));
    EXPECT_EQ(rememberedPeopleScope(), QStringLiteral("all"));
    // User 7 leaves "company" stored, then user 9 signs in and still gets "all", so the stored
    // value is tied to the user and does not carry over at a change of account.
    rememberFilter(QStringLiteral("people_filter"), QStringLiteral("company"));
    signIn(QStringLiteral("tok-9"), 9);
    EXPECT_EQ(rememberedPeopleScope(), QStringLiteral("all"));
}

class PeopleTabTest : public ApiFixture {
protected:
    // The tests force contact lists into the shared controller, so it is reset here, before the
    // base fixture is taken down, to keep them out of the next test.
    void TearDown() override {
        ChatController::I().resetForTesting();
        ApiFixture::TearDown();
    }
    // Logs in as user 7 with a chosen guest flag and waits for the login to settle, so a tab built
    // afterwards sees the right kind of user from the start.
    void signInAs(bool guest) {
        ChatUser me;
        me.id = 7;
        me.name = QStringLiteral("Aiko");
        me.isGuest = guest;
        settle(Session::I().login(QStringLiteral("tok-7"), me));
    }
};

TEST_F(PeopleTabTest, TheSearchFollowsTheShellAndAGuestGetsOnlyTheSearch) {
    ChatController::I().contacts.force({queuePerson(1, "bea"), queuePerson(2, "Ana"), queuePerson(3, "Carl")});
    ChatController::I().personalContacts.force({queuePerson(4, "Dora", "accepted"), queuePerson(5, "Eve", "incoming")});
    for (const bool guest : {false, true}) {
        SCOPED_TRACE(guest ? "guest" : "member");
        signInAs(guest);
        // The search field and the list of edits are declared before the tab, which holds on to
        // both. Locals are destroyed in reverse order, so the tab goes first and never refers to a
        // field that is gone.
        QLineEdit shellSearch;
        QStringList edits;
        PeopleTab tab(nullptr, &shellSearch, [&edits](const QString &t) { edits << t; });
        tab.resize(600, 500);
        tab.show();
        testing_support::pumpEvents();
        // Eve is missing because hers is a request, for members and guests alike. The order is
        // Ana, Carl, Dora, bea, by the same upper-case-first rule as in peopleList.
        EXPECT_EQ(tab.shownIds(), (QList<qint64>{2, 3, 4, 1}));
        EXPECT_EQ(tab.findChild<QWidget *>(QStringLiteral("people-add-contact")) != nullptr, !guest);
        EXPECT_EQ(tab.findChild<QWidget *>(QStringLiteral("contacts-back-chat")) != nullptr, !guest);
        if (!guest) {
            auto *badge = tab.findChild<UnreadBadge *>(QStringLiteral("people-add-contact-badge"));
            ASSERT_NE(badge, nullptr);
            EXPECT_EQ(badge->count(), 1);  // Eve's request
        }
        // Typed here: the shell's one search text follows; typed on another tab: this list follows.
        auto *own = tab.findChild<QLineEdit *>(QStringLiteral("people-filters-search"));
        ASSERT_NE(own, nullptr);
        QTest::keyClicks(own, QStringLiteral("ca"));
        EXPECT_EQ(shellSearch.text(), QStringLiteral("ca"));
        // The callback receives the whole text after each key, so its last value is "ca" and not
        // just "a".
        EXPECT_EQ(edits.last(), QStringLiteral("ca"));
        EXPECT_EQ(tab.shownIds(), QList<qint64>{3});
        // Setting the shell's text replaces "ca" in the tab's own field, and the list is filtered
        // again: "d" leaves Dora alone.
        shellSearch.setText(QStringLiteral("d"));
        EXPECT_EQ(own->text(), QStringLiteral("d"));
        EXPECT_EQ(tab.shownIds(), QList<qint64>{4});
    }
}

TEST_F(PeopleTabTest, RowsArePaintedInAListThatTapsAndOpensTheMenu) {
    QList<ChatUser> many;
    // Numbering from 1001 to 1300 keeps every name the same length, so sorting by name gives the
    // same order as the ids. Row 1 is therefore person 2, and the search for "1007" further down
    // can match person 7 only.
    for (int i = 1; i <= 300; ++i) many << queuePerson(i, ("Person " + QString::number(1000 + i)).toStdString().c_str());
    ChatController::I().contacts.force(many);
    signInAs(false);
    PeopleTab tab(nullptr, nullptr, {});
    tab.resize(640, 500);
    tab.show();
    testing_support::pumpEvents();
    EXPECT_EQ(tab.shownIds().size(), 300);
    EXPECT_TRUE(tab.findChildren<PersonTile *>().isEmpty());  // no widget per row
    PeopleListView *list = tab.list();
    ASSERT_EQ(list->model()->rowCount(), 300);
    QList<qint64> opened;
    tab.openPerson = [&opened](qint64 id) { opened << id; };
    // Looks through all top-level windows instead of inside the tab, because the menu opens in a
    // window of its own. Hidden entries are skipped, so a menu that has closed but still exists
    // counts as gone.
    auto menuEntry = [](const char *value) -> QWidget * {
        const QString name = QStringLiteral("menu-entry-") + QLatin1String(value);
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *w = top->findChild<QWidget *>(name); w && w->isVisible()) return w;
        return nullptr;
    };
    // Needs an open menu, since it sends Escape to the window of the "open" entry. It then waits
    // until that entry is no longer visible, so the next step cannot mistake the old menu for a
    // new one.
    auto closeMenu = [&] {
        QTest::keyClick(menuEntry("open")->window(), Qt::Key_Escape);
        testing_support::pumpEvents();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !menuEntry("open"); }));
    };
    // visualRect() gives viewport coordinates, which is why the mouse events below go to the
    // viewport and not to the list itself.
    const QPoint second = list->visualRect(list->model()->index(1, 0)).center();

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(opened, QList<qint64>{2});

    // A secondary click and a long press open the menu; "open" opens the person.
    QContextMenuEvent right(QContextMenuEvent::Mouse, second, list->viewport()->mapToGlobal(second));
    // The event is sent directly because a right click simulated by QTest does not produce a
    // context menu event; the platform normally adds that.
    QCoreApplication::sendEvent(list->viewport(), &right);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return menuEntry("open") && menuEntry("profile"); }));
    closeMenu();
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, second);
    // The clock moves just past the long-press limit while the button is still down. The release
    // that follows must then not count as a tap, so opened still holds only the first click's 2.
    advance(SlimRow::kLongPress + 10ms);
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, second);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return menuEntry("open") != nullptr; }));
    EXPECT_EQ(opened, QList<qint64>{2}) << "a long press is not a tap";
    QTest::mouseClick(menuEntry("open"), Qt::LeftButton, {}, menuEntry("open")->rect().center());
    ASSERT_TRUE(testing_support::pumpUntil([&] { return opened.size() == 2; }));
    EXPECT_EQ(opened.last(), 2);

    // The search narrows the rows; nothing found shows the empty text instead of the list.
    auto *own = tab.findChild<QLineEdit *>(QStringLiteral("people-filters-search"));
    QTest::keyClicks(own, QStringLiteral("1007"));
    EXPECT_EQ(tab.shownIds(), QList<qint64>{7});
    EXPECT_EQ(list->model()->rowCount(), 1);
    // The key is added to the text already there, so the search is now "1007x", which no name
    // contains.
    QTest::keyClicks(own, QStringLiteral("x"));
    EXPECT_TRUE(tab.shownIds().isEmpty());
    auto *empty = tab.findChild<QWidget *>(QStringLiteral("people-empty"));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_FALSE(list->isVisible());
}

TEST_F(PeopleTabTest, APhotoARingOrAStatusRepaintsTheRowsShowingIt) {
    framework::ImageCache::I().resetForTesting(dir.filePath(QStringLiteral("people-images")));
    serveTwoPhotos(chatServer);
    // Aiko and Chie share one photo address, so a single arrival has to repaint both rows. Dan has
    // no photo, and the bot is there for the status case.
    auto person = [](qint64 id, const char *name, const char *photo, bool bot = false) {
        ChatUser u = queuePerson(id, name);
        u.avatarUrl = QString::fromLatin1(photo);
        u.isBot = bot;
        return u;
    };
    ChatController::I().contacts.force({person(71, "Aiko", "/img/a.png"), person(72, "Bruno", "/img/b.png"),
                                        person(73, "Chie", "/img/a.png"), person(74, "Dan", ""),
                                        person(75, "Eco bot", "", true)});
    signInAs(false);
    PeopleTab tab(nullptr, nullptr, {});
    tab.resize(600, 500);
    auto *images = tab.findChild<TileImages *>();
    ASSERT_TRUE(images);
    // The recorder is attached before show(), because showing the list is what makes the rows ask
    // for their photos, and the first arrival must not be missed.
    RowRepaints repaints(tab.list(), PersonTileData::IdRole);
    repaints.followArrivals(images);
    tab.show();
    EXPECT_EQ(repaints.afterArrival(1), (QList<qint64>{71, 73}));
    advance(5000ms);
    EXPECT_EQ(repaints.afterArrival(2), QList<qint64>{72});

    const CustomStatus away{QStringLiteral("🌴"), QStringLiteral("On leave"), std::nullopt};
    struct Change {
        const char *what;
        std::function<void()> make;
        QList<qint64> repainted;
    };
    // The order matters: the repeated status is only a repeat because the step before set it, and
    // the last step needs it still in place to have something to remove. A change that leaves
    // every visible row as it was must repaint nothing.
    const QList<Change> changes = {
        {"a ring", [] { AvatarRings::I().note(72, QStringLiteral("ocean")); }, {72}},
        {"a ring of someone not listed", [] { AvatarRings::I().note(99, QStringLiteral("ocean")); }, {}},
        {"a custom status", [&] { AvatarRings::I().noteStatus(74, away); }, {74}},
        {"the same status again", [&] { AvatarRings::I().noteStatus(74, away); }, {}},
        {"a bot's status, never shown", [&] { AvatarRings::I().noteStatus(75, away); }, {}},
        {"the status goes", [] { AvatarRings::I().noteStatus(74, std::nullopt); }, {74}},
    };
    for (const Change &c : changes) {
        // The second argument says whether a repaint is expected at all; it is false for the
        // unlisted ring, the repeated status and the bot.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(repaints.after(c.make, !c.repainted.isEmpty()), c.repainted);
    }
    // Rings, statuses and images live in shared objects, so they are cleared here or later tests
    // would find them already set.
    AvatarRings::I().resetForTesting();
    framework::ImageCache::I().resetForTesting();
}

} // namespace
} // namespace zelto::test
