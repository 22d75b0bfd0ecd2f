#pragma once
// The settings screens over the fake mail service: a signed-in kit in a
// window with a page stack and a toast host (MailPageTest), the user's
// settings set, helpers to open the hub, make the user a free account and
// take a path offline.

#include "ormail_kit/src/screens/mail_images_screen.h"
#include "ormail_kit/src/screens/settings/settings_screen.h"
#include "ormail_kit/src/screens/tests/mail_page_fixture.h"

#include "testing/fake_launcher.h"

#include <QPushButton>

namespace ormail_kit::test {

class SettingsPageTest : public MailPageTest {
protected:
    void SetUp() override {
        MailPageTest::SetUp();
        service->setSettings(Json{{"email", "ana@mail.test"}, {"displayName", "Ana Souza"}, {"remoteImages", "ask"}});
    }
    using MailPageTest::child;
    // The child `name` of `w`.
    template <typename W = QWidget>
    static W *child(const QString &name, QWidget *w) { return w ? w->findChild<W *>(name) : nullptr; }

    // Pushes the settings screen and waits for its hub.
    SettingsScreen *openSettings() {
        auto *screen = push(new SettingsScreen);
        EXPECT_TRUE(eventually([&] { return screen->hub() != nullptr; }));
        pumpEvents();
        return screen;
    }
    // The signed-in user becomes a free account with `account` as its "free/me".
    void makeFree(Json account) {
        Json me = service->me();
        me["free"] = true;
        service->setMe(me);
        service->accounts().setFreeAccount(std::move(account));
        finish(state().refreshMe());
        ASSERT_TRUE(state().me() && state().me()->free);
    }
    // The next GETs of `path` find no connection.
    void offline(const QString &path) {
        FakeResponse dropped;
        dropped.dropConnection = true;
        for (int i = 0; i < 3; ++i) service->script(QStringLiteral("GET"), path, dropped);
    }
    int getsOf(const QString &path) const {
        int n = 0;
        for (const RecordedRequest &r : service->requestsTo(path)) n += r.method == QLatin1String("GET") ? 1 : 0;
        return n;
    }
    // Answers the open confirmation dialog.
    void answerConfirm(bool yes) {
        ASSERT_TRUE(pumpUntil([] { return dialog() != nullptr; }));
        dialog()->findChild<QPushButton *>(yes ? QStringLiteral("ormail-confirm-ok") : QStringLiteral("ormail-confirm-cancel"))->click();
        pumpEvents();
    }
};

} // namespace ormail_kit::test
