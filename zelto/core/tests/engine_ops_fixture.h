#pragma once
// The engine against the fake chat server and back office for the
// operations' transcripts: each action answers from `answers` (a queue per
// action (a path for the back office and plain GETs), the last answer repeats; {"ok": true} when none), with the server's
// delay in the delayed run. Workspace refreshes and syncs are recorded, not
// sent; toasts are collected.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/chat_controller.h"

namespace zelto::test {

class EngineOpsFixture : public ApiFixture, public ::testing::WithParamInterface<bool> {
protected:
    static constexpr std::chrono::milliseconds kServerDelay{700};

    void SetUp() override {
        ApiFixture::SetUp();
        engine().resetForTesting();
        const auto answer = [this](const RecordedRequest &r, const QString &key) {
            FakeResponse out = FakeResponse::json(Json{{"ok", true}});
            if (auto it = answers.find(key); it != answers.end() && !it->isEmpty())
                out = it->size() > 1 ? it->takeFirst() : it->first();
            if (GetParam()) out.delay = std::max(out.delay, std::chrono::milliseconds(kServerDelay));
            return out;
        };
        chatServer.setFallback([answer](const RecordedRequest &r) {
            const QString action = r.queryValue(QStringLiteral("action"));
            return answer(r, action.isEmpty() ? r.path : action);
        });
        revaveServer.setFallback([answer](const RecordedRequest &r) { return answer(r, r.path); });
        engine().seams.refreshWorkspace = [this](bool force) -> QCoro::Task<void> {
            calls << QStringLiteral("refresh:%1").arg(force);
            co_return;
        };
        engine().seams.syncConversation = [this](qint64 id, bool markRead) -> QCoro::Task<void> {
            calls << QStringLiteral("sync:%1:%2").arg(id).arg(markRead);
            co_return;
        };
        toastSub = engine().toasts.listen([this](const QString &t) { toasts << t; });
        signIn();
    }
    void TearDown() override {
        toastSub.reset();
        engine().resetForTesting();
        ApiFixture::TearDown();
    }
    static ChatController &engine() { return ChatController::I(); }
    bool delayed() const { return GetParam(); }

    std::size_t requestCount() const { return chatServer.requests().size() + revaveServer.requests().size(); }
    // Runs a started task to its end; every request it sends gets its answer.
    template <typename T>
    void driveTo(testing_support::Running<T> &running) {
        std::size_t answered = 0;
        for (int i = 0; i < 40 && !running.done(); ++i) {
            if (!testing_support::pumpUntil([&] { return running.done() || requestCount() > answered; })) break;
            if (running.done()) break;
            answered = requestCount();
            if (delayed()) advance(kServerDelay);
        }
        ASSERT_TRUE(running.done());
        testing_support::pumpEvents();
        if (running.error()) std::rethrow_exception(running.error());
    }
    template <typename T>
    T finish(QCoro::Task<T> &&task) {
        auto running = testing_support::start(std::move(task));
        driveTo(running);
        if constexpr (!std::is_void_v<T>) return running.value();
    }
    // Lets detached work (a fresh queue reload) finish.
    void settleDetached() {
        for (int i = 0; i < 5; ++i) {
            testing_support::pumpEvents();
            if (delayed()) advance(kServerDelay);
        }
        testing_support::pumpUntil([] { return false; }, std::chrono::milliseconds(50));
        testing_support::pumpEvents();
    }

    // The chat actions sent, without the presence ticks.
    QStringList actions() const {
        QStringList out;
        for (const auto &r : chatServer.requests())
            if (r.queryValue(QStringLiteral("action")) != u"presence") out << r.queryValue(QStringLiteral("action"));
        return out;
    }
    // The form of the last request of `action`, without the fields every chat action carries.
    QStringList formOf(const QString &action) const {
        static const QStringList common = {"action", "client_state"};
        QStringList out;
        for (auto it = chatServer.requests().rbegin(); it != chatServer.requests().rend(); ++it)
            if (it->queryValue(QStringLiteral("action")) == action) {
                for (const auto &f : it->form)
                    if (!common.contains(f.first)) out << f.first + u'=' + f.second;
                break;
            }
        return out;
    }
    static Conversation conv(Json m) { return Conversation::fromJson(std::move(m)); }

    QHash<QString, QList<FakeResponse>> answers;
    QStringList calls;
    QStringList toasts;
    framework::Subscription toastSub;
};

} // namespace zelto::test
