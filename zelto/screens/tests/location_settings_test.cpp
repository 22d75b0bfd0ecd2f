// The own location page: the switch's save round trip (a refusal puts it
// back), the delete-all question, and the tabs the policy allows.

#include "zelto/core/tests/live_share_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/screens/location/location_settings_screen.h"

#include "framework/navigator.h"
#include "orvane_settings/settings_tabs.h"

#include <QCheckBox>
#include <QApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabBar>

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

// Drives the own location page inside a real navigator against scripted server replies. A test
// queues a reply under its action name, opens the page with open(), clicks its widgets and then
// compares three things: what the page shows, which requests were sent and what the
// ConnectionLocation singleton holds for this device. That singleton outlives both page and test,
// so it is reset before and after each test. Replies have to be queued before the step that asks
// for them.
class LocationSettingsTest : public LiveShareFixture {
protected:
    void SetUp() override {
        LiveShareFixture::SetUp();
        AppLang::code().set(QStringLiteral("en"));
        ConnectionLocation::I().resetForTesting();
        nav = std::make_unique<framework::Navigator>();
        nav->makeRoot();
        nav->resize(700, 800);
        nav->show();
    }
    void TearDown() override {
        // The pages go before the singleton is reset, so no open page is left to react to that
        // reset or to the fixture being taken down.
        nav.reset();
        ConnectionLocation::I().resetForTesting();
        LiveShareFixture::TearDown();
    }
    // The page asks for location_prefs by itself when it is opened, so the reply is queued before
    // the page is built. The returned pointer is good only until the page is popped, which deletes
    // it.
    LocationSettingsScreen *open(Json prefs) {
        replies[QStringLiteral("location_prefs")].push_back(FakeResponse::json(prefs));
        auto *screen = new LocationSettingsScreen();
        framework::detach(nav->push(screen, QStringLiteral("location_settings")));
        // EXPECT and not ASSERT, because googletest's ASSERT macros return without a value and
        // this method has to return the page.
        EXPECT_TRUE(testing_support::pumpUntil([&] { return screen->prefs().has_value(); }));
        testing_support::pumpEvents();
        return screen;
    }
    // Searches the windows' descendants, not the windows themselves, and passes over hidden
    // widgets, so a dialog is found whichever window holds it. Gives nullptr when nothing visible
    // has the name.
    template <typename W = QWidget>
    W *find(const QString &name) const {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *w = top->findChild<W *>(name); w && w->isVisible()) return w;
        return nullptr;
    }

    std::unique_ptr<framework::Navigator> nav;
};

TEST_F(LocationSettingsTest, TheSwitchIsSavedAndARefusalPutsItBack) {
    struct Case {
        const char *what;
        FakeResponse reply;
        bool enabledAfter;
        QString message;
    };
    // A refusal comes in two shapes, an ordinary answer with ok false and an HTTP 500. Both must
    // end with the switch on again, and only the accepted save may end with it off.
    const Case cases[] = {
        {"saved", FakeResponse::json(Json{{"ok", true}, {"policy", "personal"}, {"enabled", false}}), false,
         "Connection location turned off — nothing else is recorded."},
        {"refused with ok false", FakeResponse::json(Json{{"ok", false}, {"error", "forbidden"}}), true, "Could not save."},
        {"failed", FakeResponse::json(Json{{"ok", false}}, 500), true, "Could not save."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        chatServer.clearRequests();
        auto *screen = open(Json{{"ok", true}, {"policy", "personal"}, {"enabled", true}, {"interval_min", 2}});
        // The device starts switched on in each round. An enabledAfter of true therefore means
        // that the refusal changed nothing, and false means that the accepted save itself turned
        // the recording off.
        ConnectionLocation::I().setEnabledLocally(true);
        replies[QStringLiteral("location_prefs_save")].push_back(c.reply);
        auto *sw = screen->findChild<QCheckBox *>(QStringLiteral("loc-switch"));
        ASSERT_TRUE(sw);
        EXPECT_TRUE(sw->isChecked());
        sw->click();  // off: no access question, no record
        // Being idle does not prove that an answer came, so the message is awaited too; each of
        // the three cases sets one.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !screen->busy() && !screen->message().isEmpty(); }));
        testing_support::pumpEvents();
        const auto saves = sent(QStringLiteral("location_prefs_save"));
        ASSERT_EQ(saves.size(), 1u);
        EXPECT_EQ(saves[0].formValue(QStringLiteral("enabled")), "false");
        EXPECT_EQ(screen->message(), c.message);
        EXPECT_EQ(ConnectionLocation::I().enabled(), c.enabledAfter);
        // Looked up again because handling the answer may have rebuilt the page's widgets, which
        // would leave the earlier pointer dangling.
        sw = screen->findChild<QCheckBox *>(QStringLiteral("loc-switch"));
        ASSERT_TRUE(sw);
        EXPECT_EQ(sw->isChecked(), c.enabledAfter);
        EXPECT_TRUE(sent(QStringLiteral("location_ping")).empty());
        nav->pop();
        testing_support::pumpEvents();
    }
}

// Leaving the page before the server's answer still turns the recording off
// (or on) on this device: a switched-off recording sends no further position.
TEST_F(LocationSettingsTest, TheAcceptedSwitchTakesEffectAfterThePageIsLeft) {
    framework::detach(nav->push(new QWidget, QStringLiteral("below")));  // the page left goes back to it
    for (const bool accepted : {true, false}) {
        SCOPED_TRACE(accepted ? "accepted" : "refused");
        auto *screen = open(Json{{"ok", true}, {"policy", "personal"}, {"enabled", true}, {"interval_min", 2}});
        ConnectionLocation::I().setEnabledLocally(true);
        FakeResponse late = accepted ? FakeResponse::json(Json{{"ok", true}, {"policy", "personal"}, {"enabled", false}})
                                     : FakeResponse::json(Json{{"ok", false}, {"error", "forbidden"}});
        // The answer is held back for 2 s and advance(3s) below passes that mark, which leaves
        // room to close the page in between.
        late.delay = 2s;
        replies[QStringLiteral("location_prefs_save")].push_back(late);
        auto *sw = screen->findChild<QCheckBox *>(QStringLiteral("loc-switch"));
        ASSERT_TRUE(sw);
        int answered = 0;
        // With the page gone, its message and busy state can no longer tell that the answer came,
        // so finished replies are counted at the network manager. The lambda refers to a local of
        // this round and must be disconnected before the round ends.
        QMetaObject::Connection counting = QObject::connect(&Api::I().http().manager(), &QNetworkAccessManager::finished,
                                                            [&] { ++answered; });
        sw->click();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return sent(QStringLiteral("location_prefs_save")).size() == 1; }));
        QPointer<QWidget> page(screen);
        ASSERT_TRUE(nav->pop());
        // Carries out a pending deleteLater() at once; plain event processing outside a running
        // event loop may leave it waiting.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return page.isNull(); })) << "the page is gone before the answer";
        advance(3s);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return answered == 1; }));
        testing_support::pumpEvents();
        QObject::disconnect(counting);
        EXPECT_EQ(ConnectionLocation::I().enabled(), !accepted);
        chatServer.clearRequests();
    }
}

// On a wide page the policy column scrolls in the page's whole height beside
// the last record's card, however short that card is (an IP-only record has no map).
TEST_F(LocationSettingsTest, TheWidePolicyColumnTakesThePagesHeight) {
    nav->resize(1280, 800);
    auto *screen = open(Json{{"ok", true}, {"policy", "company"},
                             {"last", {{"id", 7}, {"source", "ip"}, {"created_at", "2026-12-10 09:00:00"}}}});
    ASSERT_GE(screen->width(), LocationSettingsScreen::kWideFrom);
    auto *row = find<QWidget>(QStringLiteral("loc-status-row"));
    ASSERT_TRUE(row);
    auto *scroll = row->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    const int pageBottom = screen->mapToGlobal(QPoint(0, screen->height())).y();
    // Both feet are compared in global coordinates, as the two widgets have different parents. If
    // the page ends at y = 800, the column has to end at 776 or lower.
    EXPECT_GE(scroll->mapToGlobal(QPoint(0, scroll->height())).y(), pageBottom - 24) << "the column reaches the page's foot";
    auto *empty = find<QWidget>(QStringLiteral("loc-last-empty"));
    ASSERT_TRUE(empty);
    auto *text = empty->findChild<QLabel *>(QStringLiteral("empty-state-text"));
    ASSERT_TRUE(text);
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the card's text has its room";
    EXPECT_GE(empty->height(), empty->heightForWidth(empty->width()));
}

TEST_F(LocationSettingsTest, DeleteAllAsksFirstAndReportsTheCount) {
    for (bool confirm : {false, true}) {
        SCOPED_TRACE(confirm ? "confirmed" : "cancelled");
        chatServer.clearRequests();
        auto *screen = open(Json{{"ok", true}, {"policy", "company"}, {"can_view_team", true}});
        ASSERT_TRUE(screen->tabs());
        auto *bar = screen->findChild<QTabBar *>(QStringLiteral("orvane-settings-topbar"));
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->count(), 3) << "the team tab";
        EXPECT_TRUE(screen->findChild<QWidget *>(QStringLiteral("loc-company")));
        EXPECT_FALSE(screen->findChild<QWidget *>(QStringLiteral("loc-switch"))) << "no switch under the company policy";
        // In the cancelled round no request takes this reply, so it stays queued. The confirmed
        // round adds an equal one, so the count is 12 whichever is used.
        replies[QStringLiteral("location_history_delete")].push_back(
            FakeResponse::json(Json{{"ok", true}, {"policy", "company"}, {"deleted", 12}}));
        auto deleting = std::make_shared<bool>(false);
        // The page and the flag are passed as parameters, not captured: a coroutine copies its
        // parameters into its own frame, while captures would die with this temporary lambda at
        // the end of the statement.
        framework::detach([](LocationSettingsScreen *s, std::shared_ptr<bool> done) -> QCoro::Task<void> {
            co_await s->_deleteAll();
            *done = true;
        }(screen, deleting));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return find<QPushButton>(QStringLiteral("confirm-dialog-confirm")); }));
        find<QPushButton>(QString::fromLatin1(confirm ? "confirm-dialog-confirm" : "confirm-dialog-cancel"))->click();
        // The request count is read only after the coroutine has ended, so a count of 0 shows that
        // cancelling sent nothing, not that it was read too early.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return *deleting; }));
        EXPECT_EQ(sent(QStringLiteral("location_history_delete")).size(), confirm ? 1u : 0u);
        EXPECT_EQ(screen->message(), confirm ? QString("12 record(s) deleted.") : QString());
        nav->pop();
        testing_support::pumpEvents();
    }
}

} // namespace
} // namespace zelto::test
