// Rich rows in the message list: measured without widgets, a RichBlocks
// widget over each rich row in view only, the blocks' state kept while the
// revision stays and reset by a new one.

#include "zelto/widgets/rich_blocks/rich_blocks.h"

#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/widgets/rich_blocks/tests/rich_test_support.h"

#include "testing/fixtures.h"

#include <QPointer>

namespace zelto::rich::test {
namespace {

Message richMessage(qint64 id, int rev, int lines = 2) {
    std::string body;
    for (int i = 0; i < lines; ++i) body += "Line " + std::to_string(i) + "\n";
    Json m = {{"id", id}, {"conversation_id", 1}, {"sender_id", 9}, {"sender_name", "Assistant"}, {"body", "fallback"},
              {"created_at", "2026-12-10 09:00:00"},
              {"rich", {{"rev", rev}, {"blocks", {{{"type", "text"}, {"text", "Hello " + std::to_string(id)}},
                                                  {{"type", "action"}, {"id", "mail"}, {"email", {{"body", body}}}}}}}}};
    return Message::fromJson(m);
}

Message plainMessage(qint64 id) {
    return Message::fromJson(Json{{"id", id}, {"conversation_id", 1}, {"sender_id", 9}, {"body", "plain " + std::to_string(id)},
                                  {"created_at", "2026-12-10 09:00:00"}});
}

class RichRowsTest : public RichFixture {
protected:
    void SetUp() override {
        RichFixture::SetUp();
        view.resize(700, 500);
        view.setModel(&model);
    }
    void show() {
        view.show();
        testing_support::pumpEvents();
        view.viewport()->repaint();
        testing_support::pumpEvents();
    }
    ChatListModel model;
    ChatListView view;
};

TEST_F(RichRowsTest, AWidgetOverEachRichRowInViewOnly) {
    QList<Message> messages;
    messages << richMessage(1, 1);
    for (int i = 2; i < 40; ++i) messages << plainMessage(i);
    messages << richMessage(40, 1);
    model.setMessages(messages, false);
    // Measured without any widget.
    ASSERT_NE(view.layoutOf(model.rowOf(QStringLiteral("m:1"))), nullptr);
    EXPECT_EQ(view.findChildren<RichBlocks *>().size(), 0);
    show();
    RichBlocks *newest = view.richRows()->widgetOf(QStringLiteral("m:40"));
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(view.richRows()->widgetOf(QStringLiteral("m:1")), nullptr);  // scrolled out of view
    EXPECT_TRUE(newest->look().texts.contains(QStringLiteral("Hello 40")));
    const BubbleLayout *l = view.layoutOf(model.rowOf(QStringLiteral("m:40")));
    ASSERT_NE(l, nullptr);
    EXPECT_NEAR(newest->width(), l->richBox.width(), 1.5);
    EXPECT_NEAR(newest->height(), l->richBox.height(), 1.5);

    view.setOffset(view.maxOffset());
    show();
    EXPECT_NE(view.richRows()->widgetOf(QStringLiteral("m:1")), nullptr);
    EXPECT_EQ(view.richRows()->widgetOf(QStringLiteral("m:40")), nullptr);
}

// Frames can follow each other before the event loop turns (a fling, a
// render into an image): a widget whose row left the view must not be laid
// out and painted with them until it is deleted.
TEST_F(RichRowsTest, ARowScrolledAwayIsHiddenBeforeItsWidgetIsDeleted) {
    QList<Message> messages;
    messages << richMessage(1, 1);
    for (int i = 2; i < 40; ++i) messages << plainMessage(i);
    messages << richMessage(40, 1);
    model.setMessages(messages, false);
    show();
    QPointer<RichBlocks> newest = view.richRows()->widgetOf(QStringLiteral("m:40"));
    ASSERT_TRUE(newest);
    view.setOffset(view.maxOffset());
    view.viewport()->repaint();  // a frame, the event loop not turning
    ASSERT_TRUE(newest) << "deleted later";
    EXPECT_TRUE(newest->isHidden());
    int shown = 0;
    for (RichBlocks *w : view.viewport()->findChildren<RichBlocks *>()) shown += w->isVisible();
    EXPECT_EQ(shown, 1) << "only the row in view";
    testing_support::pumpEvents();
    EXPECT_FALSE(newest);
}

TEST_F(RichRowsTest, ExpandedCardGrowsTheRowAndANewRevisionResetsIt) {
    model.setMessages({richMessage(7, 1, 9)}, false);
    show();
    const int row = model.rowOf(QStringLiteral("m:7"));
    const qreal collapsed = view.layoutOf(row)->size.height();
    RichBlocks *w = view.richRows()->widgetOf(QStringLiteral("m:7"));
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->tapId(QStringLiteral("rich-email-toggle")));
    show();
    const qreal expanded = view.layoutOf(row)->size.height();
    EXPECT_GT(expanded, collapsed);
    EXPECT_TRUE(view.richRows()->widgetOf(QStringLiteral("m:7"))->look().texts.contains(QStringLiteral("Collapse")));

    // The same revision again keeps the state; a new one starts collapsed.
    model.setMessages({richMessage(7, 1, 9)}, false);
    show();
    EXPECT_DOUBLE_EQ(view.layoutOf(model.rowOf(QStringLiteral("m:7")))->size.height(), expanded);
    model.setMessages({richMessage(7, 2, 9)}, false);
    show();
    EXPECT_DOUBLE_EQ(view.layoutOf(model.rowOf(QStringLiteral("m:7")))->size.height(), collapsed);
    RichBlocks *fresh = view.richRows()->widgetOf(QStringLiteral("m:7"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->columnId(), QStringLiteral("rich-7-2"));
    EXPECT_TRUE(fresh->look().texts.contains(QStringLiteral("Show all")));
}

} // namespace
} // namespace zelto::rich::test
