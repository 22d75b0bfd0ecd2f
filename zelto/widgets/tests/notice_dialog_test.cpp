/*
 * Opens a notice over a home page in windows of different widths and checks its form, its layout
 * and the ways it can be closed. The fixture's open() builds the navigator, starts the notice as a
 * running task and finds its body and button; the tests then send keys or clicks and ask whether
 * that task has ended. Tests that open more than once call TearDown() between rounds, because the
 * window outlives each navigator.
 */
#include "zelto/widgets/notice_dialog.h"

#include "testing/fixtures.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

namespace zelto::test {
namespace {

using testing_support::pumpEvents;

// A window of a chosen width with a root navigator and a home page.
class NoticeDialogTest : public ::testing::Test {
protected:
    // Home has to be on the navigator before the notice starts, because the notice is shown from
    // that page. The width is set first, as it decides between dialog and sheet.
    void open(int width, QString message = QStringLiteral("Your connection's location is recorded."),
              QList<NoticePoint> points = {{QStringLiteral("lock"), QStringLiteral("Only your company sees it.")},
                                           {QStringLiteral("schedule"), QStringLiteral("Kept for 30 days.")}}) {
        window.resize(width, 700);
        nav = new framework::Navigator(&window);
        nav->resize(window.size());
        nav->makeRoot();
        home = new QWidget;
        framework::detach(nav->push(home, QStringLiteral("home")));
        window.show();
        pumpEvents();
        // The task stays unfinished while the notice is open, so done() tells whether it was
        // closed. A further call replaces the task of the round before.
        shown.emplace(testing_support::start(showNoticeDialog(home, std::move(message), QStringLiteral("Got it"),
                                                              std::move(points), QStringLiteral("Connection location"))));
        // The notice is built while events run, so looking for its body has to wait until here.
        pumpEvents();
        body = window.findChild<NoticeBody *>(QStringLiteral("loc-notice"));
        ASSERT_TRUE(body);
        button = body->findChild<QPushButton *>(QStringLiteral("loc-notice-ok"));
        ASSERT_TRUE(button);
    }
    // Also called by the tests themselves, and then once more by the test framework; the second
    // call deletes a null pointer, which does nothing. Running events afterwards clears what was
    // left for later deletion, so the next open() cannot find an old body.
    void TearDown() override {
        delete nav;
        nav = nullptr;
        pumpEvents();
    }
    // Both signs are needed: the task has not ended and the body is still in the window.
    bool isOpen() const { return !shown->done() && window.findChild<NoticeBody *>(QStringLiteral("loc-notice")); }

    QWidget window;
    framework::Navigator *nav = nullptr;
    QWidget *home = nullptr;
    std::optional<testing_support::Running<void>> shown;
    // Body and button belong to the notice and are valid only while it is open; each open() looks
    // them up again.
    NoticeBody *body = nullptr;
    QPushButton *button = nullptr;
};

TEST_F(NoticeDialogTest, ADialogFrom600AndASheetBelow) {
    // 599 and 600 lie on either side of the limit, and 1200 shows that a dialog stops growing in a
    // wide window.
    for (const int width : {599, 600, 1200}) {
        SCOPED_TRACE(width);
        open(width);
        const bool wide = width >= 600;
        EXPECT_EQ(nav->currentRouteName(), wide ? QStringLiteral("dialog") : QStringLiteral("sheet"));
        EXPECT_EQ(body->narrow(), !wide);
        // Only an active window can give a widget the focus, so where the test window is not
        // activated the check passes without it.
        EXPECT_TRUE(button->hasFocus() || !window.isActiveWindow());
        EXPECT_EQ(button->text(), QStringLiteral("Got it"));
        EXPECT_EQ(body->findChild<QLabel *>(QStringLiteral("loc-notice-title"))->text(), QStringLiteral("Connection location"));
        EXPECT_EQ(body->findChildren<QWidget *>(QStringLiteral("loc-notice-point")).size(), 2);
        // The button spans the width on a sheet and sits at the right in a dialog.
        if (wide) {
            EXPECT_LT(button->width(), body->width() / 2);
            // The button's right edge, in the body's coordinates, has to be within 12 pixels of
            // the body's own.
            EXPECT_GT(button->mapTo(body, QPoint(button->width(), 0)).x(), body->width() - 12);
            EXPECT_GE(body->width(), 240);
            EXPECT_LE(body->width(), 480);
        } else {
            EXPECT_GT(button->width(), body->width() - 12);
        }
        EXPECT_FALSE(shown->done());
        button->click();
        pumpEvents();
        EXPECT_TRUE(shown->done());
        // A depth of 1 means that only the home page is left, so closing removed the notice's
        // route as well.
        EXPECT_EQ(nav->depth(), 1);
        TearDown();
    }
}

TEST_F(NoticeDialogTest, EnterKeypadEnterAndEscapeCloseIt) {
    // Return and the keypad's Enter are different keys in Qt, and the latter carries the keypad
    // modifier, so each has to be handled.
    const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[] = {
        {Qt::Key_Escape, Qt::NoModifier}, {Qt::Key_Return, Qt::NoModifier}, {Qt::Key_Enter, Qt::KeypadModifier}};
    for (const auto &[key, modifiers] : keys) {
        // One width gives a sheet and the other a dialog, so the keys are tried in both forms.
        for (const int width : {420, 900}) {
            SCOPED_TRACE(testing::Message() << key << " " << width);
            open(width);
            QTest::keyClick(button, Qt::Key_A);  // other keys do nothing
            pumpEvents();
            EXPECT_TRUE(isOpen());
            QTest::keyClick(button, key, modifiers);
            pumpEvents();
            EXPECT_TRUE(shown->done());
            EXPECT_EQ(nav->depth(), 1);
            TearDown();
        }
    }
}

TEST_F(NoticeDialogTest, AClickOutsideOrADragLeavesItOpen) {
    open(900);
    QWidget *page = nav->currentPage();
    // The page fills the window while the body is at most 480 wide, so this corner is outside the
    // notice.
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(4, 4));
    pumpEvents();
    EXPECT_TRUE(isOpen());
    TearDown();

    open(420);
    QWidget *card = window.findChild<QWidget *>(QStringLiteral("sheet-card"));
    ASSERT_TRUE(card);
    QTest::mousePress(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 4));
    // The pointer goes down in steps, from 10 to 280, before the release at 300, so that the sheet
    // sees a long drag and not a single jump.
    for (int y = 10; y <= 300; y += 30) QTest::mouseMove(card, QPoint(card->width() / 2, y));
    QTest::mouseRelease(card, Qt::LeftButton, {}, QPoint(card->width() / 2, 300));
    QTest::mouseClick(nav->currentPage(), Qt::LeftButton, {}, QPoint(4, 4));
    pumpEvents();
    EXPECT_TRUE(isOpen());
    // After the drag and the click outside, the button still has to close the sheet.
    button->click();
    pumpEvents();
    EXPECT_TRUE(shown->done());
}

TEST_F(NoticeDialogTest, WithoutMessageOrPointsOnlyTheHeaderAndTheButton) {
    open(800, QString(), {});
    EXPECT_EQ(body->findChild<QLabel *>(QStringLiteral("loc-notice-message")), nullptr);
    EXPECT_TRUE(body->findChildren<QWidget *>(QStringLiteral("loc-notice-point")).isEmpty());
    auto *title = body->findChild<QLabel *>(QStringLiteral("loc-notice-title"));
    ASSERT_TRUE(title);
    // The 20-pixel gap between the header and the button.
    const int headerBottom = std::max(title->mapTo(body, QPoint(0, title->height())).y(),
                                      body->findChild<QWidget *>(QStringLiteral("loc-notice-icon"))->mapTo(body, QPoint(0, 40)).y());
    // The header ends at the lower of the title's bottom and the icon's 40th pixel. A gap of
    // exactly 20 shows that the absent message and points leave no spacing of their own behind.
    EXPECT_EQ(button->mapTo(body, QPoint(0, 0)).y() - headerBottom, 20);
    QTest::keyClick(button, Qt::Key_Escape);
    pumpEvents();
    EXPECT_TRUE(shown->done());
}

} // namespace
} // namespace zelto::test
