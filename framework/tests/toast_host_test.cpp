/*
 * Shows toasts and snack bars on a host widget inside a real window and follows their display
 * times on a fake clock. A new toast replaces the shown one, while a snack bar waits in a queue
 * until the one before it has gone. The static calls go to the current host, which the fixture
 * creates anew for each test.
 */
#include "framework/toast_host.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include <memory>
#include <optional>

using namespace std::chrono_literals;
using framework::ToastHost;

namespace {

// The window owns the host as its Qt parent, so resetting the window deletes the host too; `host`
// must not be used after that.
class ToastHostTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        window = std::make_unique<QWidget>();
        window->resize(800, 600);
        host = new ToastHost(window.get());
        window->show();
    }
    void TearDown() override {
        window.reset();
        FakeClockTest::TearDown();
    }
    QLabel *label() const { return host->findChild<QLabel *>("toast-text"); }
    bool shown() const { return host->isVisible() && host->isShowing(); }

    std::unique_ptr<QWidget> window;
    ToastHost *host = nullptr;
};

TEST_F(ToastHostTest, ToastShowsItsTextUnchangedForThreeSeconds) {
    ToastHost::toast(QStringLiteral("  Saved  "));
    ASSERT_TRUE(shown());
    EXPECT_EQ(label()->text(), "  Saved  ");
    EXPECT_GT(host->y(), window->height() / 2);  // floats at the bottom
    // Stops one millisecond short of the limit and then crosses it, pinning the time to exactly
    // 3000 ms.
    advance(2999ms);
    EXPECT_TRUE(shown());
    advance(1ms);
    EXPECT_FALSE(shown());
    EXPECT_EQ(host->currentText(), QString());
}

TEST_F(ToastHostTest, NewToastHidesTheShownOneAndGetsItsFullTime) {
    host->showToast(QStringLiteral("first"));
    advance(2000ms);
    host->showToast(QStringLiteral("second"));
    EXPECT_EQ(label()->text(), "second");
    EXPECT_EQ(host->queuedCount(), 0u);
    // Now 4999 ms in: the first toast's time would have run out at 3000, but the second started at
    // 2000 and lasts until 5000.
    advance(2999ms);
    EXPECT_TRUE(shown());
    EXPECT_EQ(label()->text(), "second");
    advance(1ms);
    EXPECT_FALSE(shown());
}

TEST_F(ToastHostTest, MissingOrBlankTextsShowNothingAndLeaveTheShownToast) {
    host->showToast(QStringLiteral("kept"));
    advance(1000ms);
    // No value, a null string, spaces only, and other whitespace: each must leave text and timer
    // alone. The kept toast therefore still ends at 1000 + 2000 = 3000 ms.
    for (const std::optional<QString> &text :
         {std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>(QStringLiteral("   ")),
          std::optional<QString>(QStringLiteral("\n\t "))}) {
        ToastHost::toast(text);
        EXPECT_EQ(label()->text(), "kept");
    }
    advance(2000ms);  // the blank ones did not restart its time
    EXPECT_FALSE(shown());

    host->showToast(QStringLiteral(" "));
    EXPECT_FALSE(host->isShowing());
}

TEST_F(ToastHostTest, CurrentHostIsTheLastMountedOneStillAlive) {
    EXPECT_EQ(ToastHost::current(), host);
    auto *second = new ToastHost(window.get());
    EXPECT_EQ(ToastHost::current(), second);
    // Deleting the newest host makes the earlier one current again, so hosts have to be remembered
    // in mounting order, not just the latest.
    delete second;
    EXPECT_EQ(ToastHost::current(), host);
    window.reset();
    EXPECT_EQ(ToastHost::current(), nullptr);
    ToastHost::toast(QStringLiteral("nobody listens"));  // no host: nothing, no crash
    advance(5s);
}

TEST_F(ToastHostTest, SnackBarsQueueAndActionsHideTheBarBeforeRunning) {
    int opened = 0;
    QString textWhenPressed;
    framework::SnackBar saved;
    saved.text = QStringLiteral("Saved: a.pdf");
    saved.duration = 8s;
    saved.key = QStringLiteral("download-saved");
    saved.actions.push_back({QStringLiteral("Open"), QStringLiteral("download-open"), [&] {
                                 ++opened;
                                 // Records what the host shows while the action runs; "next"
                                 // proves that the pressed bar had already made way.
                                 textWhenPressed = host->currentText();
                             }});
    host->showSnackBar(saved);
    framework::SnackBar next;
    next.text = QStringLiteral("next");
    host->showSnackBar(next);
    EXPECT_EQ(host->queuedCount(), 1u);
    ASSERT_NE(host->findChild<QFrame *>("download-saved"), nullptr);

    auto *open = host->findChild<QPushButton *>("download-open");
    ASSERT_NE(open, nullptr);
    open->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(textWhenPressed, "next");  // hidden first, and the queued one followed
    EXPECT_EQ(label()->text(), "next");
    // The old bar's widgets are deleted later rather than at once, since the click comes from one
    // of its own buttons. Until these events are sent, findChild() could still find it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(host->findChild<QPushButton *>("download-open"), nullptr);
    advance(4s);  // the default display time
    EXPECT_FALSE(host->isShowing());
}

} // namespace
