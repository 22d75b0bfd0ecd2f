// The runner's "zelto/desktop" channel against recording ports, and the
// badge's pixels.

#include "runner/badge_icon.h"
#include "runner/desktop_calls.h"
#include "platform/win32/badge_pixels.h"

#include "framework/method_channel.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QIcon>
#include <QWidget>
#include <QtTest/QTest>
#include <QImage>

#include <optional>

using testing_support::await;

namespace {

// Writes each port call into log as one line of text, so a test can compare which ports ran and
// with what argument. The two bool fields set what flash and openWith answer.
class DeskRecordingPorts final : public runner::DesktopPorts {
public:
    void showBadge(int count) override { log << QStringLiteral("badge %1").arg(count); }
    bool flash() override {
        log << QStringLiteral("flash");
        return canFlash;
    }
    // The path is taken by value, so the coroutine holds its own copy for as long as it runs.
    QCoro::Task<bool> openWith(QString path) override {
        log << QStringLiteral("open ") + path;
        co_return chooserAnswer;
    }
    QStringList log;
    bool canFlash = true;
    bool chooserAnswer = true;
};

// The three ways a call can end. The reply stays empty when the call threw, which keeps a failed
// call apart from one that replied with a null QVariant.
struct DeskOutcome {
    std::optional<QVariant> reply;
    QString errorCode, errorMessage;
    bool notImplemented = false;
};

// Makes a channel object of its own, so the handler is found by the channel's name alone. The two
// expected exceptions become fields; any other exception passes through to the test.
DeskOutcome deskCall(const QString &method, const QVariant &arguments) {
    DeskOutcome out;
    try {
        out.reply = await(framework::MethodChannel(QString::fromLatin1(runner::kDesktopChannel)).invokeMethod(method, arguments));
    } catch (const framework::PlatformException &e) {
        out.errorCode = e.code();
        out.errorMessage = e.message();
    } catch (const framework::MissingPluginException &) {
        out.notImplemented = true;
    }
    return out;
}

TEST(DesktopCallsTest, EachMethodAndArgumentType) {
    auto ports = std::make_shared<DeskRecordingPorts>();
    // Has to outlive the loop below, as the channel is served only while this object exists.
    const runner::DesktopChannel channel(ports);
    // U+D800 is the first half of a surrogate pair and "x" is no second half, so the string cannot
    // be encoded.
    const QString lone = QString(QChar(0xD800)) + QStringLiteral("x.pdf");  // no UTF-8 form
    struct Case {
        const char *name;
        QString method;
        QVariant arguments;
        // Empty for the rows where the call is expected to throw.
        std::optional<QVariant> reply;
        QString errorMessage;  // code "invalid_path" when set
        bool notImplemented;
        QStringList log;
    };
    // Only a QVariant that holds an int counts as a badge number: qint64(5), "5" and 5.0 all show
    // badge 0 and still reply true. An int below zero becomes 0, while 12345 reaches the port
    // unshortened.
    const std::vector<Case> cases = {
        {"a count", "setUnreadBadge", QVariant(7), QVariant(true), {}, false, {"badge 7"}},
        {"zero", "setUnreadBadge", QVariant(0), QVariant(true), {}, false, {"badge 0"}},
        {"negative", "setUnreadBadge", QVariant(-5), QVariant(true), {}, false, {"badge 0"}},
        {"over 99 stays exact", "setUnreadBadge", QVariant(12345), QVariant(true), {}, false, {"badge 12345"}},
        {"64-bit", "setUnreadBadge", QVariant(qint64(5)), QVariant(true), {}, false, {"badge 0"}},
        {"text", "setUnreadBadge", QVariant(QStringLiteral("5")), QVariant(true), {}, false, {"badge 0"}},
        {"null", "setUnreadBadge", QVariant(), QVariant(true), {}, false, {"badge 0"}},
        {"a real number", "setUnreadBadge", QVariant(5.0), QVariant(true), {}, false, {"badge 0"}},
        {"flash", "flashTaskbar", QVariant(), QVariant(true), {}, false, {"flash"}},
        {"flash ignores its argument", "flashTaskbar", QVariant(3), QVariant(true), {}, false, {"flash"}},
        {"a path", "openWith", QVariant(QStringLiteral("/tmp/ação.pdf")), QVariant(true), {}, false, {"open /tmp/ação.pdf"}},
        {"no path", "openWith", QVariant(), std::nullopt, "Missing file path", false, {}},
        {"a number", "openWith", QVariant(3), std::nullopt, "Missing file path", false, {}},
        {"bytes are not text", "openWith", QVariant(QByteArray("/tmp/a.pdf")), std::nullopt, "Missing file path", false, {}},
        {"not valid as UTF-8", "openWith", QVariant(lone), std::nullopt, "Invalid file path", false, {}},
        {"unknown method", "setBadge", QVariant(3), std::nullopt, {}, true, {}},
        {"names are exact", "SetUnreadBadge", QVariant(3), std::nullopt, {}, true, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The ports are shared by the rows, so lines of the row before would otherwise count for
        // this one.
        ports->log.clear();
        const DeskOutcome out = deskCall(c.method, c.arguments);
        EXPECT_EQ(out.reply, c.reply);
        // The code follows from the message: "Missing file path" expects invalid_path, and a row
        // without a message expects no code, also when the method is unknown.
        EXPECT_EQ(out.errorCode, c.errorMessage.isEmpty() ? QString() : QStringLiteral("invalid_path"));
        EXPECT_EQ(out.errorMessage, c.errorMessage);
        EXPECT_EQ(out.notImplemented, c.notImplemented);
        // For a refused path or an unknown method this is an empty list: the call must fail before
        // it reaches a port.
        EXPECT_EQ(ports->log, c.log);
    }

    // The ports' own answers come back as they are.
    ports->canFlash = false;
    ports->chooserAnswer = false;
    // A port that answers false is a normal reply of false, not an error.
    EXPECT_EQ(deskCall(QStringLiteral("flashTaskbar"), {}).reply, QVariant(false));
    EXPECT_EQ(deskCall(QStringLiteral("openWith"), QStringLiteral("/tmp/a.pdf")).reply, QVariant(false));
}

TEST(DesktopCallsTest, TheChannelIsServedOnlyWhileItsHandleLives) {
    // Made before the handler and kept after it, so both checks below show the registration at
    // that moment.
    const framework::MethodChannel desktop(QString::fromLatin1(runner::kDesktopChannel));
    {
        const runner::DesktopChannel channel(std::make_shared<DeskRecordingPorts>());
        EXPECT_TRUE(desktop.hasHandler());
    }
    EXPECT_FALSE(desktop.hasHandler());
    // Once the handle is gone the call ends as a missing plugin and does not reach the old ports.
    EXPECT_TRUE(deskCall(QStringLiteral("setUnreadBadge"), 1).notImplemented);
}

// The pixels that do not depend on the font: outside the disc, its soft
// edge and its solid red; and the text's white where the digits are.
TEST(BadgeIconTest, RedDiscWithSoftEdgeAndWhiteText) {
    // Covers texts of one, two and three characters: "1", "42" and "99+", the last one for both
    // 100 and 12345.
    for (const int count : {1, 42, 100, 12345}) {
        SCOPED_TRACE(count);
        const QImage badge = runner::DrawBadgeIcon(count);
        ASSERT_EQ(badge.size(), QSize(32, 32));
        // Stops the test on a mismatch, because the lambda below reads each scan line as 32-bit
        // words. Premultiplied also explains the edge colour: red 220 at alpha 125 is stored as
        // about 220 * 125 / 255 = 108.
        ASSERT_EQ(badge.format(), QImage::Format_ARGB32_Premultiplied);
        // The stored (premultiplied) words.
        const auto at = [&](int x, int y) { return reinterpret_cast<const QRgb *>(badge.constScanLine(y))[x]; };
        // Corners: outside the disc.
        for (const QPoint p : {QPoint(0, 0), QPoint(31, 0), QPoint(0, 31), QPoint(31, 31)}) EXPECT_EQ(at(p.x(), p.y()), 0u);
        // The edge at the middle of each side: distance 15.5, half covered.
        for (const QPoint p : {QPoint(0, 15), QPoint(15, 0)}) EXPECT_EQ(at(p.x(), p.y()), qRgba(108, 18, 18, 125));
        // Solid red between the edge and the digits.
        EXPECT_EQ(at(15, 2), qRgba(220, 38, 38, 255));
        EXPECT_EQ(at(15, 29), qRgba(220, 38, 38, 255));
        EXPECT_EQ(at(1, 15), qRgba(220, 38, 38, 255));
        // Somewhere in the middle the text shows: white mixed into the red.
        int whitish = 0;
        // Green tells text from disc: the red has a green value of 38, white has 255. The limit of
        // 3 pixels is low because the shape of the digits depends on the font.
        for (int y = 8; y < 24; ++y)
            for (int x = 4; x < 28; ++x)
                if (qGreen(at(x, y)) > 200) ++whitish;
        EXPECT_GT(whitish, 3);
    }
}

// 99 is the last count written out and 100 the first one shortened.
TEST(BadgeIconTest, TextAndFontHeightByLength) {
    using namespace platform::win32;
    EXPECT_EQ(BadgeText(1), "1");
    EXPECT_EQ(BadgeText(99), "99");
    EXPECT_EQ(BadgeText(100), "99+");
    EXPECT_EQ(BadgeText(12345), "99+");
    // The argument is the length of the text, not the count: 100 gives "99+", three characters,
    // and so a height of 15.
    EXPECT_EQ(BadgeFontHeight(1), 23);
    EXPECT_EQ(BadgeFontHeight(2), 19);
    EXPECT_EQ(BadgeFontHeight(3), 15);
}

} // namespace

namespace {

// The desktop's own ports, as far as a test desktop has them.
TEST(SystemDesktopPortsTest, FlashesOnlyAVisibleWindowThatIsNotInFront) {
    QWidget window;
    runner::SystemDesktopPorts ports(&window);
    EXPECT_FALSE(ports.flash()) << "hidden in the tray";
    window.show();
    window.activateWindow();
    // The window system activates a window some time after the request, so the state is awaited
    // before flash is asked.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_FALSE(ports.flash()) << "in front";
    // Takes the activation away from the first window, which leaves that one visible but not in
    // front, the one state here where flash answers true.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_TRUE(ports.flash());
}

TEST(SystemDesktopPortsTest, WithoutADockTheWindowIconCarriesTheBadge) {
    QWidget window;
    // Kept for its cache key, which tells whether the window carries this icon or another one.
    const QIcon base = window.windowIcon();
    runner::SystemDesktopPorts ports(&window);
    ports.showBadge(3);
    EXPECT_NE(window.windowIcon().cacheKey(), base.cacheKey());
    EXPECT_FALSE(window.windowIcon().pixmap(64, 64).isNull());
    ports.showBadge(0);
    // The same key means that the icon from before the badge is back, not a newly drawn one that
    // looks like it.
    EXPECT_EQ(window.windowIcon().cacheKey(), base.cacheKey());
}

// A missing file and a null path both end in a plain false, without an exception.
TEST(SystemDesktopPortsTest, AFileThatCannotBeOpenedIsNotHandedOn) {
    QWidget window;
    runner::SystemDesktopPorts ports(&window);
    EXPECT_FALSE(await(ports.openWith(QStringLiteral("/nonexistent/zelto/a.pdf"))));
    EXPECT_FALSE(await(ports.openWith(QString())));
}

} // namespace
