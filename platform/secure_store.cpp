/*
 * Stores text values by key behind coroutines, either in the system keychain or in a map in
 * memory. The keychain operations share one path: makeJob prepares a job, JobFinished connects to
 * it, start() sets it going, and the coroutine sleeps until the event loop delivers the signal,
 * then looks at the job's error. The in-memory operations pass through wait() first and only then
 * consult the failure switches and the map.
 */
#include "platform/secure_store.h"

#include <QLoggingCategory>
#include <QPointer>

#include <qt6keychain/keychain.h>

#include <coroutine>

namespace platform {

Q_LOGGING_CATEGORY(lcSecure, "zelto-secure")

namespace {

std::unique_ptr<SecureStore> &secureStoreSlot() {
    static std::unique_ptr<SecureStore> instance;
    return instance;
}

// Awaits Job::finished. It connects before the job starts (a job may finish
// inside start()) and resumes on a later turn of the event loop, so the
// awaiting coroutine may destroy the job right away.
class JobFinished {
public:
    explicit JobFinished(QKeychain::Job *job) : state_(std::make_shared<State>()) {
        // Held weakly, so a signal delivered after the last copy of the awaiter is gone finds
        // nothing to resume.
        std::weak_ptr<State> weak = state_;
        // The connection ends with the job, which the awaiting coroutine owns.
        QObject::connect(
            job, &QKeychain::Job::finished, job,
            [weak](QKeychain::Job *) {
                auto s = weak.lock();
                if (!s) return;
                // Set even when nobody waits yet: await_ready() then returns true and the
                // coroutine goes on without suspending.
                s->done = true;
                // The handle is taken out before it is resumed, so it can't be resumed twice. The
                // resumed coroutine may destroy the job and the awaiter; the local `s` keeps the
                // state alive until this call returns.
                if (auto h = std::exchange(s->waiter, {})) h.resume();
            },
            Qt::QueuedConnection);
    }
    bool await_ready() const noexcept { return state_->done; }
    void await_suspend(std::coroutine_handle<> h) noexcept { state_->waiter = h; }
    void await_resume() const noexcept {}

private:
    struct State {
        bool done = false;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> state_;  // shared by the copies QCoro makes of the awaiter
};

template <typename J>
std::unique_ptr<J> makeJob(const QString &service, const QString &key) {
    auto job = std::make_unique<J>(service);
    // The unique_ptr owns the job; with auto-delete left on, the job would also delete itself
    // after finishing.
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QString failure(const char *op, const QString &key, const QKeychain::Job &job) {
    return QStringLiteral("keychain %1 \"%2\" failed (%3): %4")
        .arg(QLatin1String(op), key)
        .arg(int(job.error()))
        .arg(job.errorString());
}

} // namespace

SecureStore &SecureStore::I() {
    auto &slot = secureStoreSlot();
    if (!slot) slot = std::make_unique<KeychainSecureStore>();
    return *slot;
}

// The replaced store is destroyed here, so references taken from I() earlier end with it. A null
// `store` empties the slot, and the next I() creates a keychain store again.
void SecureStore::install(std::unique_ptr<SecureStore> store) { secureStoreSlot() = std::move(store); }

KeychainSecureStore::KeychainSecureStore(QString service) : service_(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStore::read(const QString &key) {
    // `key` is a reference that the caller may let go of while this coroutine is suspended; the
    // copy serves the error texts afterwards.
    const QString k = key;
    auto job = makeJob<QKeychain::ReadPasswordJob>(service_, k);
    JobFinished finished(job.get());
    job->start();
    co_await finished;
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) {
        qCWarning(lcSecure) << "keychain read failed:" << k << job->errorString();
        throw SecureStoreError(failure("read", k, *job));
    }
    co_return job->textData();
}

QCoro::Task<void> KeychainSecureStore::write(const QString &key, const QString &value) {
    const QString k = key;
    auto job = makeJob<QKeychain::WritePasswordJob>(service_, k);
    // `value` needs no copy of its own, as it is handed to the job before the first suspension.
    job->setTextData(value);
    JobFinished finished(job.get());
    job->start();
    co_await finished;
    if (job->error() != QKeychain::NoError) {
        qCWarning(lcSecure) << "keychain write failed:" << k << job->errorString();
        throw SecureStoreError(failure("write", k, *job));
    }
}

QCoro::Task<void> KeychainSecureStore::remove(const QString &key) {
    const QString k = key;
    auto job = makeJob<QKeychain::DeletePasswordJob>(service_, k);
    JobFinished finished(job.get());
    job->start();
    co_await finished;
    if (job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound) co_return;
    qCWarning(lcSecure) << "keychain removal failed:" << k << job->errorString();
    throw SecureStoreError(failure("delete", k, *job));
}

MemorySecureStore::MemorySecureStore() : pending_(std::make_shared<int>(0)) {}

// Waiting operations share this counter and outlive the store; -1 tells them that its members are
// gone.
MemorySecureStore::~MemorySecureStore() { *pending_ = -1; }

QCoro::Task<void> MemorySecureStore::wait() {
    if (delay_.count() <= 0) co_return;
    // A local copy of the pointer, because `this` may no longer exist after the sleep. Two waiting
    // operations bring the count to 2, and each one that wakes takes it down by one.
    const std::shared_ptr<int> pending = pending_;
    ++*pending;
    co_await framework::sleepFor(delay_);
    // Must come before any use of the store: the throw passes through the calling operation and
    // keeps it from reading destroyed members.
    if (*pending < 0) throw SecureStoreError(QStringLiteral("secure store closed"));
    --*pending;
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(const QString &key) {
    const QString k = key;
    auto waiting = wait();
    co_await std::move(waiting);
    // Tested after the wait, so a switch changed while the operation is pending still decides its
    // outcome.
    if (failReads_) throw SecureStoreError(QStringLiteral("secure store read failed: %1").arg(k));
    const auto it = values_.find(k);
    if (it == values_.end()) co_return std::nullopt;
    co_return QString(it->second);  // a copy: QCoro moves from an lvalue handed to co_return
}

QCoro::Task<void> MemorySecureStore::write(const QString &key, const QString &value) {
    const QString k = key, v = value;
    auto waiting = wait();
    co_await std::move(waiting);
    if (failWrites_) throw SecureStoreError(QStringLiteral("secure store write failed: %1").arg(k));
    values_[k] = v;
}

QCoro::Task<void> MemorySecureStore::remove(const QString &key) {
    const QString k = key;
    auto waiting = wait();
    co_await std::move(waiting);
    if (failWrites_) throw SecureStoreError(QStringLiteral("secure store delete failed: %1").arg(k));
    values_.erase(k);
}

} // namespace platform
