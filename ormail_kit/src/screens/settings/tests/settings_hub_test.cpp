/*
 * Drives the settings hub and its rows against a fake mail service and reads the outcome from
 * widgets, toasts and the recorded requests. Most cases script a reply or change the service's
 * settings first, then push a SettingsScreen and wait for its hub, because loading runs through
 * the event loop. Together they follow one settings document from first load through stored copy,
 * refresh and save to the re-read after a sub-page closes. Request counts are compared with a
 * baseline taken inside the same test, since opening the screen already makes requests of its own.
 */
#include "ormail_kit/src/screens/settings/tests/settings_fixture.h"

#include "ormail_kit/src/screens/settings/settings_rows.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace ormail_kit::test {
namespace {

// Gives the cases below their own suite name; the setup, including the signed-in Ana Souza, comes
// from the fixture.
class SettingsHubTest : public SettingsPageTest {};

// Probes both sides of the width break, 719 and 720, on one open hub, so it also proves that a
// resize alone moves the tabs without reopening the screen.
TEST_F(SettingsHubTest, HostedHubShowsTwoTabsAndSwitchesLayoutAtTheBreak) {
    root->resize(719, 800);
    auto *screen = openSettings();
    auto *hub = screen->hub();
    ASSERT_TRUE(hub);
    EXPECT_EQ(hub->currentKey(), QStringLiteral("general"));
    EXPECT_FALSE(hub->sideColumn()) << "below 720 the tab bar stands above the content";
    root->resize(720, 800);
    ASSERT_TRUE(pumpUntil([&] { return hub->sideColumn(); })) << "at exactly 720 the side list is used";
    EXPECT_TRUE(hub->findChild<QWidget *>(QStringLiteral("orvane-settings-side-general")));
    EXPECT_TRUE(hub->findChild<QWidget *>(QStringLiteral("orvane-settings-side-accounts")));
    EXPECT_FALSE(hub->findChild<QWidget *>(QStringLiteral("orvane-settings-side-language")));
    // The static tabKeys has to name the same two tabs as the widgets above, so the list and the
    // hub cannot drift apart unnoticed.
    EXPECT_EQ(SettingsScreen::tabKeys(true, false), (QStringList{QStringLiteral("general"), QStringLiteral("accounts")}));
    // The General tab of a company mailbox: AI, no appearance; the header names the user.
    EXPECT_TRUE(child(QStringLiteral("settings-nav-ai")));
    // The appearance row is absent here and present in the case without a host below; the two
    // checks belong together when that condition changes.
    EXPECT_FALSE(child(QStringLiteral("settings-nav-appearance")));
    EXPECT_EQ(child<QLabel>(QStringLiteral("settings-header-name"))->text(), QStringLiteral("Ana Souza"));
    // A tab's rows start at the top of its page, not in the middle of the space below them.
    EXPECT_LT(child(QStringLiteral("settings-header"))->y(), 20);
    // The y() checks are relative to the parent widget, so events are pumped after select() to let
    // the layout place the rows before they are measured.
    hub->select(QStringLiteral("accounts"));
    pumpEvents();
    EXPECT_LT(child(QStringLiteral("settings-nav-accounts"))->y(), 20);
    EXPECT_TRUE(child(QStringLiteral("settings-nav-imap")));
    EXPECT_FALSE(child(QStringLiteral("free_account")));
    // The limit is part of the row's subtitle: "up to 5" here, while the free account further down
    // reads "Up to 3 mailboxes on Free." from the same label.
    EXPECT_EQ(child<QLabel>(QStringLiteral("settings-row-subtitle"), child(QStringLiteral("settings-nav-accounts")))->text(),
              QStringLiteral("up to 5"));
}

// Builds the hub directly through buildHub, with no screen and no load around it. The checks
// inside are EXPECTs, which carry on after a failure, so the delete at the end is still reached.
TEST_F(SettingsHubTest, WithoutAHostAllSixTabsAndTheAppearanceRow) {
    AppState::resetForTests();  // no host, nobody signed in
    // The hub is handed the address of this local, which is why it is deleted by hand before the
    // function returns and `ctl` goes out of scope.
    SettingsCtl ctl;
    auto *hub = SettingsScreen::buildHub(&ctl, QStringLiteral("nope"), L(QStringLiteral("en")));
    env->attach(hub);
    // A width of 900 is past the 720 break, so the side list is in use and its
    // "orvane-settings-side-" entries can be looked up.
    hub->resize(900, 700);
    hub->show();
    pumpEvents();
    for (const char *key : {"general", "accounts", "language", "notifications", "account", "about"})
        EXPECT_TRUE(hub->findChild<QWidget *>(QStringLiteral("orvane-settings-side-") + QLatin1String(key))) << key;
    EXPECT_EQ(hub->currentKey(), QStringLiteral("general")) << "an unknown first key starts on the first tab";
    EXPECT_TRUE(hub->findChild<QWidget *>(QStringLiteral("settings-nav-appearance")));
    delete hub;
}

// tabGlyph is static and needs neither window nor service, hence a plain TEST. The key is streamed
// into both checks so a failure names its row of the table.
TEST(SettingsHubTabs, EachTabHasItsMaterialGlyph) {
    struct Case {
        const char *key, *glyph;
        bool outlined;
    };
    const Case cases[] = {{"general", "tune", false},           {"accounts", "alternate_email", false},
                          {"language", "translate", false},     {"notifications", "notifications", true},
                          {"account", "shield", true},          {"about", "info", true}};
    for (const Case &c : cases) {
        const SettingsScreen::TabGlyph g = SettingsScreen::tabGlyph(QString::fromLatin1(c.key));
        EXPECT_EQ(g.name, QString::fromLatin1(c.glyph)) << c.key;
        EXPECT_EQ(g.outlined, c.outlined) << c.key;
    }
}

TEST_F(SettingsHubTest, AFreeAccountSeesItsRowsAndNoAiOrImap) {
    // Has to come before openSettings(): makeFree refreshes the signed-in user and checks the free
    // flag, so the screen opens with that flag already set.
    makeFree(Json{{"email", "free@mail.test"}, {"mailboxes", Json::array()}});
    auto *screen = openSettings();
    EXPECT_FALSE(child(QStringLiteral("settings-nav-ai")));
    screen->hub()->select(QStringLiteral("accounts"));
    pumpEvents();
    EXPECT_TRUE(child(QStringLiteral("free_account")));
    EXPECT_FALSE(child(QStringLiteral("settings-nav-imap")));
    EXPECT_EQ(child<QLabel>(QStringLiteral("settings-row-subtitle"), child(QStringLiteral("settings-nav-accounts")))->text(),
              QStringLiteral("Up to 3 mailboxes on Free."));
}

// Walks through three screens in a row: one with nothing stored, one that lives on the copy the
// retry stored, and one that lives on the copy a save stored.
TEST_F(SettingsHubTest, FirstLoadFailureOffersRetryAndTheStoredCopyServesOffline) {
    // Without a stored copy: the offline error view, and its retry loads.
    offline(QStringLiteral("settings"));
    // Pushed directly instead of through openSettings(), which waits for a hub that a failed first
    // load does not produce.
    auto *screen = push(new SettingsScreen);
    ASSERT_TRUE(eventually([&] { return child(QStringLiteral("ormail-retry")) != nullptr; }));
    EXPECT_FALSE(screen->hub());
    tap(child(QStringLiteral("ormail-retry")));
    ASSERT_TRUE(eventually([&] { return screen->hub() != nullptr; }));
    EXPECT_FALSE(screen->ctl()->error());
    // With the copy that load stored, a new screen opens offline.
    nav->pop();
    // The drops are scripted after the successful retry, so they hit the second screen's load and
    // the name it shows has to come from the stored copy.
    offline(QStringLiteral("settings"));
    auto *again = push(new SettingsScreen);
    ASSERT_TRUE(eventually([&] { return again->hub() != nullptr; }));
    EXPECT_EQ(again->ctl()->settings()->displayName, QStringLiteral("Ana Souza"));
    // What a save answered is the copy the next screen opens from offline.
    EXPECT_TRUE(finish(SettingsScreen::submit(again, again->ctl(), Json{{"displayName", "Ana S."}})));
    nav->pop();
    offline(QStringLiteral("settings"));
    auto *third = push(new SettingsScreen);
    ASSERT_TRUE(eventually([&] { return third->hub() != nullptr; }));
    EXPECT_EQ(third->ctl()->settings()->displayName, QStringLiteral("Ana S."));
}

// Covers two kinds of failed refresh, a 500 reply and a dropped connection, and three kinds of
// save: empty, accepted and refused. The phone value carries through them, so the order of the
// steps matters.
TEST_F(SettingsHubTest, RefreshFailureKeepsWhatIsShownAndSavesSendOnlyChanges) {
    auto *screen = openSettings();
    SettingsCtl *ctl = screen->ctl();
    // The service now holds a different name, so a refresh that got through would show "Changed".
    // Without this line the check for "Ana Souza" would pass either way.
    service->setSettings(Json{{"displayName", "Changed"}});
    service->script(QStringLiteral("GET"), QStringLiteral("settings"), FakeResponse::json(Json{{"ok", false}, {"error", "x"}}, 500));
    finish(ctl->refresh());
    EXPECT_EQ(ctl->settings()->displayName, QStringLiteral("Ana Souza"));
    EXPECT_FALSE(ctl->error());

    // Nothing changed: saved, without a request.
    const size_t before = posted(QStringLiteral("settings")).size();
    EXPECT_TRUE(finish(SettingsScreen::submit(screen, ctl, SettingsCtl::patchOf(Json{{"phone", "1"}}, Json{{"phone", "1"}}))));
    EXPECT_EQ(toastText(), QStringLiteral("Settings saved ✓"));
    EXPECT_EQ(posted(QStringLiteral("settings")).size(), before);
    // Only the changed keys travel; the reply replaces the settings.
    const Json patch = SettingsCtl::patchOf(Json{{"phone", "1"}, {"jobTitle", "Dev"}, {"ai", {{"provider", "a"}}}},
                                            Json{{"phone", "2"}, {"jobTitle", "Dev"}, {"ai", {{"provider", "a"}}}});
    // Of the three keys only phone differs, "1" against "2". The equal jobTitle and the equal
    // nested ai group are both dropped, so nested values are compared by content.
    EXPECT_EQ(patch, (Json{{"phone", "2"}}));
    const int bumps = state().dataVersion();
    EXPECT_TRUE(finish(SettingsScreen::submit(screen, ctl, patch)));
    // An ASSERT, because back() on the next line needs at least one recorded request.
    ASSERT_EQ(posted(QStringLiteral("settings")).size(), before + 1);
    EXPECT_EQ(posted(QStringLiteral("settings")).back(), (Json{{"phone", "2"}}));
    EXPECT_EQ(ctl->settings()->phone, QStringLiteral("2"));
    // An accepted save raises the data version by exactly one.
    EXPECT_EQ(state().dataVersion(), bumps + 1);
    // A refresh without a connection keeps the saved value, not the copy the first load stored.
    offline(QStringLiteral("settings"));
    finish(ctl->refresh());
    EXPECT_EQ(ctl->settings()->phone, QStringLiteral("2"));
    // A refused save keeps the settings and toasts the failure.
    service->script(QStringLiteral("POST"), QStringLiteral("settings"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "bad_phone"}, {"message", "Bad phone."}}, 400));
    EXPECT_FALSE(finish(SettingsScreen::submit(screen, ctl, Json{{"phone", "x"}})));
    EXPECT_EQ(ctl->settings()->phone, QStringLiteral("2"));
    // startsWith checks the service's own message and leaves room for text the toast may add after
    // it.
    EXPECT_TRUE(toastText().startsWith(QStringLiteral("Bad phone."))) << toastText().toStdString();
}

// Wrong types inside the document are tolerated one by one: the number 42 becomes the text "42",
// the string "true" and the number 1 do not count as true, and a numeric remoteImages falls back
// to "ask". The hub also opens with an array for mailboxSignatures and a string for the recovery
// emails.
TEST_F(SettingsHubTest, ASettingsDocumentOfNullsAndWrongTypesReadsAsAbsent) {
    service->setSettings(Json{{"displayName", nullptr},
                              {"email", 42},
                              {"hasAvatar", "true"},
                              {"ai", {{"autoTranslate", 1}}},
                              {"recovery", {{"emails", "a@b"}}},
                              {"mailboxSignatures", Json::array()},
                              {"remoteImages", 1}});
    auto *screen = openSettings();
    // A reference into the controller's settings, so the checks that use it stand before
    // nav->pop() takes the screen away.
    const Settings &s = *screen->ctl()->settings();
    EXPECT_EQ(s.displayName, QString());
    EXPECT_EQ(s.email, QStringLiteral("42"));
    EXPECT_FALSE(s.hasAvatar);
    EXPECT_FALSE(s.aiAutoTranslate);
    EXPECT_EQ(s.remoteImages, QStringLiteral("ask"));
    ASSERT_TRUE(child<QLabel>(QStringLiteral("settings-header-name")));
    // With no display name the header falls back to the email, here the converted number.
    EXPECT_EQ(child<QLabel>(QStringLiteral("settings-header-name"))->text(), QStringLiteral("42"));
    // A group that is not a map is a reply the kit cannot read: the error view, not a crash.
    nav->pop();
    service->setSettings(Json{{"ai", "nope"}});
    // A load succeeded earlier in this test, yet the error view is expected: an unreadable reply
    // is not covered by an older copy the way a dropped connection is.
    push(new SettingsScreen);
    EXPECT_TRUE(eventually([&] { return child(QStringLiteral("ormail-retry")) != nullptr; }));
}

// Counts the GETs of "settings" from a baseline: closing the images page adds one, the backup page
// none, the explicit refresh one and closing images again one, which ends at reads + 3.
TEST_F(SettingsHubTest, SignatureAndImagesPagesReReadTheSettingsWhenClosed) {
    auto *screen = openSettings();
    // The re-read rebuilds the hub; its rows are in place a turn of the loop later.
    const auto rebuilt = [&](const QPointer<QWidget> &old) {
        return pumpUntil([&] {
            return (old.isNull() || screen->hub() != old.data()) && child(QStringLiteral("k5-nav-images")) != nullptr;
        });
    };
    const int reads = getsOf(QStringLiteral("settings"));
    QPointer<QWidget> hub = screen->hub();
    tap(child(QStringLiteral("k5-nav-images")));
    ASSERT_TRUE(pumpUntil([&] { return qobject_cast<MailImagesScreen *>(nav->currentPage()) != nullptr; }));
    nav->pop();
    ASSERT_TRUE(eventually([&] { return getsOf(QStringLiteral("settings")) == reads + 1; }));
    ASSERT_TRUE(rebuilt(hub));
    tap(child(QStringLiteral("settings-nav-backup")));
    ASSERT_TRUE(pumpUntil([&] { return nav->currentPage()->objectName() == QLatin1String("settings-backup"); }));
    nav->pop();
    pumpEvents();
    EXPECT_EQ(getsOf(QStringLiteral("settings")), reads + 1) << "other pages do not re-read";

    // The hub is rebuilt while the page is open (the settings were read again
    // meanwhile): the row that opened it is gone, and closing still re-reads.
    const QPointer<QWidget> opener = child(QStringLiteral("k5-nav-images"));
    hub = screen->hub();
    tap(opener);
    ASSERT_TRUE(pumpUntil([&] { return qobject_cast<MailImagesScreen *>(nav->currentPage()) != nullptr; }));
    // This refresh is the second read. It rebuilds the hub under the open images page, so the
    // re-read on closing cannot depend on the row that was tapped.
    finish(screen->ctl()->refresh());
    ASSERT_TRUE(pumpUntil([&] { pumpEvents(); return opener.isNull(); })) << "the rebuild took the row away";
    nav->pop();
    EXPECT_TRUE(eventually([&] { return getsOf(QStringLiteral("settings")) == reads + 3; }));
    EXPECT_TRUE(rebuilt(hub));
}

TEST_F(SettingsHubTest, RowsAndPickers) {
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    auto *empty = new settings_rows::NavRow(QStringLiteral("user"), QStringLiteral("Title"), QString(), {});
    // Shared with the picker's callback. An invalid QVariant means the callback has not run, which
    // is why it is reset before the dismissal check.
    auto picked = std::make_shared<QVariant>();
    auto *picker = new settings_rows::PickerField(QStringLiteral("Density"), QStringLiteral("huge"),
                                                  {{QStringLiteral("a"), QStringLiteral("Compact")}, {QStringLiteral("b"), QStringLiteral("Cosy")}},
                                                  [picked](QVariant v) { *picked = v; });
    col->addWidget(empty);
    col->addWidget(picker);
    // Height of a row without a subtitle. The 1000-character subtitle below must make the row
    // taller than this, but by no more than 4 + 2 * 17 = 38 pixels.
    const int plainHeight = empty->heightForWidth(300);
    auto *two = new settings_rows::NavRow(QStringLiteral("user"), QStringLiteral("T"), QStringLiteral("word ").repeated(200), {});
    col->addWidget(two);
    EXPECT_LE(two->heightForWidth(300), plainHeight + 4 + 2 * 17) << "a long subtitle stops after two lines";
    EXPECT_GT(two->heightForWidth(300), plainHeight);
    push(page);
    EXPECT_EQ(picker->shownLabel(), QString()) << "a value outside the options shows an empty box";
    picker->open();
    // The number in "settings-pick-1" is the option's index, so this row stands for the second
    // pair and yields its value "b", not its label.
    ASSERT_TRUE(pumpUntil([&] { return child(QStringLiteral("settings-pick-1")) != nullptr; }));
    tap(child(QStringLiteral("settings-pick-1")));
    ASSERT_TRUE(pumpUntil([&] { return picked->isValid(); }));
    EXPECT_EQ(picked->toString(), QStringLiteral("b"));
    // Dismissing changes nothing.
    *picked = QVariant();
    picker->open();
    ASSERT_TRUE(pumpUntil([&] { return child(QStringLiteral("settings-pick-0")) != nullptr; }));
    nav->pop();
    pumpEvents();
    EXPECT_FALSE(picked->isValid());
    EXPECT_EQ(settings_rows::hostNote(L(QStringLiteral("en"))), QStringLiteral("Email: ana@mail.test"));
}

TEST_F(SettingsHubTest, OpenWebReportsAnAddressThatWouldNotOpen) {
    testing_support::FakeLauncher launcher;
    // Set before the task starts, so that its one attempt is refused. The recorded call shows the
    // address was really tried, and the toast that the refusal reached the user.
    launcher.next = testing_support::FakeLauncher::Answer::Refusal;
    finish(settings_rows::openWebTask(first, QUrl(QStringLiteral("https://mail.test/x"))));
    EXPECT_EQ(launcher.calls, QStringList{QStringLiteral("open https://mail.test/x")});
    EXPECT_EQ(toastText(), QStringLiteral("Couldn't finish. Please try again."));
}

} // namespace
} // namespace ormail_kit::test
