/*
 * Checks the settings tabs of a kit without a host: language, notifications, account and about. A
 * test prepares the account on the fake service or in storage, opens a tab through the fixture,
 * presses its widgets and compares the texts on screen with the requests recorded by the service
 * or the back office. Preparation has to come before the tab is opened, because the tab reads its
 * data while opening. To see changed data, a test pops the screen and opens it again. Two tests
 * skip the screen and check pure mappings: picked language to account language, and quota reply to
 * box colour and text.
 */
#include "ormail_kit/src/screens/settings/tests/hostless_fixture.h"

#include "ormail_kit/src/core/notifications.h"
#include "ormail_kit/src/screens/settings/hostless_tabs.h"
#include "ormail_kit/src/screens/settings/saas_screens.h"
#include "ormail_kit/src/screens/settings/settings_rows.h"

#include "orvane_push_kit/settings_screen.h"
#include "platform/preferences.h"

#include <QCheckBox>
#include <QLabel>

namespace ormail_kit::test {
namespace {

class HostlessTabsTest : public HostlessPageTest {
protected:
    std::vector<Json> settingsPosts() const { return posted(QStringLiteral("settings")); }
    // Gives a null string when the box or its label is absent, so a missing hint shows up as a
    // failed comparison and not as a crash.
    QString hintText() const {
        auto *box = child(QStringLiteral("settings-lang-hint"));
        auto *label = box ? box->findChild<QLabel *>() : nullptr;
        return label ? label->text() : QString();
    }
};

TEST_F(HostlessTabsTest, AccountLanguagePerPickedCode) {
    // The account knows four languages, and Portuguese is stored under its regional code. Chinese,
    // Vietnamese and Spanish can be picked for the interface but map to English. "system" is not
    // in this table because picking it leaves the account alone.
    const std::vector<std::pair<const char *, const char *>> table{
        {"pt", "pt-BR"}, {"ja", "ja"}, {"fil", "fil"}, {"en", "en"}, {"zh", "en"}, {"vi", "en"}, {"es", "en"}};
    for (const auto &[code, account] : table)
        EXPECT_EQ(LanguageTab::accountLanguageOf(QString::fromLatin1(code)), QString::fromLatin1(account)) << code;
    EXPECT_EQ(LanguageTab::codes(), (QStringList{"system", "ja", "pt", "en", "fil", "zh", "vi", "es"}));
}

TEST_F(HostlessTabsTest, PickingLanguagesPatchesTheAccountOnlyWhenItChanges) {
    // The account starts in English and may switch, so a patch is expected just when the mapped
    // language differs from the current one.
    service->setSettings(Json{{"email", "ana@mail.test"}, {"language", "en"}, {"canSwitchInterfaceLanguage", true}});
    auto *screen = openTab(QStringLiteral("language"));
    ASSERT_TRUE(child(QStringLiteral("lang-system")));
    EXPECT_EQ(hintText(), QStringLiteral("Choosing a language also changes your account language (webmail and server messages). "
                                         "The webmail has no Chinese, Vietnamese or Spanish: with those, the account stays in English."));
    EXPECT_EQ(child<QAbstractButton>(QStringLiteral("lang-system"))->text(), QStringLiteral("Same as device"));
    EXPECT_EQ(child<QAbstractButton>(QStringLiteral("lang-pt"))->text(), QStringLiteral("Português (BR)"));

    SettingsCtl *ctl = screen->ctl();
    // Waits on the controller's own copy of the settings, not on the recorded post, so the next
    // press happens after the previous patch has been taken over.
    auto accountIs = [&](const char *lang) {
        return eventually([&] { return ctl->settings() && ctl->settings()->language == QLatin1String(lang); });
    };
    press(QStringLiteral("lang-pt"));
    // The device stores the picked code "pt", while the account receives "pt-BR".
    EXPECT_EQ(platform::Preferences::I().getString(QStringLiteral("lang")), QStringLiteral("pt"));
    ASSERT_TRUE(accountIs("pt-BR"));
    // The same code again sends nothing; Chinese keeps the account in English.
    press(QStringLiteral("lang-pt"));
    press(QStringLiteral("lang-zh"));
    ASSERT_TRUE(accountIs("en"));
    // English: the account is already English; "system" removes the stored
    // language and leaves the account alone; Japanese then patches again.
    press(QStringLiteral("lang-en"));
    EXPECT_EQ(state().language(), QStringLiteral("en"));
    press(QStringLiteral("lang-system"));
    EXPECT_FALSE(platform::Preferences::I().containsKey(QStringLiteral("lang")));
    EXPECT_FALSE(state().language());
    press(QStringLiteral("lang-ja"));
    ASSERT_TRUE(accountIs("ja"));
    // Six presses give three patches: pt sends pt-BR, the second pt nothing, zh sends en, en finds
    // the account there already, system sends nothing and ja sends ja.
    EXPECT_EQ(settingsPosts(), (std::vector<Json>{Json{{"language", "pt-BR"}}, Json{{"language", "en"}}, Json{{"language", "ja"}}}));
}

TEST_F(HostlessTabsTest, AnAccountThatCannotSwitchChangesOnlyTheInterfaceAndAFailedPatchIsShown) {
    openTab(QStringLiteral("language"));
    EXPECT_EQ(hintText(), QStringLiteral("Applies to this app only. The webmail keeps the account language."));
    press(QStringLiteral("lang-ja"));
    EXPECT_EQ(state().language(), QStringLiteral("ja"));

    // Leaving the screen first makes the second openTab() build a new one, which loads the account
    // that is now allowed to switch.
    nav->pop();
    service->setSettings(Json{{"language", "ja"}, {"canSwitchInterfaceLanguage", true}});
    // The scripted refusal answers the patch that follows. The language is kept on the device
    // regardless of that answer, so a failure shows a toast and does not undo the choice.
    service->script(QStringLiteral("POST"), QStringLiteral("settings"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "x"}, {"message", "Not now."}}, 400));
    openTab(QStringLiteral("language"));
    press(QStringLiteral("lang-pt"));
    EXPECT_EQ(state().language(), QStringLiteral("pt")) << "the device keeps the new language";
    ASSERT_TRUE(eventually([&] { return toastText().startsWith(QStringLiteral("Not now.")); })) << toastText().toStdString();
    // Only that one patch travelled: the first account could not switch.
    EXPECT_EQ(settingsPosts(), (std::vector<Json>{Json{{"language", "pt-BR"}}}));
}

TEST_F(HostlessTabsTest, TheNewMailSwitchEndsOffWithTheDeniedNote) {
    openTab(QStringLiteral("notifications"));
    auto *row = child<settings_rows::SwitchRow>(QStringLiteral("settings-notify-row"));
    ASSERT_TRUE(row);
    const QString sub = QStringLiteral("A notification on this device for each new message in the inbox.");
    const QString unavailable = QStringLiteral("Background alerts are not enabled on this server yet. You are still notified while the app is open.");
    auto *notify = child<NotifyRow>(QStringLiteral("settings-notify"));
    // The description is put together from parts joined by single blanks: the base sentence, then
    // the denied note if there is one, then the note on missing background alerts.
    EXPECT_EQ(notify->description(L()), sub + QLatin1Char(' ') + unavailable);
    row->toggle()->click();
    settle();
    // After the refusal the model and the visible check box must agree: off, no longer busy, and
    // marked as denied.
    EXPECT_FALSE(notify->on());
    EXPECT_TRUE(notify->denied());
    EXPECT_FALSE(notify->busy());
    EXPECT_FALSE(notify->row()->toggle()->isChecked());
    EXPECT_EQ(notify->description(L()),
              sub + QStringLiteral(" Notifications are turned off in the device settings. ") + unavailable);
    // The key is checked separately from its value, so that a stored "off" is told apart from no
    // stored choice at all.
    EXPECT_TRUE(platform::Preferences::I().containsKey(Notifications::kPrefKey));
    EXPECT_EQ(platform::Preferences::I().getBool(Notifications::kPrefKey), false);
    // A server with background push drops its note (a new row starts without the denied one).
    service->setMeta(Json{{"brand", Json{{"name", "Or"}}}, {"pushEnabled", true}});
    // The refresh is awaited before the tab is reopened, so the new row is built when the state
    // already reports background push.
    finish(state().refreshMeta());
    ASSERT_TRUE(state().pushEnabled());
    nav->pop();
    openTab(QStringLiteral("notifications"));
    EXPECT_EQ(child<NotifyRow>(QStringLiteral("settings-notify"))->description(L()), sub);
    // Without a stored customer-area token the tab holds only the switch.
    EXPECT_FALSE(child(QStringLiteral("settings-nav-saas"))->isVisible());
}

TEST_F(HostlessTabsTest, WithAStoredTokenTheCustomerAreaRowOpensItsPreferences) {
    // The token has to be in secure storage before the tab opens, since the customer-area row
    // depends on finding it. The settle() after opening gives that lookup time to finish and the
    // row time to appear.
    testing_support::await(secure->write(QStringLiteral("saas_token"), QStringLiteral("bo-7")));
    openTab(QStringLiteral("notifications"));
    settle();
    auto *row = child(QStringLiteral("settings-nav-saas"));
    ASSERT_TRUE(row);
    ASSERT_TRUE(row->isVisible());
    tap(row);
    settle();
    auto *screen = qobject_cast<orvane_push_kit::OrvaneNotificationSettingsScreen *>(nav->currentPage());
    ASSERT_TRUE(screen);
    // The preferences come from the back office after the page is shown. Toggling waits for them,
    // because the switch works on a loaded set.
    ASSERT_TRUE(eventually([&] { return !screen->loading(); }));
    ASSERT_TRUE(screen->prefs());
    // A switched category is saved with the kit's language.
    finish(screen->_toggle(QStringLiteral("limits"), QStringLiteral("push"), true));
    const auto &requests = office.server().requests();
    // At least two requests are needed for front() and back() to be different ones: the load comes
    // first and the save last.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests.front().method, QStringLiteral("GET"));
    const RecordedRequest &post = requests.back();
    EXPECT_EQ(post.method, QStringLiteral("POST"));
    ASSERT_TRUE(post.json);
    // The post carries just the switched category and channel, not the full set of preferences.
    // The back office has then applied it to its category at index 1.
    EXPECT_EQ(post.json->value("changes", Json()), (Json{{"limits", {{"push", true}}}}));
    EXPECT_EQ(office.prefs()["categories"][1]["push"], true);
}

TEST_F(HostlessTabsTest, QuotaBoxColoursAndTexts) {
    const QColor accent(0x0D6EFD);
    const qint64 mib = 1024 * 1024;
    struct Case {
        Json reply;
        bool unlimited;
        QRgb colour;
        const char *text;
    };
    // The first three rows fix the colours: 900 of 1024 is about 88% and amber, 950 of 1024 about
    // 93% and red, 750 of 1000 is 75% and keeps the accent. A missing quota, a limit of 0 or the
    // unlimited flag all mean no limit, even where a limit of 100 is given. A used value that is
    // not a number counts as 0. Units step at 1024, so 1000 stays in bytes while 2000 becomes 2.0
    // KB.
    const std::vector<Case> table{
        {Json{{"quota", {{"used", 900 * mib}, {"limit", 1024 * mib}}}}, false, QuotaBox::kAmber, "900 MB of 1.0 GB used"},
        {Json{{"quota", {{"used", 950 * mib}, {"limit", 1024 * mib}}}}, false, settings_rows::kRed, "950 MB of 1.0 GB used"},
        {Json{{"quota", {{"used", 750}, {"limit", 1000}}}}, false, accent.rgba(), "750 B of 1000 B used"},
        {Json{{"quota", {{"used", 2000}, {"limit", 1000}}}}, false, settings_rows::kRed, "2.0 KB of 1000 B used"},
        {Json{{"ok", true}}, true, accent.rgba(), "0 B used · no limit set"},
        {Json{{"quota", {{"used", 5 * mib}, {"limit", 0}}}}, true, accent.rgba(), "5.0 MB used · no limit set"},
        {Json{{"quota", {{"used", 10}, {"limit", 100}, {"unlimited", true}}}}, true, accent.rgba(), "10 B used · no limit set"},
        {Json{{"quota", {{"used", "lots"}, {"limit", 100}}}}, false, accent.rgba(), "0 B of 100 B used"},
    };
    for (const Case &c : table) {
        const QuotaBox::View v = QuotaBox::viewOf(c.reply, accent, L());
        EXPECT_EQ(v.unlimited, c.unlimited) << c.reply.dump();
        EXPECT_EQ(v.colour.rgba(), c.colour) << c.reply.dump();
        EXPECT_EQ(v.text, QString::fromUtf8(c.text)) << c.reply.dump();
    }
    // 2000 of 1000 would be a ratio of 2; it is capped at 1.0 for the bar, while the text still
    // tells the real amount.
    EXPECT_DOUBLE_EQ(QuotaBox::viewOf(table[3].reply, accent, L()).ratio, 1.0) << "above the limit: a full bar";
    EXPECT_DOUBLE_EQ(QuotaBox::viewOf(table[2].reply, accent, L()).ratio, 0.75);
}

TEST_F(HostlessTabsTest, PrivacyRowsTheStorageBoxAndItsFailure) {
    // These products are computed as int and still fit: 1024 * 1024 * 1024 is 1073741824, below
    // the 32-bit maximum of 2147483647. A limit of 2 GB written this way would overflow and needs
    // a 64-bit factor, like `mib` in the test above.
    service->setQuotaReply(Json{{"ok", true}, {"quota", {{"used", 950 * 1024 * 1024}, {"limit", 1024 * 1024 * 1024}}}});
    // Half a second of delay keeps the box in its loading state until the text has been read.
    service->delayNext(QStringLiteral("quota"), {std::chrono::milliseconds(500)});
    openTab(QStringLiteral("account"));
    for (const char *name : {"settings-nav-password", "settings-nav-recovery", "quota_box", "settings-nav-devices", "delete_account",
                             "settings-logout"})
        EXPECT_TRUE(child(QString::fromLatin1(name))) << name;
    EXPECT_EQ(child<QLabel>(QStringLiteral("quota-text"))->text(), QStringLiteral("loading…"));
    ASSERT_TRUE(eventually([&] { return child<QLabel>(QStringLiteral("quota-text"))->text() != QStringLiteral("loading…"); }));
    EXPECT_EQ(child<QLabel>(QStringLiteral("quota-text"))->text(), QStringLiteral("950 MB of 1.0 GB used"));
    // The subtitle is looked up inside the row, because settings rows share the same object names
    // for their labels.
    EXPECT_EQ(child<QLabel>(QStringLiteral("settings-row-subtitle"), child(QStringLiteral("delete_account")))->text(),
              QStringLiteral("Disconnects every device and files the closure request."));
    tap(child(QStringLiteral("quota_box")));
    settle();
    EXPECT_TRUE(qobject_cast<MailboxPlanScreen *>(nav->currentPage()));
    nav->pop();
    pumpEvents();
    // A new box asks again; a failure shows inside the box.
    service->script(QStringLiteral("GET"), QStringLiteral("quota"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "x"}, {"message", "Storage is resting."}}, 500));
    // The failure is scripted before the screen is left and opened again, so it meets the request
    // of the new box.
    nav->pop();
    openTab(QStringLiteral("account"));
    ASSERT_TRUE(eventually([&] { return child<QLabel>(QStringLiteral("quota-text"))->text() != QStringLiteral("loading…"); }));
    EXPECT_TRUE(child<QLabel>(QStringLiteral("quota-text"))->text().startsWith(QStringLiteral("Storage is resting.")));
}

TEST_F(HostlessTabsTest, AFreeAccountSeesDevicesDeletionAndSignOutOnly) {
    // The account is made free before the tab opens, as the tab picks its rows by account kind.
    // The deletion row stays but with another subtitle: deletion is immediate here, where the
    // mailbox above files a request.
    makeFree(Json{{"email", "free@mail.test"}, {"mailboxes", Json::array()}});
    openTab(QStringLiteral("account"));
    for (const char *name : {"settings-nav-password", "settings-nav-recovery", "quota_box"}) EXPECT_FALSE(child(QString::fromLatin1(name))) << name;
    EXPECT_TRUE(child(QStringLiteral("settings-nav-devices")));
    EXPECT_EQ(child<QLabel>(QStringLiteral("settings-row-subtitle"), child(QStringLiteral("delete_account")))->text(),
              QStringLiteral("Deletion is immediate and signs out every device."));
    EXPECT_TRUE(child(QStringLiteral("settings-logout")));
}

TEST_F(HostlessTabsTest, SignOutAsksThenCallsTheServerAndReturnsToTheFirstPage) {
    openTab(QStringLiteral("account"));
    // A copy is kept because signing out clears the token from the state; it is needed later to
    // ask the service whether it still accepts it.
    const QString token = *state().token();
    press(QStringLiteral("settings-logout"));
    // Declining must leave everything as it was: signed in, no logout request, and the settings
    // screen still on top of the first page.
    answerConfirm(false);
    EXPECT_TRUE(state().signedIn());
    EXPECT_EQ(service->count(QStringLiteral("auth/logout")), 0);
    EXPECT_EQ(nav->depth(), 2);

    press(QStringLiteral("settings-logout"));
    ASSERT_TRUE(dialog());
    EXPECT_EQ(dialog()->findChild<QLabel *>(QStringLiteral("ormail-confirm-message"))->text(),
              QStringLiteral("Are you sure you want to sign out? You will need to sign in again with your email and password."));
    answerConfirm(true);
    // The state may report signed out before the pages have been rebuilt, so settle() runs before
    // the request count, the storage and the navigator are examined.
    ASSERT_TRUE(eventually([&] { return !state().signedIn(); }));
    settle();
    EXPECT_EQ(service->count(QStringLiteral("auth/logout")), 1) << "this sign-out calls the server";
    EXPECT_FALSE(service->isValid(token));
    EXPECT_FALSE(hasStored(QStringLiteral("token")));
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(nav->currentPage(), first);
}

TEST_F(HostlessTabsTest, AboutShowsWhatsNewAndTheVersionLine) {
    finish(state().setLanguage(QStringLiteral("en")));  // the what's-new texts follow the kit's language
    openTab(QStringLiteral("about"));
    auto *row = child(QStringLiteral("settings-nav-whats-new"));
    ASSERT_TRUE(row);
    EXPECT_EQ(child<QLabel>(QStringLiteral("settings-row-title"), row)->text(), QStringLiteral("What's new"));
    EXPECT_EQ(child<QLabel>(QStringLiteral("settings-row-subtitle"), row)->text(), QStringLiteral("You're on version 1.0.0"));
    EXPECT_EQ(child<QLabel>(QStringLiteral("settings-version"))->text(), QStringLiteral("OrMail · Version 1.0.0 (1)"));
    tap(row);
    settle();
    // The page is recognised by its object name, which spares this test the header of its class.
    EXPECT_EQ(nav->currentPage()->objectName(), QStringLiteral("whats-new-history"));
}

} // namespace
} // namespace ormail_kit::test
