#pragma once
// The home shell offscreen against the fake servers, answering at once or
// after 500 ms on the fake clock (the test parameter): every singleton the
// shell reads starts and ends fresh, the language is English, and the shell
// is the first page of a root navigator in `window`.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/calls/call_history_badge.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/deep_links.h"
#include "zelto/core/menu_store.h"
#include "zelto/core/push_service.h"
#include "zelto/api/stories_store.h"
#include "zelto/api/work_api.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/desktop/desktop_updater.h"
#include "zelto/desktop/menu_badges.h"
#include "zelto/screens/home/home_shell.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QWidget>

namespace zelto::test {

class HomeShellFixture : public ApiFixture, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        using namespace std::chrono_literals;
        ApiFixture::SetUp();
        language = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        ChatController::I().resetForTesting();
        resetShared();
        WorkApi::resetForTesting();
        PushService::I().pendingRoute().set(std::nullopt);
        DeepLinks::I().link().set(std::nullopt);
        ChatController::I().seams.syncConversation = [](qint64, bool) -> QCoro::Task<void> { co_return; };
        chatServer.setFallback([this](const testing_support::RecordedRequest &r) {
            // The stories feed fails, so the store keeps what a test put in it.
            testing_support::FakeResponse answer =
                r.queryValue(QStringLiteral("action")) == u"stories_feed"
                    ? testing_support::FakeResponse::json(Json{{"error", "down"}}, 503)
                    : chatAnswer(r);
            if (delayed()) answer.delay = 500ms;
            return answer;
        });
        revaveServer.setFallback([this](const testing_support::RecordedRequest &r) { return revaveAnswer(r); });
        signIn();
        nav = new framework::Navigator(&window);
        nav->makeRoot();
    }
    void TearDown() override {
        delete nav;
        testing_support::pumpEvents();
        resetShared();
        PushService::I().pendingRoute().set(std::nullopt);
        DeepLinks::I().link().set(std::nullopt);
        AppLang::code().set(language);
        ApiFixture::TearDown();
    }

    // What the fake chat server answers (before the delay), and the fake
    // back-office server (which answers at once unless the override delays).
    virtual testing_support::FakeResponse chatAnswer(const testing_support::RecordedRequest &) {
        return testing_support::FakeResponse::json(Json{{"ok", true}});
    }
    virtual testing_support::FakeResponse revaveAnswer(const testing_support::RecordedRequest &) {
        return testing_support::FakeResponse::json(Json{{"error", "none"}}, 404);
    }

    bool delayed() const { return GetParam(); }

    // A shell as the first page of the root navigator, `width` wide.
    HomeShell *makeShell(int width, const QString &identity = QStringLiteral("home-test")) {
        window.resize(width, 800);
        nav->resize(width, 800);
        auto *shell = new HomeShell(identity);
        framework::detach(nav->push(shell, QStringLiteral("/")));
        window.show();
        testing_support::pumpEvents();
        return shell;
    }
    // Answers still on their way arrive (the delay runs on the fake clock).
    void settleAnswers(int rounds = 6) {
        using namespace std::chrono_literals;
        for (int i = 0; i < rounds; ++i) {
            testing_support::pumpEvents();
            if (delayed()) advance(500ms);
        }
        testing_support::pumpEvents();
    }

    QWidget window;
    framework::Navigator *nav = nullptr;
    QString language;

private:
    static void resetShared() {
        DesktopPane::I().clear();
        DesktopPane::I().resetListWidthForTesting();
        MenuStore::I().clear();
        MenuBadges::I().resetForTesting();
        StoriesStore::I().clear();
        CallHistoryBadge::I().resetForTesting();
        DesktopUpdater::I().state().set(std::nullopt);
        ChatController::I().resetForTesting();
    }
};

} // namespace zelto::test
