// The view's talk entries: one per agent of the live document, each opening
// the conversation panel on the agent's thread.

#include "orvane_sales_design_tv/ai_office_v2/tests/office_view_fixture.h"
#include "orvane_sales_design_tv/office/office_city.h"

#include <QLabel>
#include <QTest>

namespace orvane_sales_design_tv {
namespace {

// Opens the view in a real window and follows one agent's button from mouse click to request,
// panel and close. The replies are registered on the source before the view is built, so its first
// requests find them. The suite runs twice, with 0 and 300 as its parameter.
class OfficeTalkEntriesTest : public OfficeViewTest {};

INSTANTIATE_TEST_SUITE_P(AtOnceAndLater, OfficeTalkEntriesTest, ::testing::Values(0, 300));

TEST_P(OfficeTalkEntriesTest, EachAgentOpensItsThread) {
    source->answer(q("access"), Json{{"allowed", true}, {"copy", Json::object()}, {"talk_version", 2}});
    source->answer(q("talk"), Json{{"messages", Json::array()}});
    QWidget window;
    window.resize(1000, 700);
    view = new AiOfficeV2View(source, q("ja"), SdtvHost{}, true, true, &window);
    view->resize(window.size());
    window.show();
    settle();
    ASSERT_TRUE(view->ready());
    auto *entry = view->findChild<QPushButton *>(q("office-talk-101"));
    ASSERT_TRUE(entry);
    // The button must be the topmost widget at its own centre, or a user's click there would reach
    // something else.
    EXPECT_EQ(window.childAt(entry->mapTo(&window, entry->rect().center())), entry);
    EXPECT_TRUE(entry->text().contains(q("Report agent")));
    EXPECT_TRUE(view->findChild<QPushButton *>(q("office-talk-104")));

    // Empties the log so that the request found below can only come from the click.
    source->clearLog();
    QTest::mouseClick(entry, Qt::LeftButton);
    settle();
    EXPECT_TRUE(source->transcript().contains(q("get talk jp {\"thread\":\"agent:101\"}")))
        << source->transcript().join(u'\n').toStdString();
    auto *panel = window.findChild<OfficeAgentChatPanel *>();
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->findChild<QLabel *>(q("office-chat-title"))->text(), q("Report agent"));
    panel->closePanel();
    pumpEvents();
    EXPECT_FALSE(window.findChild<OfficeAgentChatPanel *>());
    delete view.data();
}

} // namespace
} // namespace orvane_sales_design_tv
