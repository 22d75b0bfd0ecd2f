#pragma once
// A clean client against local fake servers: the chat server on
// "localhost", the back office on 127.0.0.1 (so the two hosts differ), the
// business-card server on "localhost" too; an in-memory secure store,
// preferences and the local store in a temporary folder, and a FakeClock.

#include "zelto/core/api.h"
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
        appVersion = QStringLiteral("1.2.3");
        appBuild = QStringLiteral("45");
    }
    void TearDown() override {
        Session::I().resetForTesting();
        SessionExpiryBus::resetForTesting();
        Api::I().resetForTesting();
        OfflineSnapshots::clearMemory();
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
        testing_support::await(Session::I().login(token, u));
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
