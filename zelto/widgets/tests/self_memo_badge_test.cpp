#include "zelto/widgets/self_memo_badge.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QWidget>

namespace zelto {
namespace {

// An avatar that grows after it was placed (its ring arrived) takes the
// badge and the badge's row along; the pen mark stays at its lower right.
TEST(SelfMemoAvatarBadgeTest, FollowsAnAvatarThatGrowsLater) {
    for (const bool show : {true, false}) {
        QWidget host;
        auto *row = new QHBoxLayout(&host);
        row->setContentsMargins(0, 0, 0, 0);
        auto *avatar = new QWidget;
        avatar->setFixedSize(36, 36);
        auto *badge = new SelfMemoAvatarBadge(show, true, avatar);
        row->addWidget(badge);
        row->addStretch();
        host.resize(200, 80);
        host.show();
        testing_support::pumpEvents();
        const QSize extra = show ? QSize(2, 2) : QSize(0, 0);
        EXPECT_EQ(badge->size(), QSize(36, 36) + extra) << show;
        avatar->setFixedSize(50, 50);
        testing_support::pumpEvents();
        EXPECT_EQ(badge->size(), QSize(50, 50) + extra) << show;
        EXPECT_EQ(avatar->geometry(), QRect(0, 0, 50, 50)) << show;
        if (show) {
            ASSERT_TRUE(badge->badge());
            EXPECT_EQ(badge->badge()->geometry().bottomRight(), QPoint(51, 51));
        }
    }
}

} // namespace
} // namespace zelto
