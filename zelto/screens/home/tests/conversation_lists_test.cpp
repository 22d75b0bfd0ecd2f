// What the chats, website and groups lists show, in which order, and what
// their rows are told; the drag payload; the list body's placeholder, empty
// text and visible ids.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/remembered_filters.h"
#include "zelto/core/tr.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/screens/home/conversation_lists.h"
#include "zelto/screens/home/home_shell.h"
#include "zelto/widgets/common.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QStackedWidget>

namespace zelto::test {
namespace {

Conversation listChat(Json m) { return Conversation::fromJson(std::move(m)); }

ExternalQueueItem listQueueItem(Json m) {
    ExternalQueueItem item;
    item.raw = fields::share(std::move(m));
    return item;
}

QList<qint64> listIds(const QList<Conversation> &list) {
    QList<qint64> out;
    for (const Conversation &c : list) out << c.id;
    return out;
}

class ConversationListsTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        ChatController::I().resetForTesting();
    }
    void TearDown() override {
        DesktopPane::I().clear();
        DesktopPane::I().setLayout(false, 0);
        ChatController::I().resetForTesting();
        ApiFixture::TearDown();
    }
    PreviewCache previews;
};

TEST_F(ConversationListsTest, ChatsTabOrderSelfMemoThenPinnedThenNewest) {
    const QList<Conversation> all = {
        listChat({{"id", 1}, {"name", "Old pinned"}, {"last_message_at", "2026-01-01 08:00:00"}}),
        listChat({{"id", 2}, {"name", "Newest"}, {"last_message_at", "2026-01-05 08:00:00"}}),
        listChat({{"id", 3}, {"name", "Memo"}, {"type", "self"}, {"last_message_at", "2025-01-01 08:00:00"}}),
        listChat({{"id", 4}, {"name", "New pinned"}, {"last_message_at", "2026-01-03 08:00:00"}}),
        listChat({{"id", 5}, {"name", "Team"}, {"type", "group"}, {"last_message_at", "2026-01-04 08:00:00"}}),
        listChat({{"id", 6}, {"name", "Visitor"}, {"source", "site"}, {"last_message_at", "2026-01-09 08:00:00"}}),
        listChat({{"id", 7}, {"name", "Case"}, {"source", "context"}, {"last_message_at", "2026-01-09 08:00:00"}}),
    };
    EXPECT_EQ(listIds(chatsTabRows(all, {1, 4}, {}, previews)), (QList<qint64>{3, 4, 1, 2, 5}));
    EXPECT_EQ(listIds(chatsTabRows(all, {}, {}, previews)), (QList<qint64>{3, 2, 5, 4, 1}));
}

TEST_F(ConversationListsTest, SearchMatchesNameMemoBadgeAndPreview) {
    const QList<Conversation> all = {
        listChat({{"id", 1}, {"name", "Aiko Tanaka"}, {"last_message_preview", "see you"}}),
        listChat({{"id", 2}, {"name", "Memo"}, {"type", "self"}}),
        listChat({{"id", 3}, {"name", "Bruno"}, {"last_message_preview", "The INVOICE is ready"}}),
    };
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
    const QList<Conversation> all = {
        listChat({{"id", 1}, {"name", "Visitor A"}, {"source", "site"}, {"site_status", "open"}, {"assigned_user_id", 7}}),
        listChat({{"id", 2}, {"name", "Visitor B"}, {"source", "site"}, {"site_status", "resolved"}}),
        listChat({{"id", 3}, {"name", "Direct"}}),
    };
    ExternalQueue queue;
    queue.items = {listQueueItem({{"thread_id", 10}, {"kind", "site"}, {"pending", true}}),
                   listQueueItem({{"thread_id", 11}, {"kind", "site"}, {"site_status", "resolved"}, {"assigned_user_id", 7}})};

    siteFilterSave(QStringLiteral("site"), QStringLiteral("all"));
    SiteTabRows all_ = siteTabRows(all, queue, {}, previews);
    EXPECT_EQ(listIds(all_.rows), (QList<qint64>{1, 2}));
    EXPECT_EQ(all_.waiting.size(), 2);
    EXPECT_EQ(all_.counts.count(QStringLiteral("all")), 4);
    EXPECT_EQ(all_.counts.count(QStringLiteral("pending")), 1);
    EXPECT_EQ(all_.counts.count(QStringLiteral("resolved")), 2);

    SiteTabRows typed = siteTabRows(all, queue, QStringLiteral("visitor b"), previews);
    EXPECT_EQ(listIds(typed.rows), (QList<qint64>{2}));
    EXPECT_TRUE(typed.waiting.isEmpty());
    EXPECT_EQ(typed.counts, all_.counts);

    siteFilterSave(QStringLiteral("site"), QStringLiteral("resolved"));
    SiteTabRows resolved = siteTabRows(all, queue, {}, previews);
    EXPECT_EQ(listIds(resolved.rows), (QList<qint64>{2}));
    ASSERT_EQ(resolved.waiting.size(), 1);
    EXPECT_EQ(resolved.waiting[0].threadId(), 11);
}

TEST_F(ConversationListsTest, GroupsMergeEntriesWithConversationsOnce) {
    const QList<Conversation> all = {
        listChat({{"id", 5}, {"name", "Design (live)"}, {"type", "group"}}),
        listChat({{"id", 6}, {"name", "Only conversation"}, {"type", "group"}}),
        listChat({{"id", 7}, {"name", "Direct"}}),
    };
    const QList<GroupItem> groups = {GroupItem(fields::share(Json{{"id", 8}, {"name", "Entry only"}})),
                                     GroupItem(fields::share(Json{{"conversation_id", 5}, {"name", "Design"}})),
                                     GroupItem(fields::share(Json{{"id", -8}, {"name", "Entry only twice"}}))};
    const QList<Conversation> rows = groupsTabRows(groups, all, {});
    EXPECT_EQ(listIds(rows), (QList<qint64>{8, 5, 6}));
    EXPECT_EQ(rows[1].displayName(), "Design (live)");  // the engine's conversation at the entry's place
    EXPECT_EQ(listIds(groupsTabRows(groups, all, QStringLiteral("only"))), (QList<qint64>{8, 6}));
}

TEST_F(ConversationListsTest, RowHeightsFollowTheTextScaleAndStopAt200Extra) {
    const struct {
        bool website;
        double scale;
        int height;
    } cases[] = {{false, 1.0, 64}, {true, 1.0, 84}, {false, 1.3, 75}, {true, 1.3, 101},
                 {false, 0.9, 64}, {true, 10.0, 284}, {false, 100.0, 264}};
    for (const auto &c : cases) EXPECT_EQ(conversationRowHeight(c.website, c.scale), c.height) << c.scale;
}

TEST_F(ConversationListsTest, RowMarksSelectedOpenAndAttentionByLayout) {
    RowMarks wide{true, 2, {1, 2}, {{1, 3}}};
    EXPECT_TRUE(wide.selected(2));
    EXPECT_FALSE(wide.open(2));  // the focused panel is selected, not open
    EXPECT_TRUE(wide.open(1));
    EXPECT_FALSE(wide.selected(1));
    EXPECT_EQ(wide.attentionOf(1), 3);
    EXPECT_EQ(wide.attentionOf(9), 0);
    RowMarks narrow = wide;
    narrow.wide = false;
    EXPECT_FALSE(narrow.selected(2));
    EXPECT_FALSE(narrow.open(1));
    EXPECT_EQ(narrow.attentionOf(1), 0);
}

TEST_F(ConversationListsTest, TheDragPayloadCarriesTheIdUnderAPrivateType) {
    std::unique_ptr<QMimeData> mime(PanelDragData{42}.toMime());
    EXPECT_EQ(mime->formats(), QStringList{PanelDragData::kMimeType});
    EXPECT_FALSE(mime->hasText());  // nothing for other programs to read
    ASSERT_TRUE(PanelDragData::fromMime(mime.get()));
    EXPECT_EQ(PanelDragData::fromMime(mime.get())->conversationId, 42);
    QMimeData bad;
    bad.setData(PanelDragData::kMimeType, "x");
    EXPECT_FALSE(PanelDragData::fromMime(&bad));
    bad.setData(PanelDragData::kMimeType, "-3");
    EXPECT_FALSE(PanelDragData::fromMime(&bad));
    EXPECT_FALSE(PanelDragData::fromMime(nullptr));
    ConversationTileData tile;
    tile.id = 42;
    tile.name = QString(300, u'W');
    const QPixmap card = ConversationListView::dragCard(tile);
    EXPECT_LE(card.width(), 260);
}

TEST_F(ConversationListsTest, SkeletonWhileTheFirstRefreshRunsThenTheEmptyText) {
    ChatController &engine = ChatController::I();
    engine.workspaceLoading.set(true);
    QLineEdit search;
    QList<qint64> visible{99};
    ConversationListBody body(nullptr, HomeTab::chats, &search, [&visible](QList<qint64> ids) { visible = ids; });
    auto *stack = body.findChild<QStackedWidget *>();
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->currentWidget()->objectName(), "home-list-skeleton");
    engine.workspaceLoading.set(false);
    testing_support::pumpEvents();
    auto *empty = body.findChild<EmptyState *>(QStringLiteral("home-list-empty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), "No chats yet");
    EXPECT_TRUE(visible.isEmpty());

    engine.conversations.force({listChat({{"id", 1}, {"name", "Aiko"}, {"last_message_at", "2026-01-01 08:00:00"}}),
                                listChat({{"id", 2}, {"name", "Bruno"}, {"last_message_at", "2026-01-02 08:00:00"}})});
    engine.pinnedIds.set({1});
    EXPECT_TRUE(visible.isEmpty());  // several changes, one rebuild on the next turn
    testing_support::pumpEvents();
    EXPECT_EQ(visible, (QList<qint64>{1, 2}));
    EXPECT_EQ(stack->currentWidget(), body.list());
    search.setText(QStringLiteral("zzz"));  // a search builds at once
    EXPECT_TRUE(visible.isEmpty());
    EXPECT_EQ(body.findChild<EmptyState *>(QStringLiteral("home-list-empty"))->text(), "No results");
}

TEST_F(ConversationListsTest, ReorderingMovesRowsAndKeepsTheCurrentRow) {
    ChatController &engine = ChatController::I();
    engine.conversations.force({listChat({{"id", 1}, {"name", "A"}, {"last_message_at", "2026-01-03 08:00:00"}}),
                                listChat({{"id", 2}, {"name", "B"}, {"last_message_at", "2026-01-02 08:00:00"}}),
                                listChat({{"id", 3}, {"name", "C"}, {"last_message_at", "2026-01-01 08:00:00"}})});
    ConversationListBody body(nullptr, HomeTab::chats, nullptr, {});
    selectConversationRow(body.list(), 2);
    QSignalSpy resets(body.model(), &QAbstractItemModel::modelReset);
    engine.conversations.force({listChat({{"id", 3}, {"name", "C"}, {"last_message_at", "2026-01-04 08:00:00"}}),
                                listChat({{"id", 1}, {"name", "A"}, {"last_message_at", "2026-01-03 08:00:00"}}),
                                listChat({{"id", 2}, {"name", "B"}, {"last_message_at", "2026-01-02 08:00:00"}})});
    testing_support::pumpEvents();
    EXPECT_EQ(resets.count(), 0);
    EXPECT_EQ(body.shownIds(), (QList<qint64>{3, 1, 2}));
    EXPECT_EQ(body.list()->currentIndex().data(ConversationTileData::IdRole).toLongLong(), 2);
}

} // namespace
} // namespace zelto::test
