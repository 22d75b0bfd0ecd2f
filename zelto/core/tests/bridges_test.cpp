/*
 * Checks the small bridges between the app and its platform as they answer on the desktop,
 * together with two kinds of preferences: the office background kept on the device and the
 * notification settings kept on the server. The office setting and the app language are static
 * state, so the fixture resets or restores them around each test. Signing in decides which stored
 * key the office setting uses and which token the requests carry. Tasks are awaited to their end
 * before the store, a listener's record or the recorded requests are looked at.
 */
#include "zelto/core/account_notify_backend.h"
#include "zelto/core/ios_access_revocation.h"
#include "zelto/core/ios_window_insets.h"
#include "zelto/core/nfc_bridge.h"
#include "zelto/core/office_preferences.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/tests/api_fixture.h"

#include <QLabel>

using testing_support::await;

namespace zelto::test {
namespace {

using Pairs = QList<QPair<QString, QString>>;

class BridgesTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        OfficePreferences::resetForTesting();
        savedLang = AppLang::current();
    }
    // The base fixture is taken down last, after the static state has been put back.
    void TearDown() override {
        OfficePreferences::resetForTesting();
        AppLang::code().set(savedLang);
        ApiFixture::TearDown();
    }
    platform::Preferences &prefs() { return platform::Preferences::I(); }
    QString savedLang;
};

TEST_F(BridgesTest, OfficeBackgroundIsKeptPerUser) {
    std::vector<bool> seen;
    auto sub = OfficePreferences::background().listen([&](bool v) { seen.push_back(v); });

    await(OfficePreferences::load());  // nobody signed in: the key of user 0, absent: true
    EXPECT_TRUE(OfficePreferences::background().value());
    await(OfficePreferences::setBackground(false));
    EXPECT_EQ(prefs().getBool(QStringLiteral("zelto.office.background.0")), false);

    prefs().setBool(QStringLiteral("zelto.office.background.7"), false);
    // The change of user is what makes the next load read the store; loading again for the same
    // user keeps the value in memory.
    signIn(QStringLiteral("tok-1"), 7);
    await(OfficePreferences::load());
    EXPECT_FALSE(OfficePreferences::background().value());
    // The same user again: the store is not read again.
    prefs().setBool(QStringLiteral("zelto.office.background.7"), true);
    await(OfficePreferences::load());
    EXPECT_FALSE(OfficePreferences::background().value());

    // Another user: true at once, then that user's (absent) value.
    signIn(QStringLiteral("tok-2"), 8);
    // The value is still user 7's false at this point. Switching to user 8 sets it to true, and
    // the absent key gives true again, which is no change, so the listener hears exactly one true.
    seen.clear();
    await(OfficePreferences::load());
    EXPECT_EQ(seen, std::vector<bool>{true});
    await(OfficePreferences::setBackground(false));
    EXPECT_EQ(prefs().getBool(QStringLiteral("zelto.office.background.8")), false);
    EXPECT_EQ(prefs().getBool(QStringLiteral("zelto.office.background.7")), true);
}

TEST_F(BridgesTest, DesktopBridgesAnswerWithFixedResults) {
    EXPECT_FALSE(await(NfcBridge::isSupported()));
    EXPECT_FALSE(await(NfcBridge::setCard(Json{{"name", "Aiko"}})));
    EXPECT_NO_THROW(await(NfcBridge::clearCard()));
    EXPECT_EQ(await(zeltoPushPermission()), std::nullopt);
    EXPECT_NO_THROW(await(zeltoRequestPushPermission()));

    QStringList revoked;
    auto c = QObject::connect(&IosAccessRevocation::events(), &IosAccessRevocation::revoked,
                              [&](const QString &t) { revoked << t; });
    IosAccessRevocation::report(QStringLiteral("tok-9"));
    EXPECT_EQ(revoked, QStringList{QStringLiteral("tok-9")});  // synchronous
    // The lambda refers to the local list, so the connection must end before the test does.
    QObject::disconnect(c);

    // The insets widget takes the label as its child, and a Qt parent deletes its children, so the
    // test does not delete it.
    auto *child = new QLabel(QStringLiteral("screen"));
    IosWindowInsets insets(child);
    EXPECT_FALSE(insets.enabled());
    EXPECT_EQ(child->parentWidget(), &insets);
    insets.resize(300, 200);
    insets.show();
    EXPECT_EQ(child->geometry(), insets.rect());  // no insets on the desktop
}

TEST_F(BridgesTest, NotificationPreferencesTranscript) {
    signIn(QStringLiteral("tok-1"));
    // The app language "ja" must reach the server as "jp". prefs() takes it from the app, while
    // savePrefs() is handed "jp" directly.
    AppLang::code().set(QStringLiteral("ja"));
    const Json doc = {{"ok", true}, {"prefs", {{"mentions", true}}}};
    revaveServer.on("GET", "/api/mobile/zelto_notify_prefs.php", FakeResponse::json(doc));
    revaveServer.on("POST", "/api/mobile/zelto_notify_prefs.php", FakeResponse::json(Json{{"ok", true}}));
    ZeltoAccountNotifyBackend backend;

    EXPECT_EQ(await(backend.prefs()), doc);
    EXPECT_EQ(await(backend.savePrefs(Json{{"mentions", false}}, QStringLiteral("jp"))), (Json{{"ok", true}}));

    ASSERT_EQ(revaveServer.requests().size(), 2u);
    const RecordedRequest &get = revaveServer.requests()[0];
    EXPECT_EQ(get.method, "GET");
    EXPECT_EQ(get.query, (Pairs{{"ui_lang", "jp"}}));
    EXPECT_EQ(get.header("Authorization"), "Bearer tok-1");
    const RecordedRequest &post = revaveServer.requests()[1];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.json, (Json{{"changes", {{"mentions", false}}}, {"lang", "jp"}}));

    // A refusal reaches the caller.
    revaveServer.on("GET", "/api/mobile/zelto_notify_prefs.php", FakeResponse::json(Json{{"error", "nope"}}, 500));
    EXPECT_THROW(await(backend.prefs()), ApiException);
}

} // namespace
} // namespace zelto::test
