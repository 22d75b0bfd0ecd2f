// "Open with…" through the desktop portal, against a portal of this test on
// the session bus (a private one under CI): the file goes over as an open
// descriptor with "ask", and the request's answer decides the reply.

#include "runner/desktop_calls.h"

#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QDBusVirtualObject>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include <unistd.h>

using testing_support::await;

namespace {

// The well-known name and object path of the desktop portal; the fake takes both over, so the code
// under test needs no switch for tests.
const QString kPortalName = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

// Answers OpenFile with a request path and then that request's Response.
class FakePortal final : public QDBusVirtualObject {
public:
    explicit FakePortal(QDBusConnection bus) : bus_(std::move(bus)) {}

    QString introspect(const QString &) const override { return {}; }
    // Returning false leaves a message unhandled. OpenFile carries the parent window, the
    // descriptor and the options, in this order, hence the indexes 1 and 2.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override {
        if (message.interface() != u"org.freedesktop.portal.OpenURI" || message.member() != u"OpenFile") return false;
        const QList<QVariant> args = message.arguments();
        const QVariantMap options = qdbus_cast<QVariantMap>(args.value(2));
        ask = options.value(QStringLiteral("ask")).toBool();
        const auto fd = qdbus_cast<QDBusUnixFileDescriptor>(args.value(1));
        char first = 0;
        // The test file starts with "Z", so reading that byte shows that the descriptor is open
        // and belongs to this file. pread takes its own offset and leaves the descriptor's
        // position alone.
        readable = fd.isValid() && ::pread(fd.fileDescriptor(), &first, 1, 0) == 1 && first == 'Z';
        ++calls;
        // Builds the request path from the caller's unique name and its token: ":1.42" with token
        // "t" ends in "/request/1_42/t".
        QString sender = message.service().mid(1);
        sender.replace(u'.', u'_');
        const QString request =
            kPortalPath + QStringLiteral("/request/") + sender + u'/' + options.value(QStringLiteral("handle_token")).toString();
        // The reply goes out first and the Response signal right behind it, so a caller that
        // subscribes only after reading the reply may miss the signal.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        QDBusMessage response = QDBusMessage::createSignal(request, QStringLiteral("org.freedesktop.portal.Request"),
                                                           QStringLiteral("Response"));
        // The answer must stay a uint, as the signal's first argument is an unsigned code: 0 is
        // success, 1 is cancelled by the user.
        response << answer << QVariantMap();
        bus_.send(response);
        return true;
    }

    uint answer = 0;
    int calls = 0;
    bool ask = false;
    bool readable = false;

private:
    QDBusConnection bus_;
};

TEST(DesktopPortalTest, OpenWithAsksThePortalAndRepliesItsAnswer) {
    if (!QDBusConnection::sessionBus().isConnected()) GTEST_SKIP() << "no session bus";
    // A named connection of its own gives the fake portal a bus identity apart from the shared
    // session connection.
    QDBusConnection portalBus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("zelto-fake-portal"));
    ASSERT_TRUE(portalBus.isConnected());
    // With a real portal the name would be taken and the call below could open a chooser on the
    // user's screen.
    if (portalBus.interface()->isServiceRegistered(kPortalName).value())
        GTEST_SKIP() << "a real desktop portal runs on this bus";

    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("relatório.pdf"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ZELTO");
    }
    QWidget window;
    runner::SystemDesktopPorts ports(&window);
    EXPECT_FALSE(await(ports.openWith(file))) << "no portal: nothing opens it";

    FakePortal portal(portalBus);
    // The object is registered before the name, so whoever sees the name already finds an object
    // that answers.
    ASSERT_TRUE(portalBus.registerVirtualObject(kPortalPath, &portal));
    ASSERT_TRUE(portalBus.registerService(kPortalName));
    EXPECT_TRUE(await(ports.openWith(file)));
    EXPECT_EQ(portal.calls, 1);
    EXPECT_TRUE(portal.ask) << "the system's application chooser";
    EXPECT_TRUE(portal.readable) << "the file itself goes over";

    portal.answer = 1;  // the user cancelled
    EXPECT_FALSE(await(ports.openWith(file)));
    // The count shows that the false came from the portal's answer and not from a call that never
    // arrived.
    EXPECT_EQ(portal.calls, 2);

    // The name goes first, so no new call is directed here while the object is removed; the object
    // must be off the bus before the local portal is destroyed.
    portalBus.unregisterService(kPortalName);
    portalBus.unregisterObject(kPortalPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("zelto-fake-portal"));
}

} // namespace
