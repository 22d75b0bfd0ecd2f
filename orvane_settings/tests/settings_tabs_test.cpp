// The tab layout at both sides of its width threshold, the first tab, and an empty list.

#include "orvane_settings/settings_tabs.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace orvane_settings {
namespace {

QList<OrvaneSettingsTab> threeTabs(int *built) {
    QList<OrvaneSettingsTab> tabs;
    for (const char *key : {"status", "history", "team"})
        tabs << OrvaneSettingsTab{QString::fromLatin1(key), QString::fromLatin1(key).toUpper(), QIcon(), [key, built] {
                                      ++*built;
                                      auto *l = new QLabel(QString::fromLatin1(key));
                                      l->setObjectName(QStringLiteral("page"));
                                      return static_cast<QWidget *>(l);
                                  }};
    return tabs;
}

TEST(OrvaneSettingsTabsTest, TheWidthPlacesTheTabsAndTheKeyPicksTheFirst) {
    struct Case {
        const char *what;
        int width;
        QString initial;
        bool side;
        QString shown;
    };
    const Case cases[] = {
        {"narrow, known key", 719, "history", false, "history"},
        {"wide, known key", 720, "team", true, "team"},
        {"unknown key: the first tab", 800, "nope", true, "status"},
        {"no key", 400, "", false, "status"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        int built = 0;
        OrvaneSettingsTabs tabs(threeTabs(&built), c.initial, 720, 232, 4000);
        tabs.resize(c.width, 500);
        tabs.show();
        EXPECT_EQ(tabs.sideColumn(), c.side);
        EXPECT_EQ(tabs.currentKey(), c.shown);
        auto *nav = tabs.findChild<QWidget *>(QStringLiteral("settings-tabs-nav"));
        ASSERT_TRUE(nav);
        if (c.side) {
            EXPECT_EQ(nav->width(), 232);
            EXPECT_LT(nav->geometry().right(), tabs.findChild<QWidget *>(QStringLiteral("settings-tabs-content"))->x());
        } else {
            EXPECT_EQ(nav->width(), c.width);
        }
        EXPECT_EQ(built, 1) << "only the shown tab is built";
        auto *page = qobject_cast<QLabel *>(tabs.currentContent());
        ASSERT_TRUE(page);
        EXPECT_EQ(page->text(), c.shown);
        // A tap on another tab builds it once and keeps it.
        tabs.findChild<QPushButton *>(QStringLiteral("settings-tab-team"))->click();
        tabs.select(c.shown);
        tabs.findChild<QPushButton *>(QStringLiteral("settings-tab-team"))->click();
        EXPECT_EQ(tabs.currentKey(), "team");
        EXPECT_TRUE(tabs.findChild<QPushButton *>(QStringLiteral("settings-tab-team"))->isChecked());
        EXPECT_EQ(built, c.shown == "team" ? 1 : 2);
    }
}

TEST(OrvaneSettingsTabsTest, AnEmptyListShowsNothing) {
    OrvaneSettingsTabs tabs({}, QStringLiteral("status"), 720, 232, 4000);
    tabs.resize(800, 400);
    tabs.show();
    EXPECT_EQ(tabs.currentContent(), nullptr);
    EXPECT_EQ(tabs.currentKey(), "");
    EXPECT_TRUE(tabs.findChildren<QWidget *>().isEmpty());
}

} // namespace
} // namespace orvane_settings
