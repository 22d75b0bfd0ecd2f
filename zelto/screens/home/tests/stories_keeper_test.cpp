/*
 * Checks when the stories feed is fetched, and what the desktop status pane shows as its
 * invitation. A StoriesKeeper sets the shared StoriesStore going and asks for a refresh when the
 * application comes back to the front, while the store runs its own periodic refresh. The tests
 * see this by counting feed requests at a fake server, so each step first waits for the expected
 * total before it triggers the next.
 */
#include "zelto/screens/home/stories_keeper.h"
#include "zelto/screens/home/status_desktop_pane.h"
#include "zelto/api/stories_store.h"
#include "zelto/core/tests/api_fixture.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace zelto {
namespace {

using testing_support::FakeResponse;

class StoriesKeeperTest : public test::ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        // The store is shared by the whole process, so it is emptied before and after each test;
        // otherwise loaded() could already be true at the start.
        StoriesStore::I().clear();
        chatServer.on("POST", "/modules/chat/api", FakeResponse::json(Json{{"enabled", true}, {"authors", Json::array()}}));
        signIn();
    }
    void TearDown() override {
        StoriesStore::I().clear();
        ApiFixture::TearDown();
    }
    int feeds() const {
        int n = 0;
        for (const auto &r : chatServer.requests()) n += r.queryValue(QStringLiteral("action")) == u"stories_feed";
        return n;
    }
    // Waits for the exact total and for the running refresh to end. One request too many fails as
    // well, because the count then never equals the expected one.
    void settleFeed(int count) { ASSERT_TRUE(drive([&] { return feeds() == count && !StoriesStore::I().refreshing(); })); }
};

TEST_F(StoriesKeeperTest, StartsTheStoreAndRefreshesOnEachReturnToTheFront) {
    auto keeper = std::make_unique<StoriesKeeper>();
    settleFeed(1);
    EXPECT_TRUE(StoriesStore::I().loaded());
    EXPECT_EQ(keeper->size(), QSize(0, 0));
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    settleFeed(2);
    // No request may come from this signal, as the application never left the front. The total of
    // 3 proves it: one at the start, one after Inactive and one after Hidden.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);  // still in front
    emit qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    settleFeed(3);

    keeper.reset();  // no longer listening, but the 120 s refresh goes on
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    testing_support::pumpEvents();
    EXPECT_EQ(feeds(), 3);
    // The periodic refresh belongs to the store, so the fourth request arrives although the keeper
    // is gone.
    advance(StoriesStore::kFeedInterval);
    settleFeed(4);
}

TEST(StatusDesktopPane, InvitesToShareAStatus) {
    StatusDesktopPane pane;
    pane.resize(900, 700);
    pane.show();
    testing_support::pumpEvents();
    auto *invitation = pane.findChild<QWidget *>(QStringLiteral("status-empty"));
    ASSERT_TRUE(invitation);
    // The pane is 900 wide here, and the invitation has to stay within its maximum width instead
    // of stretching along with it.
    EXPECT_LE(invitation->width(), StatusDesktopPane::kMaxWidth);
    EXPECT_EQ(pane.findChild<QLabel *>(QStringLiteral("status-empty-heading"))->text(), "Share status updates");
    EXPECT_EQ(pane.findChild<QLabel *>(QStringLiteral("status-empty-text"))->text(),
              "Share photos, videos and text that disappear after 24 hours.");
    auto *create = pane.findChild<QPushButton *>(QStringLiteral("status-empty-new"));
    ASSERT_TRUE(create);
    EXPECT_EQ(create->text(), "Create status");
    EXPECT_TRUE(create->isEnabled());
    EXPECT_TRUE(pane.findChild<QWidget *>(QStringLiteral("status-empty-privacy")));
}

} // namespace
} // namespace zelto
