#pragma once
// A signed-in user ("Aiko", id 7) in English, a window with the root
// navigator (a first page pushed, so task pages can be popped) and the
// snack-bar host, against the fake back office.

#include "zelto/core/tests/api_fixture.h"
#include "zelto/l10n/app_lang.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"

#include <QTest>

namespace zelto::test {

class TaskScreenTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        savedLang = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        signIn();
        window = std::make_unique<QWidget>();
        window->resize(windowSize);
        nav = new framework::Navigator(window.get());
        nav->resize(windowSize);
        nav->makeRoot();
        toasts = new framework::ToastHost(window.get());
        framework::detach(nav->push(new QWidget, QStringLiteral("home")));
        window->show();
    }
    void TearDown() override {
        window.reset();
        testing_support::pumpEvents();
        AppLang::code().set(savedLang);
        ApiFixture::TearDown();
    }

    QSize windowSize{1000, 900};
    QString savedLang;
    std::unique_ptr<QWidget> window;
    framework::Navigator *nav = nullptr;
    framework::ToastHost *toasts = nullptr;
};

} // namespace zelto::test
