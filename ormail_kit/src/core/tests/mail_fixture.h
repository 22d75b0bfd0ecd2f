#pragma once
// The mail kit against the fake mail service, with a scripted host, an
// in-memory secure store, preferences and the application-support folder
// in a temporary directory, and a fresh AppState for each case.

#include "ormail_kit/ormail_host.h"
#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/notifications.h"

#include "platform/app_paths.h"
#include "platform/package_info.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include "testing/fake_mail_service.h"
#include "testing/fixtures.h"

#include <QDir>
#include <QTemporaryDir>

#include <deque>
#include <stdexcept>

namespace ormail_kit::test {

using testing_support::FakeMailService;
using testing_support::FakeResponse;
using testing_support::pumpEvents;
using testing_support::pumpUntil;
using testing_support::RecordedRequest;
using namespace std::chrono_literals;

// A host whose tickets come from a script: a text is a ticket, an empty
// entry a failure ("no_ticket"); after the script, "ott-N" tickets.
class ScriptedHost : public OrmailHost {
public:
    QString owner() const override { return ownerId; }
    QString hostVersion() const override { return QStringLiteral("ZELTO 3.1.0+12"); }
    QString deviceName() const override { return QStringLiteral("ZELTO · Windows"); }
    QCoro::Task<QString> mintTicket() override {
        ++mints;
        QString ticket = QStringLiteral("ott-%1").arg(mints);
        bool fail = false;
        if (!tickets.empty()) {
            ticket = tickets.front();
            tickets.pop_front();
            fail = ticket.isEmpty();
        }
        if (delay.count() > 0) {
            due.push_back(framework::Clock::I().now() + delay);
            co_await framework::sleepFor(delay);
        }
        if (fail) throw std::logic_error("no_ticket");
        co_return ticket;
    }

    QString ownerId = QStringLiteral("42");
    std::deque<QString> tickets;
    framework::Duration delay{0};
    int mints = 0;
    std::vector<framework::TimePoint> due;
};

class MailKitTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        platform::AppPaths::setRoot(dir.filePath(QStringLiteral("paths")));
        platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        auto store = std::make_unique<platform::MemorySecureStore>();
        secure = store.get();
        platform::SecureStore::install(std::move(store));
        platform::PackageInfo::setLoader([]() -> QCoro::Task<platform::PackageInfo> {
            co_return platform::PackageInfo{QStringLiteral("3.1.0"), QStringLiteral("12")};
        });
        service = std::make_unique<FakeMailService>();
        qputenv("ZELTO_MAIL_BASE", service->baseUrl().toUtf8());
        AppState::resetForTests();
        Notifications::resetForTests();
    }
    void TearDown() override {
        pumpEvents();
        Notifications::resetForTests();
        AppState::resetForTests();
        pumpEvents();
        service.reset();
        qunsetenv("ZELTO_MAIL_BASE");
        platform::PackageInfo::setLoader({});
        platform::SecureStore::install(std::make_unique<platform::MemorySecureStore>());
        platform::Preferences::useFile(QString());
        platform::AppPaths::setRoot(QString());
        FakeClockTest::TearDown();
    }

    AppState &state() { return AppState::I(); }

    // Moves the clock to the next delayed answer of the service or ticket of the host, if one waits.
    bool advanceToNextAnswer() {
        const auto now = clock.now();
        std::erase_if(host.due, [now](framework::TimePoint t) { return t <= now; });
        std::optional<framework::Duration> next = service->untilNextAnswer();
        for (const auto t : host.due) {
            const auto d = std::chrono::duration_cast<framework::Duration>(t - now);
            if (!next || d < *next) next = d;
        }
        if (!next) return false;
        advance(*next);
        return true;
    }
    // Runs the task to its end, letting delayed answers arrive as they fall due.
    template <typename T>
    T finish(QCoro::Task<T> &&task) {
        auto running = testing_support::start(std::move(task));
        settle(running);
        if constexpr (std::is_void_v<T>) {
            if (running.error()) std::rethrow_exception(running.error());
        } else {
            return running.value();
        }
    }
    template <typename R>
    void settle(R &running) {
        const bool done = pumpUntil([&] {
            if (running.done()) return true;
            advanceToNextAnswer();
            return running.done();
        });
        ASSERT_TRUE(done) << "the task did not finish";
    }
    // Runs the event loop until `pred` holds, letting delayed answers arrive.
    bool eventually(const std::function<bool()> &pred) {
        return pumpUntil([&] {
            if (pred()) return true;
            advanceToNextAnswer();
            return pred();
        });
    }
    // A secure value, or empty.
    QString stored(const QString &key) const {
        const auto it = secure->values().find(key);
        return it == secure->values().end() ? QString() : it->second;
    }
    bool hasStored(const QString &key) const { return secure->values().count(key) > 0; }
    QDir cacheDir() const {
        return QDir(platform::AppPaths::applicationSupport() + QStringLiteral("/ormail_json_cache"));
    }
    int cacheFiles() const {
        const QDir d = cacheDir();
        return d.exists() ? int(d.entryList(QDir::Files | QDir::NoDotAndDotDot).size()) : 0;
    }
    // A signed-in embedded session for `host` (the service's first token).
    void signIn() {
        finish(state().startEmbedded(&host));
        ASSERT_TRUE(state().signedIn());
    }
    // Seeds the stored session of a previous run.
    void seedStored(const QString &token, const std::optional<QString> &owner) {
        secure->setFailReads(false);
        testing_support::await(secure->write(QStringLiteral("ormail_embed_token"), token));
        if (owner) testing_support::await(secure->write(QStringLiteral("ormail_embed_owner"), *owner));
    }

    QTemporaryDir dir;
    platform::MemorySecureStore *secure = nullptr;
    std::unique_ptr<FakeMailService> service;
    ScriptedHost host;
};

// The ApiError a task failed with (status -1 when it did not fail with one).
template <typename T>
ApiError failureOf(const testing_support::Running<T> &running) {
    try {
        if (running.error()) std::rethrow_exception(running.error());
    } catch (const ApiError &e) {
        return e;
    } catch (...) {
        return ApiError(-1, QStringLiteral("other"));
    }
    return ApiError(-1, QStringLiteral("none"));
}

} // namespace ormail_kit::test
