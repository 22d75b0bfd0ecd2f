#pragma once
// A shown window of a chosen size holding the root navigator with one screen
// on it, for the tests of menus, sheets and the filter bar.

#include "zelto/l10n/app_lang.h"
#include "zelto/widgets/adaptive_menu.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "testing/fixtures.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace zelto::test {

class MenuWindowTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        savedLang_ = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        setLastPointerDown(std::nullopt);
    }
    void TearDown() override {
        closeWindow();
        AppLang::code().set(savedLang_);
        setLastPointerDown(std::nullopt);
        FakeClockTest::TearDown();
    }
    void openWindow(int width, int height) {
        closeWindow();
        window = std::make_unique<QWidget>();
        window->setObjectName(QStringLiteral("menu-test-window"));
        window->setGeometry(40, 40, width, height);
        nav = new framework::Navigator(window.get());
        nav->setGeometry(0, 0, width, height);
        nav->makeRoot();
        screen = new QWidget;
        framework::detach(nav->push(screen, QStringLiteral("screen")));
        window->show();
        testing_support::pumpEvents();
    }
    void closeWindow() {
        window.reset();
        testing_support::pumpEvents();
    }
    template <typename W = QWidget>
    W *find(const QString &name) const {
        return window ? window->findChild<W *>(name) : nullptr;
    }
    // The open popover (a child of the window, shown), or nullptr.
    QWidget *popover(const char *name = "adaptive-menu") const {
        QWidget *p = find(QString::fromLatin1(name));
        return p && p->isVisible() ? p : nullptr;
    }
    // A press and release in `target` at `pos` (its own coordinates).
    static void click(QWidget *target, QPoint pos = {-1, -1}) {
        ASSERT_NE(target, nullptr);
        if (pos == QPoint(-1, -1)) pos = target->rect().center();
        QTest::mouseClick(target, Qt::LeftButton, {}, pos);
        testing_support::pumpEvents();
    }

    std::unique_ptr<QWidget> window;
    framework::Navigator *nav = nullptr;
    QWidget *screen = nullptr;

private:
    QString savedLang_;
};

} // namespace zelto::test
