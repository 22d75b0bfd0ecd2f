#include "ormail_kit/src/screens/settings/tests/hostless_fixture.h"

#include "ormail_kit/src/screens/settings/hostless_devices.h"
#include "ormail_kit/src/widgets/common.h"

#include <QLabel>

namespace ormail_kit::test {
namespace {

using testing_support::FakeMailHostless;

class HostlessDevicesTest : public HostlessPageTest {
protected:
    DevicesScreen *openDevices() {
        auto *screen = push(new DevicesScreen);
        EXPECT_TRUE(eventually([&] { return screen->sessions().has_value() || screen->error(); }));
        pumpEvents();
        return screen;
    }
    QString textOf(QWidget *tile, const char *name) const {
        auto *l = tile ? tile->findChild<QLabel *>(QString::fromLatin1(name)) : nullptr;
        return l ? l->text() : QStringLiteral("<none>");
    }
    void revokeButton(const QString &id) {
        auto *tile = child(QStringLiteral("device-") + id);
        ASSERT_TRUE(tile);
        tap(tile->findChild<QWidget *>(QStringLiteral("device-revoke")));
    }
    std::vector<QString> revokePaths() const {
        std::vector<QString> out;
        for (const RecordedRequest &r : service->received())
            if (r.path.endsWith(QLatin1String("/revoke"))) out.push_back(r.method + QLatin1Char(' ') + r.path.mid(FakeMailService::kPrefix.size()));
        return out;
    }
};

TEST_F(HostlessDevicesTest, TheListShowsEachSessionAsTheReplyGivesIt) {
    service->hostless().setDevices(Json::array(
        {FakeMailHostless::device(QStringLiteral("d-1"), QStringLiteral("ZELTO · Windows"), QStringLiteral("windows"), QStringLiteral("3.1.0"),
                                  1767225600000, QStringLiteral("203.0.113.7")),
         FakeMailHostless::device(QStringLiteral("d-2"), QString(), QStringLiteral("IOS"), QString()), Json("not a session"),
         Json{{"id", 77}, {"deviceName", "Tablet"}, {"lastUsedAt", "0"}}}));
    openDevices();
    EXPECT_EQ(child<QLabel>(QStringLiteral("devices-lead"))->text(), QStringLiteral("Where this mailbox is open in an app."));
    QWidget *mine = child(QStringLiteral("device-d-1"));
    ASSERT_TRUE(mine);
    EXPECT_EQ(textOf(mine, "device-title"), QStringLiteral("ZELTO · Windows"));
    EXPECT_TRUE(mine->findChild<QWidget *>(QStringLiteral("device-this")));
    EXPECT_EQ(textOf(mine, "device-meta"), QStringLiteral("windows · v3.1.0"));
    EXPECT_TRUE(textOf(mine, "device-last").startsWith(QStringLiteral("Last used: "))) << textOf(mine, "device-last").toStdString();
    EXPECT_EQ(textOf(mine, "device-ip"), QStringLiteral("IP 203.0.113.7"));
    EXPECT_EQ(mine->findChild<QIcon *>(QStringLiteral("device-icon"))->name(), QStringLiteral("inbox"));
    // No name: the platform is the title; "ios" in any case draws the user icon; no time, no line.
    QWidget *phone = child(QStringLiteral("device-d-2"));
    ASSERT_TRUE(phone);
    EXPECT_EQ(textOf(phone, "device-title"), QStringLiteral("IOS"));
    EXPECT_FALSE(phone->findChild<QWidget *>(QStringLiteral("device-this")));
    EXPECT_EQ(textOf(phone, "device-meta"), QStringLiteral("IOS"));
    EXPECT_EQ(textOf(phone, "device-last"), QStringLiteral("<none>"));
    EXPECT_EQ(phone->findChild<QIcon *>(QStringLiteral("device-icon"))->name(), QStringLiteral("user"));
    QWidget *tablet = child(QStringLiteral("device-77"));
    ASSERT_TRUE(tablet) << "an id of any JSON kind, in its text form";
    EXPECT_EQ(textOf(tablet, "device-meta"), QStringLiteral("<none>"));
    EXPECT_EQ(nav->currentPage()->findChildren<QWidget *>(QStringLiteral("device-divider")).size(), 2);
}

TEST_F(HostlessDevicesTest, AnEmptyListShowsTheEmptyViewAndAFailedLoadItsRetry) {
    service->hostless().setDevices(Json::array());
    service->script(QStringLiteral("GET"), QStringLiteral("auth/devices"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "x"}, {"message", "Try later."}}, 400));
    auto *screen = openDevices();
    ASSERT_TRUE(child(QStringLiteral("ormail-retry")));
    tap(child(QStringLiteral("ormail-retry")));
    ASSERT_TRUE(eventually([&] { return screen->sessions().has_value(); }));
    pumpEvents();
    EXPECT_TRUE(child(QStringLiteral("devices-empty")));
    EXPECT_FALSE(child(QStringLiteral("devices-lead")));
}

TEST_F(HostlessDevicesTest, RevokingAnotherDeviceReloadsAndAFailureGivesTheButtonBack) {
    auto *screen = openDevices();
    ASSERT_EQ(screen->sessions()->size(), 2u);
    // Cancelled: nothing.
    revokeButton(QStringLiteral("d-2"));
    EXPECT_EQ(dialog()->findChild<QLabel *>(QStringLiteral("ormail-confirm-message"))->text(), QStringLiteral("Ana's iPhone"));
    answerConfirm(false);
    EXPECT_TRUE(revokePaths().empty());
    // A refusal: red toast, the button back, no reload.
    service->script(QStringLiteral("POST"), QStringLiteral("auth/devices/d-2/revoke"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "x"}, {"message", "Not yours."}}, 403));
    const int gets = getsOf(QStringLiteral("auth/devices"));
    revokeButton(QStringLiteral("d-2"));
    answerConfirm(true);
    ASSERT_TRUE(eventually([&] { return !screen->revoking() && toastText().startsWith(QStringLiteral("Not yours.")); }));
    pumpEvents();
    EXPECT_EQ(getsOf(QStringLiteral("auth/devices")), gets);
    EXPECT_TRUE(child(QStringLiteral("device-d-2"))->findChild<QWidget *>(QStringLiteral("device-revoke")));
    // Accepted while the answer waits: the tile spins, then the list is read again.
    service->delayNext(QStringLiteral("auth/devices/d-2/revoke"), {std::chrono::milliseconds(400)});
    revokeButton(QStringLiteral("d-2"));
    answerConfirm(true);
    ASSERT_TRUE(pumpUntil([&] { return screen->revoking().has_value(); }));
    pumpEvents();
    EXPECT_TRUE(child(QStringLiteral("device-d-2"))->findChild<QWidget *>(QStringLiteral("device-busy")));
    EXPECT_TRUE(child(QStringLiteral("device-d-1"))->findChild<QWidget *>(QStringLiteral("device-revoke")));
    ASSERT_TRUE(eventually([&] { return !screen->revoking(); }));
    EXPECT_EQ(revokePaths(), (std::vector<QString>{QStringLiteral("POST auth/devices/d-2/revoke"), QStringLiteral("POST auth/devices/d-2/revoke")}));
    EXPECT_EQ(toastText(), QStringLiteral("Device disconnected."));
    EXPECT_EQ(getsOf(QStringLiteral("auth/devices")), gets + 1);
    ASSERT_EQ(screen->sessions()->size(), 1u);
    EXPECT_TRUE(state().signedIn());
}

TEST_F(HostlessDevicesTest, RevokingThisDeviceSignsOutHereWithoutTheServerCall) {
    auto *screen = openDevices();
    const int gets = getsOf(QStringLiteral("auth/devices"));
    revokeButton(QStringLiteral("d-1"));
    EXPECT_EQ(dialog()->findChild<QLabel *>(QStringLiteral("ormail-confirm-message"))->text(),
              QStringLiteral("Are you sure you want to sign out? You will need to sign in again with your email and password."));
    QPointer<DevicesScreen> alive(screen);
    answerConfirm(true);
    ASSERT_TRUE(eventually([&] { return !state().signedIn(); }));
    settle();
    EXPECT_EQ(revokePaths(), (std::vector<QString>{QStringLiteral("POST auth/devices/d-1/revoke")}));
    EXPECT_EQ(service->count(QStringLiteral("auth/logout")), 0);
    EXPECT_EQ(getsOf(QStringLiteral("auth/devices")), gets) << "the list is not read again";
    EXPECT_FALSE(hasStored(QStringLiteral("token")));
    EXPECT_EQ(nav->depth(), 1);
    EXPECT_EQ(nav->currentPage(), first);
    EXPECT_NE(toastText(), QStringLiteral("Device disconnected."));
}

} // namespace
} // namespace ormail_kit::test
