// What the chats, website and groups lists show, in which order, and what
// their rows are told; the drag payload; the list body's placeholder, empty
// text and visible ids.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/avatar_ring.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/remembered_filters.h"
#include "zelto/l10n/tr.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/desktop/desktop_pane_view.h"
#include "zelto/desktop/desktop_panel_grid.h"
#include "zelto/screens/home/conversation_lists.h"
#include "zelto/screens/home/home_shell.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/filter_bar.h"
#include "zelto/api/stories_store.h"
#include "testing/fake_stories.h"
#include "zelto/widgets/tests/paint_recorder.h"

#include "framework/image_cache.h"

#include <QDropEvent>
#include <QWheelEvent>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>

namespace zelto::test {
namespace {

using namespace std::chrono_literals;

// The record is taken by value and moved on, so a braced Json literal goes in without an extra
// copy. A key left out of the literal stays out of the record, which the tests use for undated or
// unassigned chats.
Conversation listChat(Json m) { return Conversation::fromJson(std::move(m)); }

// Fills nothing but raw. What the lists and cards show of an item, such as threadId() or its
// pending state, therefore has to come out of this map.
ExternalQueueItem listQueueItem(Json m) {
    ExternalQueueItem item;
    item.raw = fields::share(std::move(m));
    return item;
}

// Lets a rebuilt queue section replace the old one (its cards go by deleteLater).
void settleQueueCards() {
    // processEvents alone does not carry out a deleteLater posted outside a running event loop, so
    // the deferred deletes are sent by name first. The rounds repeat because deleting cards and
    // laying out the rest can post further events.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
}

// Keeps the order of the list, so comparing the result checks the sorting as well as which
// conversations were let in.
QList<qint64> listIds(const QList<Conversation> &list) {
    QList<qint64> out;
    for (const Conversation &c : list) out << c.id;
    return out;
}

// The controller and the desktop pane are singletons that outlive a test, so they are put back
// around each one. The language and the saved website filter are not handled here: a test that
// depends on them sets them itself, and those that change the language restore it at their end.
class ConversationListsTest : public ApiFixture {
protected:
    // The base fixture comes first, so the controller is reset with the API environment already in
    // place.
    void SetUp() override {
        ApiFixture::SetUp();
        ChatController::I().resetForTesting();
    }
    // The reverse of SetUp: the pane loses its panels and its wide layout, then the controller is
    // reset, and the base fixture goes last.
    void TearDown() override {
        DesktopPane::I().clear();
        DesktopPane::I().setLayout(false, 0);
        ChatController::I().resetForTesting();
        ApiFixture::TearDown();
    }
    // GoogleTest builds a new fixture object for each test, so the cache starts empty every time.
    // Within one test it is shared by successive calls, which is what lets a stale key show up.
    RowKeyCache previews;
};

TEST_F(ConversationListsTest, ChatsTabOrderSelfMemoThenPinnedThenNewest) {
    // The dates run against the expected order on purpose: the memo is the oldest record and still
    // has to lead, and the site and context conversations are the newest and still have to be
    // missing.
    const QList<Conversation> all = {
        listChat({{"id", 1}, {"name", "Old pinned"}, {"last_message_at", "2026-01-01 08:00:00"}}),
        listChat({{"id", 2}, {"name", "Newest"}, {"last_message_at", "2026-01-05 08:00:00"}}),
        listChat({{"id", 3}, {"name", "Memo"}, {"type", "self"}, {"last_message_at", "2025-01-01 08:00:00"}}),
        listChat({{"id", 4}, {"name", "New pinned"}, {"last_message_at", "2026-01-03 08:00:00"}}),
        listChat({{"id", 5}, {"name", "Team"}, {"type", "group"}, {"last_message_at", "2026-01-04 08:00:00"}}),
        listChat({{"id", 6}, {"name", "Visitor"}, {"source", "site"}, {"last_message_at", "2026-01-09 08:00:00"}}),
        listChat({{"id", 7}, {"name", "Case"}, {"source", "context"}, {"last_message_at", "2026-01-09 08:00:00"}}),
    };
    // With 1 and 4 pinned, the memo 3 leads, then the pinned pair by date (4 from January 3, 1
    // from January 1), then the rest by date (2 from January 5, 5 from January 4).
    EXPECT_EQ(listIds(chatsTabRows(all, {1, 4}, {}, previews)), (QList<qint64>{3, 4, 1, 2, 5}));
    // Without pins the same records fall back to date order behind the memo: January 5, 4, 3 and 1
    // give 2, 5, 4, 1.
    EXPECT_EQ(listIds(chatsTabRows(all, {}, {}, previews)), (QList<qint64>{3, 2, 5, 4, 1}));
}

TEST_F(ConversationListsTest, SearchMatchesNameMemoBadgeAndPreview) {
    const QList<Conversation> all = {
        listChat({{"id", 1}, {"name", "Aiko Tanaka"}, {"last_message_preview", "see you"}}),
        listChat({{"id", 2}, {"name", "Memo"}, {"type", "self"}}),
        listChat({{"id", 3}, {"name", "Bruno"}, {"last_message_preview", "The INVOICE is ready"}}),
    };
    // The empty query filters nothing out. It gives 2, 1, 3 because the memo leads even here,
    // while the two undated chats keep the order they were given in.
    const struct {
        const char *query;
        QList<qint64> ids;
    } cases[] = {
        {"tanaka", {1}},
        {"notes", {2}},      // the self memo's badge ("notes" in English)
        {"invoice", {3}},    // the preview, any case
        {"nobody", {}},
        {"", {2, 1, 3}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(listIds(chatsTabRows(all, {}, QString::fromLatin1(c.query), previews)), c.ids) << c.query;
}

TEST_F(ConversationListsTest, WebsiteFilterCountsTheQueueEvenWhileTheQueryHidesIt) {
    signIn();
    // Chat 3 has no site source, so it must stay out of both the rows and the counts of this tab.
    const QList<Conversation> all = {
        listChat({{"id", 1}, {"name", "Visitor A"}, {"source", "site"}, {"site_status", "open"}, {"assigned_user_id", 7}}),
        listChat({{"id", 2}, {"name", "Visitor B"}, {"source", "site"}, {"site_status", "resolved"}}),
        listChat({{"id", 3}, {"name", "Direct"}}),
    };
    ExternalQueue queue;
    queue.items = {listQueueItem({{"thread_id", 10}, {"kind", "site"}, {"pending", true}}),
                   listQueueItem({{"thread_id", 11}, {"kind", "site"}, {"site_status", "resolved"}, {"assigned_user_id", 7}})};

    // siteTabRows takes no filter argument; it goes by the remembered one. Saving it first keeps a
    // choice left by another test from deciding the result.
    siteFilterSave(QStringLiteral("site"), QStringLiteral("all"));
    SiteTabRows all_ = siteTabRows(all, queue, {}, previews);
    EXPECT_EQ(listIds(all_.rows), (QList<qint64>{1, 2}));
    EXPECT_EQ(all_.waiting.size(), 2);
    // Counts cover chats and queue together: 2 site chats and 2 queue items make 4. Thread 10 is
    // the one pending, and resolved is chat 2 plus thread 11.
    EXPECT_EQ(all_.counts.count(QStringLiteral("all")), 4);
    EXPECT_EQ(all_.counts.count(QStringLiteral("pending")), 1);
    EXPECT_EQ(all_.counts.count(QStringLiteral("resolved")), 2);

    // The query narrows the rows to chat 2 and empties the waiting part, but the counts must equal
    // those taken without a query. Counting after the search would make the numbers in the filter
    // bar change with every typed letter.
    SiteTabRows typed = siteTabRows(all, queue, QStringLiteral("visitor b"), previews);
    EXPECT_EQ(listIds(typed.rows), (QList<qint64>{2}));
    EXPECT_TRUE(typed.waiting.isEmpty());
    EXPECT_EQ(typed.counts, all_.counts);

    // The status filter, unlike the counts, applies to both halves: chat 1 is open and thread 10
    // is pending, so chat 2 and thread 11 remain.
    siteFilterSave(QStringLiteral("site"), QStringLiteral("resolved"));
    SiteTabRows resolved = siteTabRows(all, queue, {}, previews);
    EXPECT_EQ(listIds(resolved.rows), (QList<qint64>{2}));
    // Asserted rather than expected, because the next line reads element 0 and would run past the
    // end of an empty list.
    ASSERT_EQ(resolved.waiting.size(), 1);
    EXPECT_EQ(resolved.waiting[0].threadId(), 11);
}

TEST_F(ConversationListsTest, GroupsMergeEntriesWithConversationsOnce) {
    const QList<Conversation> all = {
        listChat({{"id", 5}, {"name", "Design (live)"}, {"type", "group"}}),
        listChat({{"id", 6}, {"name", "Only conversation"}, {"type", "group"}}),
        listChat({{"id", 7}, {"name", "Direct"}}),
    };
    // Three kinds of entry: one known by its id alone, one that points at conversation 5, and one
    // whose id is the negative of the first.
    const QList<GroupItem> groups = {GroupItem(fields::share(Json{{"id", 8}, {"name", "Entry only"}})),
                                     GroupItem(fields::share(Json{{"conversation_id", 5}, {"name", "Design"}})),
                                     GroupItem(fields::share(Json{{"id", -8}, {"name", "Entry only twice"}}))};
    const QList<Conversation> rows = groupsTabRows(groups, all, {});
    // Entries come first in their own order, then the group conversations that no entry covered.
    // The ids 8 and -8 name the same group and give one row, conversation 5 is not added a second
    // time, and the direct chat 7 is left out.
    EXPECT_EQ(listIds(rows), (QList<qint64>{8, 5, 6}));
    EXPECT_EQ(rows[1].displayName(), "Design (live)");  // the engine's conversation at the entry's place
    // The search runs over the merged rows and ignores case: "only" finds "Entry only" and "Only
    // conversation", while "Design (live)" drops out.
    EXPECT_EQ(listIds(groupsTabRows(groups, all, QStringLiteral("only"))), (QList<qint64>{8, 6}));
}

TEST_F(ConversationListsTest, RowHeightsFollowTheTextScaleAndStopAt200Extra) {
    // The base is 64, or 84 for a website row. A scale of 1.3 adds 11 and 17, a scale below 1 does
    // not shrink the row, and the growth ends at 200: 84 + 200 = 284 and 64 + 200 = 264, even at a
    // scale of 100.
    const struct {
        bool website;
        double scale;
        int height;
    } cases[] = {{false, 1.0, 64}, {true, 1.0, 84}, {false, 1.3, 75}, {true, 1.3, 101},
                 {false, 0.9, 64}, {true, 10.0, 284}, {false, 100.0, 264}};
    for (const auto &c : cases) EXPECT_EQ(conversationRowHeight(c.website, c.scale), c.height) << c.scale;
}

TEST_F(ConversationListsTest, RowMarksSelectedOpenAndAttentionByLayout) {
    // In order: the wide layout, the focused conversation 2, the open panels 1 and 2, and an
    // attention count of 3 for conversation 1. An id without a count, such as 9, reads as 0.
    RowMarks wide{true, 2, {1, 2}, {{1, 3}}};
    EXPECT_TRUE(wide.selected(2));
    EXPECT_FALSE(wide.open(2));  // the focused panel is selected, not open
    EXPECT_TRUE(wide.open(1));
    EXPECT_FALSE(wide.selected(1));
    EXPECT_EQ(wide.attentionOf(1), 3);
    EXPECT_EQ(wide.attentionOf(9), 0);
    // The copy keeps the same focus, panels and counts and changes the layout alone, so the marks
    // must vanish because of the layout and not because the data is gone.
    RowMarks narrow = wide;
    narrow.wide = false;
    EXPECT_FALSE(narrow.selected(2));
    EXPECT_FALSE(narrow.open(1));
    EXPECT_EQ(narrow.attentionOf(1), 0);
}

TEST_F(ConversationListsTest, TheDragPayloadCarriesTheIdUnderAPrivateType) {
    std::unique_ptr<QMimeData> mime(PanelDragData{42}.toMime());
    // The comparison is with the whole list of formats, so adding a second format to the payload
    // fails here too.
    EXPECT_EQ(mime->formats(), QStringList{PanelDragData::kMimeType});
    EXPECT_FALSE(mime->hasText());  // nothing for other programs to read
    // fromMime gives an optional, and the next line dereferences it, so an empty result has to
    // stop the test at this point.
    ASSERT_TRUE(PanelDragData::fromMime(mime.get()));
    EXPECT_EQ(PanelDragData::fromMime(mime.get())->conversationId, 42);
    // The type alone is not enough. A payload of the right type is still refused when its content
    // is no number, as with "x", or no positive id, as with "-3"; a null pointer gives an empty
    // result instead of a crash.
    QMimeData bad;
    bad.setData(PanelDragData::kMimeType, "x");
    EXPECT_FALSE(PanelDragData::fromMime(&bad));
    bad.setData(PanelDragData::kMimeType, "-3");
    EXPECT_FALSE(PanelDragData::fromMime(&bad));
    EXPECT_FALSE(PanelDragData::fromMime(nullptr));
    ConversationTileData tile;
    tile.id = 42;
    // 300 wide letters are far more than the card can hold, so the card must limit its own width
    // instead of growing with the name.
    tile.name = QString(300, u'W');
    const QPixmap card = ConversationListView::dragCard(tile);
    EXPECT_LE(card.width(), 260);
}

TEST_F(ConversationListsTest, SkeletonWhileTheFirstRefreshRunsThenTheEmptyText) {
    ChatController &engine = ChatController::I();
    // Set before the body is built, since the skeleton is expected from the constructor on, with
    // no event loop turn in between.
    engine.workspaceLoading.set(true);
    QLineEdit search;
    // Starts with an id that is in no list, so that finding it empty later proves the callback ran
    // and reported an empty list. It and the search field are declared before the body, which
    // refers to both, and so outlive it.
    QList<qint64> visible{99};
    ConversationListBody body(nullptr, HomeTab::chats, &search, [&visible](QList<qint64> ids) { visible = ids; });
    auto *stack = body.findChild<QStackedWidget *>();
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->currentWidget()->objectName(), "home-list-skeleton");
    engine.workspaceLoading.set(false);
    testing_support::pumpEvents();
    auto *empty = body.findChild<EmptyState *>(QStringLiteral("home-list-empty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), "No conversations yet.");
    EXPECT_TRUE(visible.isEmpty());

    engine.conversations.force({listChat({{"id", 1}, {"name", "Aiko"}, {"last_message_at", "2026-01-01 08:00:00"}}),
                                listChat({{"id", 2}, {"name", "Bruno"}, {"last_message_at", "2026-01-02 08:00:00"}})});
    // Chat 2 is the newer one, so the order 1, 2 seen after the pump can only come from this pin.
    // It also makes two changes in a row that must end in a single rebuild.
    engine.pinnedIds.set({1});
    EXPECT_TRUE(visible.isEmpty());  // several changes, one rebuild on the next turn
    testing_support::pumpEvents();
    EXPECT_EQ(visible, (QList<qint64>{1, 2}));
    EXPECT_EQ(stack->currentWidget(), body.list());
    search.setText(QStringLiteral("zzz"));  // a search builds at once
    // No pump stands between setText and this check: the search path reports the visible ids
    // synchronously, unlike changes from the controller, which wait for the next turn.
    EXPECT_TRUE(visible.isEmpty());
    // The placeholder is looked up again instead of through the earlier pointer, so the check
    // holds whether the body reuses the widget or builds another. Its text tells a search without
    // hits from an empty account.
    EXPECT_EQ(body.findChild<EmptyState *>(QStringLiteral("home-list-empty"))->text(), "No results.");
}

TEST_F(ConversationListsTest, ReorderingMovesRowsAndKeepsTheCurrentRow) {
    ChatController &engine = ChatController::I();
    engine.conversations.force({listChat({{"id", 1}, {"name", "A"}, {"last_message_at", "2026-01-03 08:00:00"}}),
                                listChat({{"id", 2}, {"name", "B"}, {"last_message_at", "2026-01-02 08:00:00"}}),
                                listChat({{"id", 3}, {"name", "C"}, {"last_message_at", "2026-01-01 08:00:00"}})});
    // Neither a search field nor a callback is required; null and an empty function are accepted.
    // The rows are there when the constructor returns, since the next line selects one without
    // pumping events.
    ConversationListBody body(nullptr, HomeTab::chats, nullptr, {});
    selectConversationRow(body.list(), 2);
    // A model reset makes a view drop its current index and selection. Counting resets therefore
    // checks how the new order is applied, not just that it is right.
    QSignalSpy resets(body.model(), &QAbstractItemModel::modelReset);
    engine.conversations.force({listChat({{"id", 3}, {"name", "C"}, {"last_message_at", "2026-01-04 08:00:00"}}),
                                listChat({{"id", 1}, {"name", "A"}, {"last_message_at", "2026-01-03 08:00:00"}}),
                                listChat({{"id", 2}, {"name", "B"}, {"last_message_at", "2026-01-02 08:00:00"}})});
    testing_support::pumpEvents();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(body.shownIds(), (QList<qint64>{3, 1, 2}));
    // The current index must have travelled with its conversation: row 2 of the old order was the
    // second, and it is the third after chat 3 moves to the top. Reading the id through the index
    // shows that it still points at conversation 2.
    EXPECT_EQ(body.list()->currentIndex().data(ConversationTileData::IdRole).toLongLong(), 2);
}

TEST_F(ConversationListsTest, AConversationOpenedElsewhereComesIntoViewInTheList) {
    QList<Conversation> many;
    // The minute is 60 - i, so chat 1 is at 08:59 and chat 40 at 08:20. Newest first, the ids run
    // down the list in counting order, which puts 35 far below the first screen.
    for (int i = 1; i <= 40; ++i)
        many << listChat({{"id", i}, {"name", QStringLiteral("Chat %1").arg(i).toStdString()},
                          {"last_message_at", QStringLiteral("2026-01-01 08:%1:00").arg(60 - i, 2, 10, QChar(u'0')).toStdString()}});
    ChatController::I().conversations.force(many);
    DesktopPane &pane = DesktopPane::I();
    // Rows mark and follow the focused panel in the wide layout, so the pane is given one before
    // the list is built.
    pane.setLayout(true, 1200);
    ConversationListBody body(nullptr, HomeTab::chats, nullptr, {});
    body.resize(320, 400);
    body.show();
    testing_support::pumpEvents();
    QListView *list = body.list();
    // Asks for the complete row inside the viewport; a row cut off at an edge does not count as
    // shown.
    const auto shown = [&](qint64 id) {
        return list->viewport()->rect().contains(list->visualRect(body.model()->index(body.model()->rowOf(id), 0)));
    };
    // Both are asserted as starting conditions: were 35 in view already, the check after opening
    // it would prove nothing.
    ASSERT_TRUE(shown(1));
    ASSERT_FALSE(shown(35));
    // As the next-conversation key or a notification does: the focused panel changes.
    pane.open(35);
    testing_support::pumpEvents();
    EXPECT_TRUE(shown(35));
    // The list stays where the user scrolled it while nothing else is opened.
    list->verticalScrollBar()->setValue(0);
    // Forcing the same list sets off another update while 35 is still the focused panel. Following
    // the focus on every rebuild, instead of on a change of focus, would pull the list away from
    // where the user put it.
    ChatController::I().conversations.force(many);
    testing_support::pumpEvents();
    EXPECT_EQ(list->verticalScrollBar()->value(), 0);
}

TEST_F(ConversationListsTest, SearchKeysFollowANewRecordAndTheLanguage) {
    // The language is global state, so the value found here is put back at the end.
    const QString language = AppLang::current();
    AppLang::code().set(QStringLiteral("en"));
    QList<Conversation> all{listChat({{"id", 1}, {"name", "Aiko"}, {"last_message_preview", "lunch?"}}),
                            listChat({{"id", 2}, {"type", "self"}, {"name", "Me"}})};
    // These first two searches also fill the cache under ids 1 and 2. The later checks depend on
    // that, because they ask whether those keys are replaced.
    EXPECT_EQ(listIds(chatsTabRows(all, {}, QStringLiteral("aiko"), previews)), QList<qint64>{1});
    EXPECT_EQ(listIds(chatsTabRows(all, {}, QStringLiteral("notes"), previews)), QList<qint64>{2});
    // The same ids with new records: the cached keys give way.
    all[0] = listChat({{"id", 1}, {"name", "Bruno"}, {"last_message_preview", "dinner?"}});
    EXPECT_TRUE(chatsTabRows(all, {}, QStringLiteral("aiko"), previews).isEmpty());
    EXPECT_TRUE(chatsTabRows(all, {}, QStringLiteral("lunch"), previews).isEmpty());
    EXPECT_EQ(listIds(chatsTabRows(all, {}, QStringLiteral("dinner"), previews)), QList<qint64>{1});
    // copyWith keeps the underlying map and lays the new preview over it. A cache that recognised
    // a record by its map alone would still answer with "dinner?" here.
    Conversation::Changes preview;
    preview.lastMessagePreview = QStringLiteral("breakfast");
    all[0] = all[0].copyWith(preview);  // same map, new preview
    EXPECT_EQ(listIds(chatsTabRows(all, {}, QStringLiteral("breakfast"), previews)), QList<qint64>{1});
    // The cache serves the drawn tile as well as the search key, so both have to pick up the new
    // preview.
    EXPECT_EQ(previews.of(all[0]).tile.preview, "breakfast");
    // The self memo's name and badge are texts of the language.
    AppLang::code().set(QStringLiteral("pt"));
    // The stored name is "Me", which does not contain "memo". The hit must come from the
    // Portuguese texts, so a change of language has to drop the keys although the record is the
    // same one.
    EXPECT_EQ(listIds(chatsTabRows(all, {}, QStringLiteral("memo"), previews)), QList<qint64>{2});
    EXPECT_TRUE(chatsTabRows(all, {}, QStringLiteral("notes"), previews).isEmpty());
    AppLang::code().set(language);
}

TEST_F(ConversationListsTest, AttentionMarksUnseenPanelsAndTheRowsShowIt) {
    DesktopPane &pane = DesktopPane::I();
    pane.setLayout(true, 1200);
    pane.setCapacity(3);
    pane.open(10);
    // An empty optional means the panel was opened; a value means there was no room. With a
    // capacity of 3, conversations 10, 20 and 30 fit and 40 is turned away.
    EXPECT_EQ(pane.openBeside(20), std::nullopt);
    EXPECT_EQ(pane.openBeside(30), std::nullopt);
    EXPECT_TRUE(pane.openBeside(40).has_value());  // three fit, three are open
    // Swapping exchanges the two places, turning 10, 20, 30 into 30, 20, 10. The focus stays with
    // conversation 30, as the ignored bump below shows.
    pane.swap(30, 10);
    EXPECT_EQ(pane.panels(), (QList<qint64>{30, 20, 10}));

    // Attention: not for the focused panel at its end, nor for a closed one.
    pane.bumpAttention(30, 2);
    pane.bumpAttention(99, 1);
    // Counts add up for an open panel without focus: 2 + 1 gives the 3 expected for conversation
    // 20.
    pane.bumpAttention(20, 2);
    pane.bumpAttention(20, 1);
    EXPECT_EQ(pane.attention().value(), (QMap<qint64, int>{{20, 3}}));
    // A conversation opened in the focused panel drops the replaced one's count; the rows show the rest.
    pane.bumpAttention(10, 1);
    pane.focus(20);
    // Opening replaces the conversation in the focused panel and keeps its place, so 20 becomes 40
    // in the middle. Its count of 3 must not pass to 40, and the 1 on conversation 10 must
    // survive.
    pane.open(40);
    EXPECT_EQ(pane.panels(), (QList<qint64>{30, 40, 10}));
    EXPECT_EQ(pane.attention().value(), (QMap<qint64, int>{{10, 1}}));
    ChatController::I().conversations.force({listChat({{"id", 10}, {"name", "A"}}), listChat({{"id", 40}, {"name", "B"}})});
    ConversationListBody body(nullptr, HomeTab::chats, nullptr, {});
    const int row = body.model()->rowOf(10);
    // A conversation that is not listed has no valid row, so this is checked before the row is
    // used as an index.
    ASSERT_GE(row, 0);
    EXPECT_EQ(body.model()->at(row).attention, 1);
    // Closing removes the count together with the panel. The row follows after the pump, and its
    // index is looked up again rather than assumed to be the same.
    pane.closePanel(10);
    testing_support::pumpEvents();
    EXPECT_EQ(body.model()->at(body.model()->rowOf(10)).attention, 0);
    EXPECT_TRUE(pane.attention().value().isEmpty());
}

TEST_F(ConversationListsTest, ThePanelGridTakesADroppedRow) {
    DesktopPane &pane = DesktopPane::I();
    pane.setLayout(true, 1200);
    DesktopPaneView view;
    view.resize(800, 700);
    view.show();
    testing_support::pumpEvents();
    QWidget *grid = view.grid();
    // Plays a drag the way Qt delivers it: the enter event has to be accepted, then the drop
    // follows at the same point. Both events keep a bare pointer to the mime data, so the
    // unique_ptr holds it until the drop has been handled.
    auto dropAt = [grid](QPoint at, qint64 id) {
        std::unique_ptr<QMimeData> mime(PanelDragData{id}.toMime());
        QDragEnterEvent enter(at, Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(grid, &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::MoveAction, mime.get(), Qt::LeftButton, {});
        QCoreApplication::sendEvent(grid, &drop);
        testing_support::pumpEvents();
    };
    dropAt({400, 300}, 7);  // an empty grid: beside the others (none)
    EXPECT_EQ(pane.panels(), QList<qint64>{7});
    // Near the left edge the new panel goes in front, so 8 stands before 7; the earlier drop at x
    // = 400 was in the middle of the 800 wide view.
    dropAt({5, 300}, 8);    // the left edge
    EXPECT_EQ(pane.panels(), (QList<qint64>{8, 7}));
    // Other payloads are refused.
    QMimeData text;
    text.setText(QStringLiteral("9"));
    QDragEnterEvent other(QPoint(400, 300), Qt::MoveAction, &text, Qt::LeftButton, {});
    QCoreApplication::sendEvent(grid, &other);
    EXPECT_FALSE(other.isAccepted());
}

TEST_F(ConversationListsTest, TheWebsiteTabsFilterBarHoldsTheStatusGroupAndTheOneSearchText) {
    signIn();
    siteFilterSave(QStringLiteral("site"), QStringLiteral("all"));
    ChatController::I().conversations.force({
        listChat({{"id", 1}, {"name", "Visitor A"}, {"source", "site"}, {"site_status", "open"}, {"assigned_user_id", 7}}),
        listChat({{"id", 2}, {"name", "Visitor B"}, {"source", "site"}, {"site_status", "resolved"}}),
    });
    QLineEdit shellField;
    QStringList edited;
    // QLineEdit emits textEdited for the user's typing and not for setText. Listening to it here
    // shows whether text typed in the tab's bar reaches the shell's field as an edit, and how many
    // times.
    QObject::connect(&shellField, &QLineEdit::textEdited, [&edited](const QString &t) { edited << t; });
    ConversationListBody body(nullptr, HomeTab::site, &shellField, {});
    auto *bar = body.findChild<CompactFilterBar *>();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(shellField.isHidden());  // the tab's own bar shows the search text
    ASSERT_EQ(bar->groups().size(), 1);
    // A copy, because calling onChange makes the bar take new groups. The copy keeps its callback
    // usable, and the new state is read from the bar again below.
    const FilterGroupSpec status = bar->groups()[0];
    EXPECT_EQ(status.id, "status");
    EXPECT_EQ(status.value, "all");
    for (const FilterOpt &o : status.options) {
        if (o.value == QLatin1String("resolved")) {
            EXPECT_EQ(o.count, 1);
        }
    }
    // Choosing a status updates the rows, the bar and the remembered filter within the call, so
    // the three checks that follow need no pump.
    status.onChange(QStringLiteral("resolved"));
    EXPECT_EQ(body.shownIds(), QList<qint64>{2});
    EXPECT_EQ(bar->groups()[0].value, "resolved");
    EXPECT_EQ(siteFilterEffective(QStringLiteral("site"), {}), "resolved");  // remembered
    // Back to all, since otherwise the remembered filter would go on hiding chat 1 and the search
    // checks below could not find it.
    bar->groups()[0].onChange(QStringLiteral("all"));
    // Typing in the tab's bar is typing in the shell's one search text, and back.
    bar->searchField()->lineEdit()->setText(QStringLiteral("visitor a"));
    EXPECT_EQ(shellField.text(), "visitor a");
    EXPECT_EQ(edited, QStringList{"visitor a"});
    EXPECT_EQ(body.shownIds(), QList<qint64>{1});
    // The other direction: a change made in the shell's field has to reach the bar and the rows.
    // The two fields feed each other, so a change must come to rest once both hold the same text.
    shellField.setText(QStringLiteral("visitor"));
    EXPECT_EQ(bar->searchField()->lineEdit()->text(), "visitor");
    EXPECT_EQ(body.shownIds(), (QList<qint64>{1, 2}));
}

TEST_F(ConversationListsTest, TakingAWaitingVisitorLeavesTheOtherCardsTheirHeight) {
    signIn();
    siteFilterSave(QStringLiteral("site"), QStringLiteral("all"));
    ChatController::I().conversations.force({
        listChat({{"id", 1}, {"name", "Visitor A"}, {"source", "site"}, {"site_status", "open"}}),
    });
    // The visitors differ in nothing but their thread, so their cards should all have the same
    // height, and taking one away changes nothing except the number of cards.
    const auto waiting = [](QList<int> threads) {
        ExternalQueue queue;
        for (int t : threads)
            queue.items << listQueueItem({{"thread_id", t}, {"kind", "site"}, {"pending", true}, {"name", "Guest"},
                                          {"preview", "Hello"}, {"last_message_at", "2026-12-14 18:00:00"}});
        return queue;
    };
    ChatController::I().externalQueue.force(waiting({10, 11, 12}));
    ConversationListBody body(nullptr, HomeTab::site, nullptr, {});
    body.resize(420, 900);
    body.show();
    settleQueueCards();
    QWidget *box = body.findChild<QWidget *>(QStringLiteral("home-list-queue"));
    ASSERT_TRUE(box);
    // Looks the card up by name each time, since a refresh may replace the widget and leave an old
    // pointer dangling. A missing card gives -1, which cannot be mistaken for a real height.
    const auto cardHeight = [&body](int thread) {
        QWidget *card = body.findChild<QWidget *>(QStringLiteral("queue-card-") + QString::number(thread));
        return card ? card->height() : -1;
    };
    const int height = cardHeight(11);
    const int boxHeight = box->height();
    // Without this, a card that never appeared would give -1 before and after, and the comparisons
    // below would pass.
    ASSERT_GT(height, 0);

    ChatController::I().externalQueue.force(waiting({11, 12}));  // the first one was taken
    // Until the deferred deletes have run, the old cards are still children of the body: findChild
    // could return the removed one, and the box would still be measured with it.
    settleQueueCards();
    EXPECT_EQ(cardHeight(10), -1);
    EXPECT_EQ(cardHeight(11), height);
    EXPECT_EQ(cardHeight(12), height);
    EXPECT_LT(box->height(), boxHeight) << "the box shrinks to the cards left";
}

TEST_F(ConversationListsTest, AQueueRefreshWithTheSameVisitorsShowsTheirNewState) {
    signIn();
    siteFilterSave(QStringLiteral("site"), QStringLiteral("all"));
    const QString language = AppLang::current();
    AppLang::code().set(QStringLiteral("en"));
    // A starts out pending and B does not. Thread ids and order stay the same in both cases, so a
    // refresh that compares ids alone would leave the old card standing.
    const Json visitorA{{"thread_id", 1}, {"kind", "site"}, {"pending", true}, {"name", "Guest A"},
                        {"preview", "Hello"}, {"last_message_at", "2026-12-14 18:00:00"}};
    const Json visitorB{{"thread_id", 2}, {"kind", "site"}, {"pending", false}, {"name", "Guest B"},
                        {"preview", "Hi"}, {"last_message_at", "2026-12-14 17:00:00"}};
    const auto queueOf = [](const Json &a, const Json &b) {
        ExternalQueue queue;
        queue.items = {listQueueItem(a), listQueueItem(b)};
        return queue;
    };
    struct Case {
        const char *name;
        Json a;  // visitor A after the refresh; B stays as it was, and so does the order
        bool pending;
        const char *assignee;
        const char *preview;
        int badge;
    };
    // Each variant starts as a copy of visitor A and changes just the fields its case is about.
    Json taken = visitorA;
    taken["pending"] = false;
    taken["assigned_user_name"] = "Ana";
    Json wroteAgain = visitorA;
    wroteAgain["preview"] = "Are you there?";
    // The expected badge follows the visitors who are not pending. With A taken, A and B make 2;
    // while A is still pending, B alone makes 1.
    const Case cases[] = {
        {"a colleague took A", taken, false, "With Ana", "Hello", 2},
        {"A wrote again", wroteAgain, true, "Unassigned", "Are you there?", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Every case begins again from the same first queue and a new body, so that the second
        // forced queue is a refresh of cards already on screen and not their first build.
        ChatController::I().externalQueue.force(queueOf(visitorA, visitorB));
        ConversationListBody body(nullptr, HomeTab::site, nullptr, {});
        body.resize(420, 900);
        body.show();
        settleQueueCards();
        ChatController::I().externalQueue.force(queueOf(c.a, visitorB));
        settleQueueCards();
        QWidget *card = body.findChild<QWidget *>(QStringLiteral("queue-card-1"));
        ASSERT_TRUE(card);
        // The pending mark is judged by whether the widget exists at all, so the card must leave
        // it out and not merely hide it.
        EXPECT_EQ(card->findChild<QWidget *>(QStringLiteral("queue-card-pending")) != nullptr, c.pending);
        auto *assignee = card->findChild<QLabel *>(QStringLiteral("queue-card-assignee"));
        auto *preview = card->findChild<QLabel *>(QStringLiteral("queue-card-preview"));
        ASSERT_TRUE(assignee && preview);
        EXPECT_EQ(assignee->text(), QString::fromUtf8(c.assignee));
        EXPECT_EQ(preview->text(), QString::fromUtf8(c.preview));
        auto *badge = body.findChild<UnreadBadge *>(QStringLiteral("queue-header-badge"));
        ASSERT_TRUE(badge);
        EXPECT_EQ(badge->count(), c.badge);
    }
    AppLang::code().set(language);
}

TEST_F(ConversationListsTest, ARingedAvatarOffersTheStoryAndTheRestOfTheRowOpens) {
    // The author's id 70 matches the other user of conversation 5, which gives that row its ring.
    // Conversation 6 belongs to user 71, who has no story, and serves as the counterexample.
    StoriesStore::I().applyFeedForTesting(Json{
        {"enabled", true},
        {"authors", Json::array({testing_support::FakeStories::author(70, "Aiko", Json::array({testing_support::FakeStories::story(1, "text", "2026-01-15 09:00:00")}))})}});
    ChatController::I().conversations.force(
        {listChat({{"id", 5}, {"name", "Aiko"}, {"other_user", {{"id", 70}, {"name", "Aiko"}}}}),
         listChat({{"id", 6}, {"name", "Bot"}, {"other_user", {{"id", 71}, {"name", "Bot"}, {"is_bot", true}}}})});
    ConversationListBody body(nullptr, HomeTab::chats, nullptr, {});
    body.resize(640, 600);
    body.show();
    testing_support::pumpEvents();
    // A menu is a window of its own and not a child of the list, so all top-level widgets are
    // searched. One that exists but is hidden does not count as open.
    auto menuEntry = [](const char *value) -> QWidget * {
        const QString name = QStringLiteral("menu-entry-") + QLatin1String(value);
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *w = top->findChild<QWidget *>(name); w && w->isVisible()) return w;
        return nullptr;
    };
    const QRect ringed = body.list()->visualRect(body.model()->index(body.model()->rowOf(5)));
    EXPECT_TRUE(body.model()->at(body.model()->rowOf(5)).storyRing);
    EXPECT_FALSE(body.model()->at(body.model()->rowOf(6)).storyRing);
    // Within one row the horizontal position decides: 200 pixels in lies on the text, 30 pixels in
    // lies on the avatar. The text is clicked first, while no menu is open that could blur the
    // result.
    QTest::mouseClick(body.list()->viewport(), Qt::LeftButton, {}, QPoint(ringed.left() + 200, ringed.center().y()));
    testing_support::pumpEvents();
    EXPECT_FALSE(menuEntry("story"));  // the name and preview open the chat, as before
    QTest::mouseClick(body.list()->viewport(), Qt::LeftButton, {}, QPoint(ringed.left() + 30, ringed.center().y()));
    EXPECT_TRUE(testing_support::pumpUntil([&] { return menuEntry("story") && menuEntry("info"); }));
    // The key goes to the menu's own window. Closing it keeps an open popup from catching the
    // input of later tests.
    QTest::keyClick(menuEntry("story")->window(), Qt::Key_Escape);
    testing_support::pumpEvents();
    // The stories store is a singleton that this fixture's TearDown does not touch, so the feed is
    // emptied here.
    StoriesStore::I().applyFeedForTesting(Json{{"enabled", false}, {"authors", Json::array()}});
}

// The name is read as UTF-8 because it may hold any script; the phase is a plain ASCII keyword.
Activity listActivity(qint64 user, const char *name, const char *phase) {
    Activity a;
    a.userId = user;
    a.userName = QString::fromUtf8(name);
    a.phase = QString::fromLatin1(phase);
    return a;
}

TEST_F(ConversationListsTest, TheTypingLineNamesWhoIsTyping) {
    const Activity bruno = listActivity(72, "Bruno", "typing"), aiko = listActivity(71, "Aiko", "typing");
    // The line names people in the order of the list, so Bruno comes before Aiko, and nobody
    // typing gives an empty string. The sentence changes as a whole with the language: in Japanese
    // the name runs straight into the text.
    const struct {
        const char *lang;
        QList<Activity> activity;
        const char *line;
    } cases[] = {
        {"en", {bruno}, "Bruno is typing…"},
        {"pt", {bruno}, "Bruno está digitando…"},
        {"ja", {bruno}, "Brunoさんが入力中…"},
        {"en", {bruno, aiko}, "Bruno and Aiko are typing…"},
        {"en", {}, ""},
    };
    const QString language = AppLang::current();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        AppLang::code().set(QString::fromLatin1(c.lang));
        EXPECT_EQ(typingLine(c.activity), QString::fromUtf8(c.line));
    }
    AppLang::code().set(language);
}

TEST_F(ConversationListsTest, AnActivityEventRepaintsItsRowAlone) {
    ChatController &engine = ChatController::I();
    engine.conversations.force(
        {listChat({{"id", 1}, {"name", "Aiko"}, {"last_message_at", "2026-01-05 08:00:00"}, {"other_user", {{"id", 71}, {"name", "Aiko"}}}}),
         listChat({{"id", 2}, {"name", "Bruno"}, {"last_message_at", "2026-01-04 08:00:00"}, {"other_user", {{"id", 72}, {"name", "Bruno"}}}}),
         listChat({{"id", 3}, {"name", "Team"}, {"type", "group"}, {"last_message_at", "2026-01-03 08:00:00"}}),
         listChat({{"id", 4}, {"name", "Chie"}, {"last_message_at", "2026-01-02 08:00:00"}, {"other_user", {{"id", 73}, {"name", "Chie"}}}})});
    ConversationListBody body(nullptr, HomeTab::chats, nullptr, {});
    body.resize(420, 600);
    body.show();
    testing_support::pumpEvents();
    // Rows are recorded by conversation id through the model's role, so the expectations stay
    // readable and do not depend on row numbers.
    RowRepaints repaints(body.list(), ConversationTileData::IdRole);
    const Activity bruno = listActivity(72, "Bruno", "typing"), aiko = listActivity(71, "Aiko", "typing");
    Activity brunoThinks = listActivity(72, "Bruno", "thinking");
    brunoThinks.isAgent = true;
    struct Step {
        const char *what;
        QMap<qint64, QList<Activity>> map;
        QList<qint64> repainted;
    };
    // Each step hands over the complete map, not a change to it, and the steps build on one
    // another. The rows to repaint are those whose own entry differs from the step before: when
    // the agent stops, 2 loses its entry, while 3 and 99 are equal and stay quiet.
    const QList<Step> steps = {
        {"typing starts", {{2, {bruno}}}, {2}},
        {"the agent's phase changes", {{2, {brunoThinks}}}, {2}},
        {"a group starts typing too", {{2, {brunoThinks}}, {3, {aiko, bruno}}}, {3}},
        {"the same map again", {{2, {brunoThinks}}, {3, {aiko, bruno}}}, {}},
        {"a conversation not listed", {{2, {brunoThinks}}, {3, {aiko, bruno}}, {99, {aiko}}}, {}},
        {"the agent stops", {{3, {aiko, bruno}}, {99, {aiko}}}, {2}},
        {"the group stops", {{99, {aiko}}}, {3}},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        EXPECT_EQ(repaints.after([&] { engine.activities.force(step.map); }, !step.repainted.isEmpty()), step.repainted);
        // Every row is checked, not just the repainted ones. An id missing from the map yields an
        // empty list, so a row whose typing has ended must have lost its old activity.
        for (qint64 id : {1, 2, 3, 4})
            EXPECT_EQ(body.model()->at(body.model()->rowOf(id)).activities, step.map.value(id)) << id;
    }
}

TEST_F(ConversationListsTest, APhotoOrARingRepaintsTheRowsShowingIt) {
    // An empty cache in the test's own directory makes both photos go through loading; one already
    // held in memory would be drawn at once and no arrival would be seen.
    framework::ImageCache::I().resetForTesting(dir.filePath(QStringLiteral("list-images")));
    serveTwoPhotos(chatServer);
    auto person = [](qint64 id, const char *name, qint64 user, const char *photo, const char *at) {
        return listChat({{"id", id}, {"name", name}, {"last_message_at", at},
                         {"other_user", {{"id", user}, {"name", name}, {"avatar_url", photo}}}});
    };
    // Chats 1 and 3 share a photo, 2 has one of its own, 4 is a group without another user and 5
    // has an empty address. One arrival therefore has to reach two rows and leave the others
    // alone.
    ChatController::I().conversations.force({person(1, "Aiko", 71, "/img/a.png", "2026-01-05 08:00:00"),
                                             person(2, "Bruno", 72, "/img/b.png", "2026-01-04 08:00:00"),
                                             person(3, "Chie", 73, "/img/a.png", "2026-01-03 08:00:00"),
                                             listChat({{"id", 4}, {"name", "Team"}, {"type", "group"}, {"last_message_at", "2026-01-02 08:00:00"}}),
                                             person(5, "Dan", 75, "", "2026-01-01 08:00:00")});
    ConversationListBody body(nullptr, HomeTab::chats, nullptr, {});
    body.resize(420, 600);
    auto *images = body.findChild<TileImages *>();
    ASSERT_TRUE(images);
    RowRepaints repaints(body.list(), ConversationTileData::IdRole);
    // Hooked up before the body is shown, because painting the rows is what asks for the photos,
    // and an arrival before that would be missed.
    repaints.followArrivals(images);
    body.show();
    EXPECT_EQ(repaints.afterArrival(1), (QList<qint64>{1, 3}));
    // The second photo is waited for after the test clock has moved on, so its repaint is seen
    // apart from the first one and must touch row 2 alone.
    advance(5000ms);
    EXPECT_EQ(repaints.afterArrival(2), QList<qint64>{2});

    struct Ring {
        const char *what;
        qint64 user;
        const char *ring;
        QList<qint64> repainted;
    };
    // The steps follow on from each other: the second sets the ring that is already there and the
    // third names a user in no row, so neither repaints. An empty string takes the ring away.
    const QList<Ring> rings = {
        {"a listed person's ring", 72, "ocean", {2}},
        {"the same ring again", 72, "ocean", {}},
        {"someone not listed", 99, "ocean", {}},
        {"the ring goes", 72, "", {2}},
    };
    for (const Ring &r : rings) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(repaints.after([&] { AvatarRings::I().note(r.user, QString::fromLatin1(r.ring)); }, !r.repainted.isEmpty()),
                  r.repainted);
    }
    // The rings and the image cache are shared by the whole process; the cache would also keep
    // pointing into this test's directory.
    AvatarRings::I().resetForTesting();
    framework::ImageCache::I().resetForTesting();
}

TEST_F(ConversationListsTest, GoingOnPastTheTopRefreshesWithForceOncePerGesture) {
    QList<bool> refreshes;
    // Records the force flag and finishes without suspending, so each refresh is over at once and
    // cannot hold back the next pull. The test below covers a refresh that takes time.
    ChatController::I().seams.refreshWorkspace = [&refreshes](bool force) -> QCoro::Task<void> {
        refreshes << force;
        co_return;
    };
    // An angle of 120 is one wheel notch, and positive means up. A plain mouse wheel sends no
    // phase, so its gestures can be told apart by time alone; a touchpad passes its phase in.
    auto wheel = [](QWidget *target, int up, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
        QWheelEvent e(QPointF(20, 20), QPointF(20, 20), QPoint(0, up / 4), QPoint(0, up), Qt::NoButton, Qt::NoModifier,
                      phase, false);
        QCoreApplication::sendEvent(target, &e);
    };
    // The empty text: nothing to scroll, so a pull starts at once; one notch is not yet a pull.
    ConversationListBody empty(nullptr, HomeTab::chats, nullptr, {});
    empty.resize(400, 600);
    empty.show();
    testing_support::pumpEvents();
    auto *text = empty.findChild<EmptyState *>(QStringLiteral("home-list-empty"));
    ASSERT_TRUE(text);
    // A pull needs two notches here: 120 shows the mark and starts nothing, and the second brings
    // the sum to 240 and starts the refresh.
    wheel(text, 120);
    EXPECT_TRUE(refreshes.isEmpty());
    auto *mark = empty.findChild<QWidget *>(QStringLiteral("home-list-pull"));
    ASSERT_TRUE(mark);
    EXPECT_TRUE(mark->isVisible());  // half way
    wheel(text, 120);
    EXPECT_EQ(refreshes, QList<bool>{true});
    wheel(text, 240);  // the same gesture goes on: nothing more
    EXPECT_EQ(refreshes.size(), 1);
    // One millisecond more than the pause, so the limit itself is not what is being tested. The
    // 240 that follows is enough for a whole pull in one event.
    advance(TopPullRefresh::kGesturePause + 1ms);  // a pause: a new gesture
    wheel(text, 240);
    EXPECT_EQ(refreshes.size(), 2);
    // No time passes between this event and the next one, so a third refresh shows that the end
    // phase alone was enough to begin a new gesture.
    wheel(text, 120, Qt::ScrollEnd);  // a touchpad lifting its fingers ends the gesture too
    wheel(text, 240, Qt::ScrollUpdate);
    EXPECT_EQ(refreshes.size(), 3);
    testing_support::pumpEvents();
    EXPECT_FALSE(mark->isVisible());  // the refresh is over

    // A long list: only what comes while it stands at its top counts.
    refreshes.clear();
    QList<Conversation> many;
    for (int i = 1; i <= 60; ++i) many << listChat({{"id", i}, {"name", "Chat " + std::to_string(i)}});
    ChatController::I().conversations.force(many);
    ConversationListBody body(nullptr, HomeTab::chats, nullptr, {});
    body.resize(400, 600);
    body.show();
    testing_support::pumpEvents();
    QWidget *viewport = body.list()->viewport();
    QScrollBar *bar = body.list()->verticalScrollBar();
    // The list must really be able to scroll, or it would stand at its top all the time and the
    // next checks would be empty.
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    // Three notches make 360, more than the 240 a pull takes, but they arrive while the list is
    // away from its top and must count for nothing.
    for (int i = 0; i < 3; ++i) wheel(viewport, 120);  // scrolling up towards the top
    EXPECT_TRUE(refreshes.isEmpty());
    advance(TopPullRefresh::kGesturePause + 1ms);
    bar->setValue(0);
    wheel(viewport, 120);
    // The notch down discards the 120 gathered so far. Were it kept, the next notch up would reach
    // 240 and refresh one step too early. The bar is set to 0 again because this notch may have
    // scrolled the list.
    wheel(viewport, -120);  // back down: starts over
    bar->setValue(0);
    wheel(viewport, 120);
    EXPECT_TRUE(refreshes.isEmpty());
    wheel(viewport, 120);
    EXPECT_EQ(refreshes, QList<bool>{true});

    // The mouse: pressed at the top, dragged straight down and released; not a tap, not a long press.
    advance(TopPullRefresh::kGesturePause + 1ms);
    refreshes.clear();
    auto mouse = [viewport](QEvent::Type type, QPoint at) {
        // In Qt a release event reports the buttons still held afterwards, so the left one is
        // missing from the set although it is the button that caused the event.
        const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, QPointF(at), viewport->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &e);
    };
    // The pointer moves in two steps, a third of the way and then the rest, so the drag is seen to
    // begin before it reaches its end. With wait, the button stays down longer than a long press
    // takes.
    auto drag = [&](QPoint from, QPoint to, bool wait = false) {
        mouse(QEvent::MouseButtonPress, from);
        mouse(QEvent::MouseMove, from + (to - from) / 3);
        mouse(QEvent::MouseMove, to);
        if (wait) advance(SlimRow::kLongPress + 100ms);
        mouse(QEvent::MouseButtonRelease, to);
        testing_support::pumpEvents();
    };
    const QPoint start(60, 20);
    // The distance is taken from the constant plus 10, so the test follows if the constant
    // changes, and 6 pixels sideways still pass as straight down. Holding on shows that a drag
    // under way does not turn into a long press.
    drag(start, start + QPoint(6, TopPullRefresh::kDragDistance + 10), true);
    EXPECT_EQ(refreshes, QList<bool>{true});
    // Too short, sideways, or away from the top: nothing.
    drag(start, start + QPoint(0, 30));
    // Moves 120 across and 90 down, so it is mostly sideways and must not be taken for a pull.
    drag(start, start + QPoint(120, 90));
    bar->setValue(200);
    drag(start, start + QPoint(0, 120));
    EXPECT_EQ(refreshes.size(), 1);
}

// A free coroutine with pointer parameters: they are copied into its frame and stay valid across
// the sleeps. A lambda coroutine would reach its captures through the closure, which may be gone
// when it resumes.
QCoro::Task<void> listsHeldRefresh(int *count, const bool *release) {
    ++*count;
    while (!*release) co_await framework::sleepFor(std::chrono::milliseconds(50));
}

TEST_F(ConversationListsTest, APullWhileTheRefreshRunsStartsNoOther) {
    int refreshes = 0;
    bool release = false;
    // Not a coroutine itself; it just passes on the task, and the count goes up when the refresh
    // starts, not when it ends.
    ChatController::I().seams.refreshWorkspace = [&refreshes, &release](bool) {
        return listsHeldRefresh(&refreshes, &release);
    };
    ConversationListBody empty(nullptr, HomeTab::chats, nullptr, {});
    empty.resize(400, 600);
    empty.show();
    testing_support::pumpEvents();
    auto *text = empty.findChild<EmptyState *>(QStringLiteral("home-list-empty"));
    auto wheel = [text](int up) {
        QWheelEvent e(QPointF(20, 20), QPointF(20, 20), QPoint(), QPoint(0, up), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(text, &e);
    };
    wheel(240);
    // The pause makes the next pull a new gesture, so the limit of one refresh per gesture no
    // longer applies and the running refresh is the one thing that can hold it back.
    advance(TopPullRefresh::kGesturePause + 1ms);
    wheel(240);
    EXPECT_EQ(refreshes, 1);
    auto *mark = empty.findChild<QWidget *>(QStringLiteral("home-list-pull"));
    // The mark stays for as long as the refresh runs, not just while the user pulls.
    EXPECT_TRUE(mark->isVisible());
    release = true;
    // The held refresh looks at the flag every 50 ms, so 100 ms on the test clock is enough for it
    // to notice and finish. Hiding the mark may take further events, hence the pumpUntil.
    advance(100ms);
    EXPECT_TRUE(testing_support::pumpUntil([&] { return !mark->isVisible(); }));
    advance(TopPullRefresh::kGesturePause + 1ms);
    // Once the first refresh is over, a pull works again. The flag is still true, so this refresh
    // runs through without sleeping.
    wheel(240);
    EXPECT_EQ(refreshes, 2);
    advance(100ms);
}

} // namespace
} // namespace zelto::test
