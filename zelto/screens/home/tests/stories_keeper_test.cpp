#include "zelto/screens/home/stories_keeper.h"
#include "zelto/screens/home/status_desktop_pane.h"
#include "zelto/core/stories_store.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

#include <memory>

namespace zelto {
namespace {

TEST(StoriesKeeper, StartsTheStoreAndRefreshesOnEachReturnToTheFront) {
    auto keeper = std::make_unique<StoriesKeeper>();
    EXPECT_TRUE(StoriesStore::I().started());
    EXPECT_EQ(keeper->size(), QSize(0, 0));
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    const int before = StoriesStore::I().refreshes();
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(StoriesStore::I().refreshes(), before + 1);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);  // still in front
    EXPECT_EQ(StoriesStore::I().refreshes(), before + 1);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationHidden);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(StoriesStore::I().refreshes(), before + 2);

    keeper.reset();  // no longer listening
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(StoriesStore::I().refreshes(), before + 2);
}

TEST(StatusDesktopPane, InvitesToShareAStatus) {
    StatusDesktopPane pane;
    pane.resize(900, 700);
    pane.show();
    testing_support::pumpEvents();
    auto *invitation = pane.findChild<QWidget *>(QStringLiteral("status-empty"));
    ASSERT_TRUE(invitation);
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
