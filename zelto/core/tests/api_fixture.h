#pragma once
// A clean client against local fake servers: the chat server on
// "localhost", the back office on 127.0.0.1 (so the two hosts differ), the
// business-card server on "localhost" too; an in-memory secure store,
// preferences and the local store in a temporary folder, and a FakeClock.
// The secure store may be given a delay on that clock (secure->setDelay);
// settle() and drive() then move the clock on while store operations wait.

#include "zelto/core/api.h"
#include "zelto/core/avatar_ring.h"
#include "zelto/core/config.h"
#include "zelto/core/db.h"
#include "zelto/core/offline_snapshots.h"
#include "zelto/core/session.h"

#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "testing/fake_server.h"
#include "framework/task.h"
#include "testing/fixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zelto::test {

using testing_support::FakeResponse;
using testing_support::FakeServer;
using testing_support::RecordedRequest;

inline QString baseOf(const FakeServer &s, const char *host) {
    return QStringLiteral("http://%1:%2/").arg(QLatin1String(host)).arg(s.port());
}

class ApiFixture : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(chatServer.start());
        ASSERT_TRUE(revaveServer.start());
        ASSERT_TRUE(quendaServer.start());
        qputenv("ZELTO_CHAT_BASE", baseOf(chatServer, "localhost").toUtf8());
        qputenv("ZELTO_REVAVE_BASE", baseOf(revaveServer, "127.0.0.1").toUtf8());
        qputenv("ZELTO_QUENDA_BASE", baseOf(quendaServer, "localhost").toUtf8() + "q/");
        auto store = std::make_unique<platform::MemorySecureStore>();
        secure = store.get();
        platform::SecureStore::install(std::move(store));
        platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        LocalDb::setPathForTesting(dir.filePath(QStringLiteral("zelto.db")));
        Session::I().resetForTesting();
        SessionExpiryBus::resetForTesting();
        Api::I().resetForTesting();
        OfflineSnapshots::clearMemory();
        // No rings left by an earlier test: a shown ring keeps the ring clock
        // ticking, and drive() would then move the clock one tick at a time.
        AvatarRings::I().resetForTesting();
        appVersion = QStringLiteral("1.2.3");
        appBuild = QStringLiteral("45");
    }
    void TearDown() override {
        // Store operations still waiting finish before the store goes.
        for (int i = 0; i < 1000 && secure->pending() > 0; ++i) advance(secure->delay());
        Session::I().resetForTesting();
        SessionExpiryBus::resetForTesting();
        Api::I().resetForTesting();
        OfflineSnapshots::clearMemory();
        AvatarRings::I().resetForTesting();
        LocalDb::setPathForTesting(QString());
        platform::SecureStore::install(std::make_unique<platform::MemorySecureStore>());
        qunsetenv("ZELTO_CHAT_BASE");
        qunsetenv("ZELTO_REVAVE_BASE");
        qunsetenv("ZELTO_QUENDA_BASE");
        FakeClockTest::TearDown();
    }

    void signIn(const QString &token = QStringLiteral("tok-1"), qint64 userId = 7) {
        ChatUser u;
        u.id = userId;
        u.name = QStringLiteral("Aiko");
        settle(Session::I().login(token, u));
    }

    // Runs the event loop until `done()` holds: while secure-store operations
    // wait, the clock moves on by the store's delay; otherwise events (the
    // network) are awaited, with the generous real-time limit of pumpUntil.
    bool drive(const std::function<bool()> &done) {
        testing_support::pumpEvents();
        for (int i = 0; i < 10000 && !done(); ++i) {
            if (secure->pending() > 0) advance(secure->delay());
            else if (!testing_support::pumpUntil([&] { return done() || secure->pending() > 0; })) return false;
        }
        return done();
    }

    // Awaits a task from the test body, driving the clock for a delayed store.
    template <typename T>
    T settle(QCoro::Task<T> &&task) {
        auto state = std::make_shared<testing_support::detail::AwaitState<T>>();
        auto runner = testing_support::detail::awaitInto<T>(std::move(task), state);
        if (!drive([&] { return state->done; })) throw std::runtime_error("task did not finish");
        if (state->error) std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<T>) return std::move(*state->value);
    }

    // Waits until the request under way is out and only its receive limit
    // runs (the reply's next deadline on the clock is that limit), so that
    // advancing the clock tests that limit and not the connect or send one.
    bool waitUntilReceiving(Duration limit = HttpClient::kReceiveTimeout) {
        return testing_support::pumpUntil([&] { return clock.nextDue() == limit; });
    }

    // Runs a request task to its end; returns the map or the failure.
    struct Outcome {
        std::optional<Json> map;
        std::optional<ApiException> error;
    };
    static Outcome run(QCoro::Task<Json> &&task) {
        Outcome o;
        try {
            o.map = testing_support::await(std::move(task));
        } catch (const ApiException &e) {
            o.error = e;
        }
        return o;
    }

    // A request started and not awaited; its outcome lands in the returned holder.
    struct Pending {
        Outcome out;
        bool done = false;
    };
    static QCoro::Task<void> capture(QCoro::Task<Json> task, std::shared_ptr<Pending> p) {
        try {
            p->out.map = co_await std::move(task);
        } catch (const ApiException &e) {
            p->out.error = e;
        }
        p->done = true;
    }
    static std::shared_ptr<Pending> start(QCoro::Task<Json> &&task) {
        auto p = std::make_shared<Pending>();
        framework::detach(capture(std::move(task), p));
        return p;
    }
    static bool finish(const std::shared_ptr<Pending> &p) {
        return testing_support::pumpUntil([&] { return p->done; });
    }

    // Our own headers as sent, in order, without the transport's.
    static QList<QByteArray> headerNames(const RecordedRequest &r) {
        static const QList<QByteArray> transport = {"host", "connection", "content-length", "accept-encoding",
                                                    "accept-language"};
        QList<QByteArray> out;
        for (const auto &h : r.headers)
            if (!transport.contains(h.first.toLower())) out << h.first;
        return out;
    }

    QTemporaryDir dir;
    FakeServer chatServer;
    FakeServer revaveServer;
    FakeServer quendaServer;
    platform::MemorySecureStore *secure = nullptr;
};

} // namespace zelto::test
