/*
 * Sends mouse and wheel events to an album viewer and checks the page, title, callbacks and zoom
 * it ends up with. The messages carry no address, so the pages have nothing to load, and the
 * fixture fixes the language to English and runs on a fake clock. A paging step needs that clock
 * to advance, so the tests call finishStep() before they read the settled index. The navigator
 * appears in just one test, which checks what closes the viewer and what leaves it open.
 */
#include "zelto/screens/album_viewer.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "testing/fixtures.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace zelto::test {
namespace {

Message viewerMsg(qint64 id, bool video = false) {
    Json m = {{"id", id}, {"conversation_id", 1}, {"sender_id", 3}, {"body", ""}, {"created_at", "2026-03-04 10:00:00"},
              {"attachment_url", ""}, {"attachment_name", video ? "v.mp4" : "p.jpg"}, {"attachment_mime", video ? "video/mp4" : "image/jpeg"}};
    // No address and no file: the page stays black and nothing is fetched.
    return Message::fromJson(m);
}

// Ids start at 1, so the page at index i shows message i + 1. Only an album of exactly three ends
// in a video: viewerAlbum(3) gives photos 1 and 2 and video 3, while 7 or 2 gives photos alone.
QList<Message> viewerAlbum(int n) {
    QList<Message> out;
    for (int i = 1; i <= n; ++i) out << viewerMsg(i, i == n && n == 3);
    return out;
}

class AlbumViewerTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        savedLang = AppLang::current();
        // Titles are compared as English text. The language is state that outlives the fixture, so
        // the old code is kept and TearDown() puts it back.
        AppLang::code().set(QStringLiteral("en"));
    }
    void TearDown() override {
        AppLang::code().set(savedLang);
        FakeClockTest::TearDown();
    }
    // Lets a step of the pager run to its end on the fake clock.
    void finishStep() {
        // Forty frames of 16 ms make 640 ms of fake time, given in small steps so that the
        // animation runs through frames and not one jump.
        for (int i = 0; i < 40; ++i) advance(std::chrono::milliseconds(16));
    }
    QToolButton *button(QWidget &w, const char *name) { return w.findChild<QToolButton *>(QString::fromLatin1(name)); }
    QString savedLang;
};

TEST_F(AlbumViewerTest, TitleArrowsAndStepsAtSeveralWidths) {
    struct Case {
        int width;
        bool arrows;
    };
    for (const Case c : {Case{500, false}, Case{699, false}, Case{700, true}, Case{1200, true}}) {
        AlbumViewerScreen viewer(viewerAlbum(7), 3, {}, {}, {});
        viewer.resize(c.width, 600);
        viewer.show();
        EXPECT_EQ(viewer.findChild<QLabel *>(QStringLiteral("album-viewer-title"))->text(), QStringLiteral("4 of 7"));
        EXPECT_EQ(button(viewer, "album-viewer-prev")->isVisible(), c.arrows) << c.width;
        EXPECT_EQ(button(viewer, "album-viewer-next")->isVisible(), c.arrows) << c.width;

        // Dragging left pages forward; the index changes once the page settles.
        QWidget *page = viewer.page(3);
        // At width 500 the pointer goes from x = 250 through 190 to 84. That is a third of the
        // width (166 px) and enough to turn the page, yet index() stays at 3 until the clock
        // moves.
        QTest::mousePress(page, Qt::LeftButton, {}, QPoint(c.width / 2, 200));
        QTest::mouseMove(page, QPoint(c.width / 2 - 60, 200));
        QTest::mouseMove(page, QPoint(c.width / 2 - c.width / 3, 200));
        QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(c.width / 2 - c.width / 3, 200));
        EXPECT_EQ(viewer.index(), 3);
        EXPECT_TRUE(viewer.animating());
        finishStep();
        EXPECT_EQ(viewer.index(), 4) << c.width;
        EXPECT_EQ(viewer.page(4)->x(), 0);
        // A short drag springs back.
        QTest::mousePress(viewer.page(4), Qt::LeftButton, {}, QPoint(200, 200));
        QTest::mouseMove(viewer.page(4), QPoint(220, 200));
        QTest::mouseRelease(viewer.page(4), Qt::LeftButton, {}, QPoint(230, 200));
        finishStep();
        EXPECT_EQ(viewer.index(), 4);
        // Next twice quickly: clamped to the last page.
        viewer.go(1);
        viewer.go(1);
        viewer.go(1);
        finishStep();
        EXPECT_EQ(viewer.index(), 6);
        EXPECT_EQ(viewer.title(), QStringLiteral("7 of 7"));
        EXPECT_FALSE(button(viewer, "album-viewer-next")->isVisible());
        EXPECT_EQ(button(viewer, "album-viewer-prev")->isVisible(), c.arrows);
        // Dragging right on the first page stays there.
        viewer.animateTo(0);
        finishStep();
        QTest::mousePress(viewer.page(0), Qt::LeftButton, {}, QPoint(100, 200));
        QTest::mouseMove(viewer.page(0), QPoint(200, 200));
        // Half the width is more than the third that turned the page above, so it is the missing
        // page before index 0 that holds the viewer here, not the distance.
        QTest::mouseMove(viewer.page(0), QPoint(100 + c.width / 2, 200));
        QTest::mouseRelease(viewer.page(0), Qt::LeftButton, {}, QPoint(100 + c.width / 2, 200));
        finishStep();
        EXPECT_EQ(viewer.index(), 0);
        EXPECT_FALSE(button(viewer, "album-viewer-prev")->isVisible());
    }
    // The arrow buttons step by one.
    AlbumViewerScreen wide(viewerAlbum(7), 0, {}, {}, {});
    wide.resize(900, 600);
    wide.show();
    QTest::mouseClick(button(wide, "album-viewer-next"), Qt::LeftButton);
    finishStep();
    EXPECT_EQ(wide.index(), 1);
    QTest::mouseClick(button(wide, "album-viewer-prev"), Qt::LeftButton);
    finishStep();
    EXPECT_EQ(wide.index(), 0);
}

TEST_F(AlbumViewerTest, TitlePerLanguage) {
    AlbumViewerScreen viewer(viewerAlbum(7), 2, {}, {}, {});
    for (const auto &[lang, title] : {std::pair{"pt", "3 de 7"}, std::pair{"ja", "3 / 7"}, std::pair{"en", "3 of 7"}}) {
        // One viewer is asked again after each change, so title() must follow the current language
        // and not the one at construction.
        AppLang::code().set(QString::fromLatin1(lang));
        EXPECT_EQ(viewer.title(), QString::fromUtf8(title)) << lang;
    }
}

TEST_F(AlbumViewerTest, ReplyClosesTheViewerFirstForwardAndMoreLeaveItOpen) {
    framework::Navigator nav;
    nav.resize(900, 600);
    nav.show();
    // This plain widget takes depth 1 and the viewer depth 2, so a depth of 1 later means that the
    // viewer has closed.
    framework::detach(nav.push(new QWidget));
    QStringList calls;
    AlbumViewerScreen *viewer = nullptr;
    bool closedBeforeReply = false;
    viewer = new AlbumViewerScreen(
        viewerAlbum(3), 1,
        [&](const Message &m) {
            closedBeforeReply = nav.depth() == 1;
            calls << QStringLiteral("reply %1").arg(m.id);
        },
        [&](const Message &m) { calls << QStringLiteral("forward %1").arg(m.id); },
        [&](const Message &m) { calls << QStringLiteral("more %1").arg(m.id); });
    viewer->onDownload = [&](const Message &m) { calls << QStringLiteral("download %1").arg(m.id); };
    viewer->onOpenVideo = [&](const Message &m) { calls << QStringLiteral("video %1").arg(m.id); };
    framework::detach(nav.push(viewer, QStringLiteral("album")));
    ASSERT_EQ(nav.depth(), 2);

    // The viewer opened at index 1, so these three clicks report message 2. After animateTo(2) the
    // tap and the reply report message 3, the video.
    QTest::mouseClick(button(*viewer, "album-viewer-download"), Qt::LeftButton);
    QTest::mouseClick(button(*viewer, "album-viewer-forward"), Qt::LeftButton);
    QTest::mouseClick(button(*viewer, "album-viewer-more"), Qt::LeftButton);
    EXPECT_EQ(nav.depth(), 2);
    // The video page opens the video outside on a tap.
    viewer->animateTo(2);
    finishStep();
    ASSERT_TRUE(viewer->page(2)->isVideo());
    QTest::mouseClick(viewer->page(2), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseClick(button(*viewer, "album-viewer-reply"), Qt::LeftButton);
    // Reply closes the viewer, so its pointer is not used from here on.
    testing_support::pumpEvents();
    EXPECT_EQ(calls, (QStringList{"download 2", "forward 2", "more 2", "video 3", "reply 3"}));
    EXPECT_TRUE(closedBeforeReply);
    EXPECT_EQ(nav.depth(), 1);
}

TEST_F(AlbumViewerTest, PhotosZoomUpToFiveAndPanWhileZoomed) {
    AlbumViewerScreen viewer(viewerAlbum(2), 0, {}, {}, {});
    viewer.resize(800, 600);
    viewer.show();
    AlbumViewerPage *page = viewer.page(0);
    QImage pic(400, 300, QImage::Format_RGB32);
    pic.fill(Qt::red);
    page->setPicture(pic);
    EXPECT_FALSE(page->pans());
    for (int i = 0; i < 20; ++i) {
        // 120 is one wheel notch in Qt's units. Twenty notches run the scale into its limit, where
        // it must stop exactly.
        QWheelEvent wheel(QPointF(400, 270), page->mapToGlobal(QPointF(400, 270)), {}, QPoint(0, 120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(page, &wheel);
    }
    EXPECT_DOUBLE_EQ(page->scale(), AlbumViewerPage::kMaxScale);
    // Zoomed in, a drag pans the picture instead of paging.
    QTest::mousePress(page, Qt::LeftButton, {}, QPoint(400, 300));
    QTest::mouseMove(page, QPoint(300, 300));
    QTest::mouseMove(page, QPoint(200, 300));
    QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(200, 300));
    finishStep();
    EXPECT_EQ(viewer.index(), 0);
    EXPECT_LT(page->pan().x(), 0);
    // 0.2 lies below the smallest scale, so it becomes 1, and the pan returns to zero so that the
    // picture is not left shifted at its normal size.
    page->zoomTo(0.2, QPointF(400, 300));
    EXPECT_DOUBLE_EQ(page->scale(), 1);
    EXPECT_EQ(page->pan(), QPointF());
}

} // namespace
} // namespace zelto::test
