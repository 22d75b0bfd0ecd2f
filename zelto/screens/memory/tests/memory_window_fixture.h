#pragma once
// The memory stores against the fake chat server (PersonalStoresFixture) and
// a shown root navigator with one page and a toast host, for the memory
// screens, sheets and cards.

#include "zelto/core/tests/personal_stores_fixture.h"

#include "framework/navigator.h"
#include "framework/toast_host.h"

#include <memory>

namespace zelto::test {

class MemoryWindowFixture : public PersonalStoresFixture {
protected:
    void SetUp() override {
        PersonalStoresFixture::SetUp();
        window = std::make_unique<framework::Navigator>();
        window->resize(760, 900);
        window->makeRoot();
        home = new QWidget;
        framework::detach(window->push(home, QStringLiteral("home")));
        toasts = new framework::ToastHost(window.get());
        window->show();
    }
    void TearDown() override {
        window.reset();
        testing_support::pumpEvents();
        PersonalStoresFixture::TearDown();
    }
    // The field `name` of the last request of `action`.
    QString field(const char *action, const char *name) const {
        const auto all = requestsOf(action);
        if (all.empty()) return QStringLiteral("<no request>");
        for (const auto &f : all.back().form)
            if (f.first == QLatin1String(name)) return f.second;
        return QStringLiteral("<none>");
    }

    std::unique_ptr<framework::Navigator> window;
    QWidget *home = nullptr;
    framework::ToastHost *toasts = nullptr;
};

} // namespace zelto::test
