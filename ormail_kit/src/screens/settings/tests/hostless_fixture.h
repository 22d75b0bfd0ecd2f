#pragma once
// The settings pages of a kit that runs without a host: the signed-in
// mailbox of SettingsPageTest taken over by a kit started on its token alone
// (no host, no key prefix), with the back office's mail endpoint on a
// FakeMailBackOffice.

#include "ormail_kit/src/core/saas_api.h"
#include "ormail_kit/src/screens/settings/tests/settings_fixture.h"

#include "testing/fake_mail_hostless.h"

#include <QAbstractButton>

namespace ormail_kit::test {

class HostlessPageTest : public SettingsPageTest {
protected:
    void SetUp() override {
        SettingsPageTest::SetUp();
        ASSERT_TRUE(state().token());
        const QString token = *state().token();
        AppState::resetForTests();
        SaasApi::resetForTests();
        finish(state().setToken(token));
        ASSERT_TRUE(state().signedIn());
        ASSERT_FALSE(state().host());
        ASSERT_TRUE(office.start());
        qputenv("ZELTO_REVAVE_BASE", office.server().baseUrl().toString().toUtf8());
        service->server().clearRequests();
    }
    void TearDown() override {
        SettingsPageTest::TearDown();
        qunsetenv("ZELTO_REVAVE_BASE");
        SaasApi::resetForTests();
    }
    // Opens the settings screen on the tab `key`.
    SettingsScreen *openTab(const QString &key) {
        auto *screen = openSettings();
        if (screen->hub()) screen->hub()->select(key);
        pumpEvents();
        return screen;
    }
    // Clicks the button `name` of the current page and lets what it started run.
    void press(const QString &name) {
        auto *b = child<QAbstractButton>(name);
        ASSERT_TRUE(b) << name.toStdString();
        b->click();
        settle();
    }
    // Lets started requests answer and the views rebuild.
    void settle() {
        for (int i = 0; i < 4; ++i) {
            advanceToNextAnswer();
            pumpEvents();
        }
    }

    testing_support::FakeMailBackOffice office;
};

} // namespace ormail_kit::test
