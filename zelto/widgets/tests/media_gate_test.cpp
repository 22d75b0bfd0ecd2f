// The media gate, the save button and the upload overlay, offscreen: what
// they show for each state, what a tap does, and the blur as rendered.

#include "zelto/widgets/media_gate.h"
#include "zelto/widgets/upload_overlay.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/format.h"
#include "zelto/l10n/app_lang.h"

#include "testing/fixtures.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <QPushButton>
#include <QTest>

namespace zelto::test {
namespace {

using testing_support::pumpEvents;

QImage renderOf(QWidget &w) {
    QImage img(w.size(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    w.render(&img);
    return img;
}

TEST(MediaGate, LabelJoinsSizeAndDuration) {
    EXPECT_EQ(mediaGateLabel(0, {}), "");
    EXPECT_EQ(mediaGateLabel(-5, QStringLiteral("0:42")), "0:42");
    EXPECT_EQ(mediaGateLabel(1536, QStringLiteral("0:42")), formatBytes(1536) + QStringLiteral(" · 0:42"));
    EXPECT_EQ(mediaGateLabel(1536, {}), formatBytes(1536));
}

// A sharp black and white edge spreads over tens of pixels, smoothly, and the
// far sides keep their colours.
TEST(MediaGate, TheTinyPreviewIsBlurredWideAndSmooth) {
    QImage tiny(80, 72, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    QPainter(&tiny).fillRect(0, 0, 40, 72, Qt::black);
    const QSize area(220, 200);
    const QImage blurred = blurredMediaPreview(QStringLiteral("test://edge"), tiny, area);
    ASSERT_FALSE(blurred.isNull());
    QImage shown(area, QImage::Format_RGB32);
    {
        QPainter p(&shown);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(QPoint(0, 0), area), blurred);
    }
    const int y = 100;
    auto grey = [&](int x) { return qGray(shown.pixel(x, y)); };
    EXPECT_LT(grey(5), 30);
    EXPECT_GT(grey(214), 225);
    EXPECT_NEAR(grey(110), 128, 30);
    // About one sigma (14 px) from the edge: clearly between black and white.
    EXPECT_GT(grey(124), 150);
    EXPECT_LT(grey(124), 230);
    EXPECT_GT(grey(96), 25);
    EXPECT_LT(grey(96), 105);
    for (int x = 60; x < 160; ++x) EXPECT_LE(grey(x), grey(x + 1) + 2) << x;  // no banding back and forth
    // Cached per address and size.
    EXPECT_EQ(blurredMediaPreview(QStringLiteral("test://edge"), QImage(4, 4, QImage::Format_RGB32), area), blurred);
    EXPECT_TRUE(blurredMediaPreview(QStringLiteral("test://none"), QImage(), area).isNull());
}

TEST(MediaGate, PlaceholderWithoutPreviewShowsTheIconAndThePillAndTakesTheTap) {
    int taps = 0;
    BlurredMediaPlaceholder::Params p;
    p.onTap = [&] { ++taps; };
    p.width = 220;
    p.height = 200;
    p.sizeBytes = 1536;
    p.extraLabel = QStringLiteral("1:05");
    BlurredMediaPlaceholder gate(p);
    EXPECT_EQ(gate.objectName(), "media-not-downloaded");
    EXPECT_EQ(gate.size(), QSize(220, 200));
    EXPECT_EQ(gate.label(), formatBytes(1536) + QStringLiteral(" · 1:05"));
    EXPECT_FALSE(gate.previewShown());
    AppLang::code().set(QStringLiteral("en"));
    EXPECT_EQ(BlurredMediaPlaceholder(p).accessibleName(), "Download");

    const QImage img = renderOf(gate);
    // The gradient: darker slate at the top left than at the bottom right.
    EXPECT_LT(qGray(img.pixel(2, 2)), qGray(img.pixel(217, 197)));
    // The pill in the middle is dark; the area outside it is light.
    EXPECT_LT(qGray(img.pixel(110, 113)), 120);
    EXPECT_GT(qGray(img.pixel(110, 160)), 180);
    // The icon's grey lies above the pill, at about 55 % towards the top.
    bool iconInk = false;
    for (int y = 40; y < 70; ++y)
        for (int x = 95; x < 125; ++x) iconInk = iconInk || qGray(img.pixel(x, y)) < 175;
    EXPECT_TRUE(iconInk);

    QTest::mouseClick(&gate, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::mouseClick(&gate, Qt::LeftButton, {}, QPoint(200, 190));
    EXPECT_EQ(taps, 2);
}

TEST(MediaGate, SaveButtonSpinsUntilTheSaveEndsAndIgnoresTapsMeanwhile) {
    AttachmentRef ref{QStringLiteral("https://files.example/a.jpg"), QStringLiteral("a.jpg"), QStringLiteral("image/jpeg")};
    AppLang::code().set(QStringLiteral("en"));
    MediaDownloadButton button(ref, 30, false);
    EXPECT_EQ(button.objectName(), "media-download");
    EXPECT_EQ(button.accessibleName(), "Download a.jpg");
    EXPECT_EQ(button.toolTip(), "Download");
    int saves = 0, ended = 0;
    bool release = false, fail = false;
    button.save = [&](AttachmentRef) -> QCoro::Task<QString> {
        ++saves;
        while (!release) co_await framework::sleepFor(framework::Duration{5});
        ++ended;
        if (fail) throw std::runtime_error("disk full");
        co_return QStringLiteral("/downloads/a.jpg");
    };
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_TRUE(button.busy());
    QTest::mouseClick(&button, Qt::LeftButton);
    button.tap();
    EXPECT_EQ(saves, 1);
    release = true;
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !button.busy(); }));

    // A failed save ends the spinner too (the failure goes on to the error reporter).
    release = false;
    fail = true;
    button.tap();
    EXPECT_TRUE(button.busy());
    release = true;
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !button.busy(); }));
    EXPECT_EQ(saves, 2);

    // A button that goes while it saves is left alone.
    auto *gone = new MediaDownloadButton(ref, 40, true);
    release = false;
    fail = false;
    gone->save = button.save;
    gone->tap();
    delete gone;
    release = true;
    ASSERT_TRUE(testing_support::pumpUntil([&] { return ended == 3; }));
    EXPECT_EQ(saves, 3);
}

class UploadOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppLang::code().set(QStringLiteral("en"));
        engine().uploadStates.set({});
        engine().uploadProgress.set({});
    }
    void TearDown() override {
        engine().uploadStates.set({});
        engine().uploadProgress.set({});
        delete nav;
        pumpEvents();
    }
    static ChatController &engine() { return ChatController::I(); }
    static Message mine(const char *state, const char *clientId = "c1") {
        Message m;
        m.isMine = true;
        m.conversationId = 3;
        m.clientMsgId = QLatin1String(clientId);
        m.sendState = QLatin1String(state);
        m.attachmentName = QStringLiteral("a.jpg");
        return m;
    }
    QWidget window;
    framework::Navigator *nav = nullptr;
};

TEST_F(UploadOverlayTest, StatesFollowTheEngine) {
    Message sent = mine("pending");
    sent.id = 44;
    EXPECT_FALSE(uploadOverlayShows(sent));
    EXPECT_FALSE(uploadOverlayShows(mine("sent")));
    EXPECT_TRUE(uploadOverlayShows(mine("pending")));
    EXPECT_TRUE(uploadOverlayShows(mine("failed")));

    UploadOverlay overlay(mine("pending"), {}, 54);
    EXPECT_EQ(overlay.objectName(), "upload-queued-c1");
    EXPECT_EQ(overlay.toolTip(), "Queued · tap to cancel");
    EXPECT_EQ(uploadPercentText(overlay.state(), 54), "");

    engine().uploadStates.set({{QStringLiteral("c1"), QStringLiteral("uploading")}});
    EXPECT_EQ(overlay.objectName(), "upload-progress-c1");
    EXPECT_EQ(overlay.toolTip(), "Tap to cancel sending");
    EXPECT_EQ(uploadPercentText(overlay.state(), 54), "");  // progress 0: spinning, no figure
    engine().uploadProgress.set({{QStringLiteral("c1"), 0.427}});
    EXPECT_EQ(uploadPercentText(overlay.state(), 54), "43%");
    EXPECT_EQ(uploadPercentText(overlay.state(), 48), "43%");
    EXPECT_EQ(uploadPercentText(overlay.state(), 40), "");
    // Another message's progress changes nothing here.
    engine().uploadProgress.set({{QStringLiteral("c1"), 0.427}, {QStringLiteral("c2"), 0.9}});
    EXPECT_EQ(uploadPercentText(overlay.state(), 54), "43%");

    // Rendered: the ring's white arc starts at the top and covers 43 %.
    const QImage img = renderOf(overlay);
    EXPECT_GT(qGray(img.pixel(27 + 6, 5)), 200);    // just right of the top: drawn
    EXPECT_LT(qGray(img.pixel(27 - 6, 5)), 160);    // just left of the top: not reached

    Message failed = mine("failed");
    failed.lastSendError = QStringLiteral("File too large.");
    overlay.setMessage(failed);
    EXPECT_EQ(overlay.objectName(), "upload-retry-c1");
    EXPECT_EQ(overlay.toolTip(), "File too large.");
    overlay.setMessage(mine("failed"));
    EXPECT_EQ(overlay.toolTip(), "Not sent · tap to retry");
}

TEST_F(UploadOverlayTest, FailedRetriesAndPendingAsksBeforeCancelling) {
    int retries = 0;
    UploadOverlay failed(mine("failed"), [&] { ++retries; }, 48);
    QTest::mouseClick(&failed, Qt::LeftButton);
    EXPECT_EQ(retries, 1);

    window.resize(800, 600);
    nav = new framework::Navigator(&window);
    nav->resize(window.size());
    nav->makeRoot();
    auto *home = new QWidget;
    framework::detach(nav->push(home, QStringLiteral("home")));
    window.show();
    pumpEvents();
    // A tap opens the question; "Keep sending" and a click beside it keep the upload.
    auto *overlay = new UploadOverlay(mine("pending", "c9"), {}, 54, home);
    overlay->tap();
    pumpEvents();
    auto *keep = window.findChild<QPushButton *>(QStringLiteral("upload-cancel-keep"));
    ASSERT_TRUE(keep);
    EXPECT_EQ(keep->text(), "Keep sending");
    keep->click();
    pumpEvents();
    EXPECT_FALSE(window.findChild<QPushButton *>(QStringLiteral("upload-cancel-keep")));
    for (const char *choice : {"upload-cancel-keep", "upload-cancel-confirm"}) {
        auto asked = testing_support::start(confirmCancelUpload(home, mine("pending", "c9")));
        pumpEvents();
        auto *button = window.findChild<QPushButton *>(QLatin1String(choice));
        ASSERT_TRUE(button) << choice;
        EXPECT_EQ(window.findChild<QPushButton *>(QStringLiteral("upload-cancel-confirm"))->text(), "Cancel sending");
        button->click();
        ASSERT_TRUE(testing_support::pumpUntil([&] { return asked.done(); }));
        EXPECT_EQ(asked.value(), QLatin1String(choice) == u"upload-cancel-confirm") << choice;
    }
}

TEST(UploadKeepAliveRule, DoesNothingOnTheDesktop) {
    testing_support::await(UploadKeepAlive::I().didChangeAppLifecycleState(Qt::ApplicationSuspended));
    EXPECT_FALSE(UploadKeepAlive::I().registered());
}

} // namespace
} // namespace zelto::test
