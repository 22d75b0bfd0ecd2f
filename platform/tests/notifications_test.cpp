// The D-Bus notifications against a small notification service on a private
// bus of its own: what the service is asked, and a click sent back.

#include "platform/notifications.h"
#include "platform/notifications_system.h"

#include "testing/fixtures.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

using platform::DBusNotifications;
using platform::Notifications;

// org.freedesktop.Notifications as a desktop serves it, recording each call.
class NotificationServiceFake final : public QDBusVirtualObject {
public:
    explicit NotificationServiceFake(QStringList capabilities) : capabilities_(std::move(capabilities)) {}

    QString introspect(const QString &) const override { return QString(); }
    // Returning true tells Qt D-Bus that the message was dealt with, so every call must get its
    // reply here, an unknown member included; otherwise the caller would wait until its timeout.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        const QString member = message.member();
        calls << member;
        QDBusMessage reply;
        if (member == QLatin1String("GetCapabilities")) {
            reply = message.createReply(QVariant(capabilities_));
        } else if (member == QLatin1String("Notify")) {
            notifies << message.arguments();
            const uint replaces = message.arguments().value(1).toUInt();
            // A nonzero id to replace is handed back as it came; otherwise the counter is raised
            // first. From 100, the first notification gets 101, and a Notify that replaces 101 is
            // answered with 101 again. The value stays a uint because the D-Bus type of the reply
            // follows the type in the variant.
            reply = message.createReply(QVariant::fromValue(replaces ? replaces : ++lastId));
        } else if (member == QLatin1String("CloseNotification")) {
            // Keeps the id the client asked to close, so a test can tell the service's id from the
            // client's own.
            closed << message.arguments().value(0).toUInt();
            reply = message.createReply();
        } else {
            reply = message.createErrorReply(QDBusError::UnknownMethod, member);
        }
        connection.send(reply);
        return true;
    }
    // Sends a signal from the path and interface the client knows the service by. The connection
    // must be the one that owns the service name, since a D-Bus signal carries its sender.
    void emitSignal(const QDBusConnection &connection, const QString &name, const QVariantList &args) {
        QDBusMessage signal = QDBusMessage::createSignal(DBusNotifications::kPath,
                                                         QStringLiteral("org.freedesktop.Notifications"), name);
        signal.setArguments(args);
        connection.send(signal);
    }

    QStringList calls;
    QList<QVariantList> notifies;
    QList<uint> closed;
    uint lastId = 100;

private:
    QStringList capabilities_;
};

// A dbus-daemon child process and the named connections made to it, so that a test can own the
// notification service name without touching the desktop's bus. An empty address means that no
// daemon could be started, and the tests skip on it.
class PrivateBus {
public:
    PrivateBus() {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty()) return;
        // The --nofork option keeps the daemon as the direct child of this QProcess, so the
        // destructor's kill reaches it. The bus address is printed to descriptor 1, standard
        // output, where readLine picks it up.
        daemon.start(QStringLiteral("dbus-daemon"),
                     {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!daemon.waitForStarted(30000)) return;
        // Also ends when the daemon exits early, so a failed start is noticed at once instead of
        // after the full wait; readLine then has nothing to give and the address stays empty.
        testing_support::pumpUntil([&] { return daemon.canReadLine() || daemon.state() != QProcess::Running; });
        address = QString::fromUtf8(daemon.readLine()).trimmed();
    }
    // Connection names are registered for the whole process. They are dropped here so that the
    // next bus can use the same names again: the test below opens "client" and
    // "notification-service" once per case, each time on a new daemon.
    ~PrivateBus() {
        for (const QString &name : names) QDBusConnection::disconnectFromBus(name);
        daemon.kill();
        daemon.waitForFinished(30000);
    }
    QDBusConnection connect(const QString &name) {
        // Noted before connecting, so the destructor also releases the name of a connection that
        // failed.
        names << name;
        return QDBusConnection::connectToBus(address, name);
    }
    QProcess daemon;
    QString address;
    QStringList names;
};

// Runs one whole exchange per kind of service: set-up, show, replace, click, cancel. Each case
// gets its own bus and fake, so ids start from 101 again and nothing recorded carries over.
TEST(DBusNotificationsTest, ShowsWithdrawsAndHandsBackTheClickedPayload) {
    struct Case {
        const char *name;
        QStringList capabilities;
        const char *body;  // as the service receives it
    };
    // Both cases show the same body, <b>Tom & Jerry</b>. Only a service that lists body-markup
    // would interpret the tags, so only there must the text arrive escaped; a plain-text service
    // would show the escapes literally.
    const Case cases[] = {
        {"plain-text service", {QStringLiteral("body"), QStringLiteral("actions")}, "<b>Tom & Jerry</b>"},
        {"markup service", {QStringLiteral("body"), QStringLiteral("body-markup"), QStringLiteral("actions")},
         "&lt;b&gt;Tom &amp; Jerry&lt;/b&gt;"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PrivateBus bus;
        if (bus.address.isEmpty()) GTEST_SKIP() << "dbus-daemon cannot run here";
        QDBusConnection serviceBus = bus.connect(QStringLiteral("notification-service"));
        ASSERT_TRUE(serviceBus.isConnected());
        NotificationServiceFake service(c.capabilities);
        ASSERT_TRUE(serviceBus.registerVirtualObject(DBusNotifications::kPath, &service));
        ASSERT_TRUE(serviceBus.registerService(DBusNotifications::kService));

        // The client has a connection of its own, so calls and signals really pass through the
        // daemon, as between two programs.
        DBusNotifications notifications(bus.connect(QStringLiteral("client")));
        QStringList clicks;
        const Notifications::Result init = testing_support::await(notifications.initialize(
            {QStringLiteral("ZELTO"), QStringLiteral("Orvane.ZELTO.Desktop"), QString()},
            [&](const QString &payload) { clicks << payload; }));
        ASSERT_TRUE(init.ok) << init.error.toStdString();

        const Notifications::Result shown = testing_support::await(notifications.show(
            {42, QStringLiteral("Ana · Sales"), QStringLiteral("<b>Tom & Jerry</b>"), QStringLiteral("{\"conversation_id\":42}")}));
        ASSERT_TRUE(shown.ok) << shown.error.toStdString();
        ASSERT_EQ(service.notifies.size(), 1);
        // Arguments of Notify are checked by position: 0 is the application name, 1 the id to
        // replace (0 for a new notification), 3 the title, 4 the body and 5 the list of actions,
        // where "default" stands for a click on the notification itself.
        const QVariantList args = service.notifies[0];
        ASSERT_EQ(args.size(), 8);
        EXPECT_EQ(args[0].toString(), "ZELTO");
        EXPECT_EQ(args[1].toUInt(), 0u);
        EXPECT_EQ(args[3].toString(), QStringLiteral("Ana · Sales"));
        EXPECT_EQ(args[4].toString(), QString::fromUtf8(c.body));
        EXPECT_TRUE(args[5].toStringList().contains(QStringLiteral("default")));

        // The same conversation again replaces its notification.
        ASSERT_TRUE(testing_support::await(notifications.show({42, QStringLiteral("Ana"), QStringLiteral("2"), QStringLiteral("{\"conversation_id\":42}")})).ok);
        ASSERT_EQ(service.notifies.size(), 2);
        // The client must send the id that the service gave out for the first Notify, 101, and not
        // its own id 42.
        EXPECT_EQ(service.notifies[1][1].toUInt(), 101u);

        // Another program's notification and other actions are not ours.
        service.emitSignal(serviceBus, QStringLiteral("ActionInvoked"), {QVariant(7u), QStringLiteral("default")});
        service.emitSignal(serviceBus, QStringLiteral("ActionInvoked"), {QVariant(101u), QStringLiteral("reply")});
        service.emitSignal(serviceBus, QStringLiteral("ActionInvoked"), {QVariant(101u), QStringLiteral("default")});
        // The genuine click is sent last. Messages from one connection arrive in order, so once it
        // is seen the two signals before it have been delivered as well, and the exact comparison
        // below proves that they were ignored.
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !clicks.isEmpty(); }));
        testing_support::pumpEvents();
        EXPECT_EQ(clicks, QStringList{QStringLiteral("{\"conversation_id\":42}")});

        // The client's id 42 is translated to the service's 101. Id 5 was never shown, so no
        // CloseNotification may be sent for it.
        testing_support::await(notifications.cancel(42));
        testing_support::await(notifications.cancel(5));
        EXPECT_EQ(service.closed, QList<uint>{101u}) << "only a shown notification is withdrawn";

        serviceBus.unregisterService(DBusNotifications::kService);
        serviceBus.unregisterObject(DBusNotifications::kPath);
    }
}

// Here the bus runs but nobody owns the service name. Set-up must report this through a result
// with an error text, not an exception, and a later show must also come back as failed.
TEST(DBusNotificationsTest, AMissingServiceFailsTheSetUpAndShowsNothing) {
    PrivateBus bus;
    if (bus.address.isEmpty()) GTEST_SKIP() << "dbus-daemon cannot run here";
    DBusNotifications notifications(bus.connect(QStringLiteral("lonely-client")));
    const Notifications::Result init =
        testing_support::await(notifications.initialize({QStringLiteral("ZELTO"), QString(), QString()}, {}));
    EXPECT_FALSE(init.ok);
    EXPECT_FALSE(init.error.isEmpty());
    EXPECT_FALSE(testing_support::await(notifications.show({1, QStringLiteral("t"), QStringLiteral("b"), QString()})).ok);
}

// Each character is escaped once: the ampersand that begins &lt; must not be escaped again into
// &amp;lt;. Text without markup characters, also outside ASCII, passes unchanged.
TEST(NotificationMarkupTest, EscapesEveryMarkupCharacter) {
    EXPECT_EQ(platform::escapeNotificationMarkup(QStringLiteral("a<b>&\"c'")), "a&lt;b&gt;&amp;&quot;c&apos;");
    EXPECT_EQ(platform::escapeNotificationMarkup(QStringLiteral("日本 · ok")), QStringLiteral("日本 · ok"));
}

} // namespace
