#pragma once
// A signed-in client against a fake chat server that answers the contact
// actions from a script: per action, answers in order, the last repeating;
// an action without a script gets {"ok": true}. A root navigator hosts the
// screens, dialogs and sheets.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/deep_links.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"

#include <QList>
#include <QPair>

#include <deque>
#include <map>

namespace zelto::test {

using Fields = QList<QPair<QString, QString>>;

class ContactsFixture : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        ChatController::I().resetForTesting();
        DeepLinks::I().resetForTesting();
        language = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        signIn();
        chatServer.setFallback([this](const RecordedRequest &r) {
            auto it = script.find(r.queryValue(QStringLiteral("action")));
            if (it == script.end() || it->second.empty()) return FakeResponse::json(Json{{"ok", true}});
            FakeResponse answer = it->second.front();
            if (it->second.size() > 1) it->second.pop_front();
            return answer;
        });
        nav = new framework::Navigator;
        nav->makeRoot();
        nav->resize(900, 800);
        toasts = new framework::ToastHost(nav);
        framework::detach(nav->push(new QWidget, QStringLiteral("home")));
        nav->show();
    }
    void TearDown() override {
        delete nav;
        testing_support::pumpEvents();
        ChatController::I().resetForTesting();
        DeepLinks::I().resetForTesting();
        AppLang::code().set(language);
        ApiFixture::TearDown();
    }

    // Replaces the answers of `action`.
    void answer(const QString &action, std::initializer_list<FakeResponse> answers) {
        script[action] = std::deque<FakeResponse>(answers);
    }
    // The requests of `action`, in order.
    QList<RecordedRequest> sent(const QString &action) const {
        QList<RecordedRequest> out;
        for (const RecordedRequest &r : chatServer.requests())
            if (r.queryValue(QStringLiteral("action")) == action) out << r;
        return out;
    }
    // A request's own fields: the form without "action" and "client_state".
    static Fields fieldsOf(const RecordedRequest &r) {
        Fields out;
        for (const auto &f : r.form)
            if (f.first != QLatin1String("action") && f.first != QLatin1String("client_state")) out << f;
        return out;
    }
    bool waitFor(const QString &action, int count) {
        return testing_support::pumpUntil([&] { return sent(action).size() >= count; });
    }

    std::map<QString, std::deque<FakeResponse>> script;
    framework::Navigator *nav = nullptr;
    framework::ToastHost *toasts = nullptr;
    QString language;
};

} // namespace zelto::test
