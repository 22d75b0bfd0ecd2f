#pragma once
// The engine with a signed-in user (id 7, "Aiko") against the fake chat and
// back-office servers. Chat actions answer from per-action scripts (in
// order, the last one repeating; {"ok": true} when unscripted) and are
// recorded with their form fields. Run with the parameter true, every answer
// comes kServerDelay later on the FakeClock.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/avatar_ring.h"
#include "zelto/core/chat_controller.h"

#include <QHash>
#include <QStringList>

#include <deque>

namespace zelto::test {

class EngineOpsTest : public ApiFixture, public ::testing::WithParamInterface<bool> {
protected:
    static constexpr std::chrono::milliseconds kServerDelay{700};

    void SetUp() override {
        ApiFixture::SetUp();
        engine().resetForTesting();
        AvatarRings::I().resetForTesting();
        chatServer.setFallback([this](const RecordedRequest &r) { return answer(r.queryValue(QStringLiteral("action")), r); });
        revaveServer.setFallback([this](const RecordedRequest &r) { return answer(r.method + QLatin1Char(' ') + r.path, r); });
        savedLang = AppLang::current();
        toastSub = engine().toasts.listen([this](const QString &t) { toasts << t; });
        signIn();
    }
    void TearDown() override {
        toastSub.reset();
        AppLang::code().set(savedLang);
        engine().resetForTesting();
        AvatarRings::I().resetForTesting();
        ApiFixture::TearDown();
    }

    static ChatController &engine() { return ChatController::I(); }
    bool delayed() const { return GetParam(); }

    // Answers for a chat action, or for "POST /api/tasks.php"-like back-office requests.
    void script(const QString &name, std::initializer_list<FakeResponse> responses) {
        for (const FakeResponse &r : responses) scripts[name].push_back(r);
    }
    void script(const QString &name, const Json &body) { script(name, {FakeResponse::json(body)}); }

    // The requests of one action, in order.
    std::vector<RecordedRequest> sent(const QString &name) const {
        std::vector<RecordedRequest> out;
        for (const auto &[n, r] : seen)
            if (n == name) out.push_back(r);
        return out;
    }
    std::size_t requestCount() const { return seen.size(); }
    // A chat action's own fields, without the "action" and "client_state" every one carries.
    static QList<QPair<QString, QString>> fieldsOf(const RecordedRequest &r) {
        QList<QPair<QString, QString>> out;
        for (const auto &f : r.form)
            if (f.first != QLatin1String("action") && f.first != QLatin1String("client_state")) out.push_back(f);
        return out;
    }

    // Runs a task to its end; in the delayed run the clock moves on by the
    // server's delay whenever the task waits.
    template <typename T>
    T finish(QCoro::Task<T> &&task) {
        auto running = testing_support::start(std::move(task));
        complete(running);
        if (running.error()) std::rethrow_exception(running.error());
        if constexpr (!std::is_void_v<T>) return std::move(running.value());
    }
    // Lets a started task end (see finish), then delivers the toasts.
    template <typename T>
    void complete(testing_support::Running<T> &running) {
        for (int i = 0; i < 100 && !running.done(); ++i) {
            testing_support::pumpUntil([&] { return running.done(); }, std::chrono::milliseconds(40));
            if (!running.done() && delayed()) advance(kServerDelay);
        }
        EXPECT_TRUE(drive([&] { return running.done(); }));
        testing_support::pumpEvents();  // toasts arrive on the next turn
    }
    // Waits until `n` requests came in.
    bool waitRequests(std::size_t n) { return drive([&] { return seen.size() >= n; }); }
    // Waits until `n` requests of one action came in. Stores shared by the whole
    // app (the workspace menu, its badges) may still be loading from an earlier
    // case, and their requests reach this case's servers too.
    bool waitRequests(const QString &name, std::size_t n) { return drive([&] { return sent(name).size() >= n; }); }
    // Lets the answers of the requests that are out arrive and be applied,
    // until `done()` holds.
    bool deliver(const std::function<bool()> &done) {
        if (delayed()) advance(kServerDelay);
        return drive(done);
    }

    QStringList toasts;
    std::vector<std::pair<QString, RecordedRequest>> seen;
    QHash<QString, std::deque<FakeResponse>> scripts;
    framework::Subscription toastSub;
    QString savedLang;

private:
    FakeResponse answer(const QString &name, const RecordedRequest &r) {
        seen.emplace_back(name, r);
        FakeResponse out = FakeResponse::json(Json{{"ok", true}});
        auto it = scripts.find(name);
        if (it != scripts.end() && !it->empty()) {
            out = it->front();
            if (it->size() > 1) it->pop_front();
        }
        if (delayed()) out.delay = std::max(out.delay, std::chrono::milliseconds(kServerDelay));
        return out;
    }
};

} // namespace zelto::test
