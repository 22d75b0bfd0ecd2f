#pragma once
// What the signed-in user's own stores (my stickers, the memory vault) share:
// the owner they hold state for, emptied when another user signs in; the
// cache file of that owner in the application-support folder, read once per
// owner and replaced whole on every write; and one list load shared by the
// callers that ask for the same user while it runs.
//
// Cache writes are synchronous and made in call order, so the file always
// holds the snapshot written last (a stale one never wins over a later one).

#include "zelto/core/models/json_read.h"

#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelto {

namespace per_user_store_detail {
class LoadRun : public QObject {
    Q_OBJECT
public:
    bool done = false;
signals:
    void finished();
};
} // namespace per_user_store_detail

class PerUserStore {
public:
    // The signed-in user's id, 0 when nobody is.
    static qint64 currentUser();
    qint64 owner() const { return owner_; }
    // "<application support>/<prefix><id>.json"; empty for ids below 1.
    QString cachePath(qint64 user) const;

protected:
    explicit PerUserStore(QString cachePrefix);
    virtual ~PerUserStore() = default;
    PerUserStore(const PerUserStore &) = delete;
    PerUserStore &operator=(const PerUserStore &) = delete;

    // Puts the store's state back to what it is for a new owner.
    virtual void resetForOwner() = 0;

    // When the signed-in user is not the owner, the current user becomes the
    // owner, the cache counts as unread and the state is reset.
    void ensureOwner();
    // Whether results of an operation started for `user` may still land.
    bool stillOwner(qint64 user) const { return user == currentUser() && user == owner_; }

    // The owner's cache map, the first time it is asked for per owner; none
    // when it was read before, when there is no file, or it is no JSON map.
    std::optional<Json> readCacheOnce();
    // Replaces the owner's cache file with `snapshot` (0600). Failures are silent.
    void writeCache(qint64 user, const Json &snapshot) const;

    // The load running for the current user, or a new one made by `start`
    // (also when `force`). Completes when that load ends; `start`'s task must
    // not throw.
    QCoro::Task<void> sharedLoad(bool force, std::function<QCoro::Task<void>(qint64)> start);

    // One list request for `user`: `loading` while it runs, the reply (when
    // `Error::fromBody` finds no refusal) to `apply`, which also clears the
    // error; a failure mapped by `Error::fromApi` to `error`. Only the newest
    // list load of the owner lands: whatever arrives after a later load
    // started, or after the owner changed (also a sign-out and the same
    // user signing in again), is dropped.
    template <typename Error>
    QCoro::Task<void> listLoad(qint64 user, framework::Observable<bool> &loading, framework::Observable<std::optional<Error>> &error,
                               QCoro::Task<Json> call, std::function<void(const Json &)> apply) {
        const quint64 run = ++listLoads_;
        const auto current = [this, user, run] { return stillOwner(user) && run == listLoads_; };
        loading.set(true);
        std::exception_ptr failure;
        try {
            const Json reply = co_await call;
            if (!current()) co_return;
            if (auto refused = Error::fromBody(reply)) throw *refused;
            apply(reply);
            error.set(std::nullopt);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!current()) co_return;
        if (failure) error.set(Error::fromApi(failure));
        loading.set(false);
    }
    // Awaits a request whose reply carries nothing but "ok"; the failure
    // (a refusal as an `Error`), or none.
    struct Sent {
        std::exception_ptr failure;
    };
    template <typename Error>
    static QCoro::Task<Sent> sendChecked(QCoro::Task<Json> call) {
        Sent sent;
        try {
            const Json reply = co_await call;
            if (auto refused = Error::fromBody(reply)) throw *refused;
        } catch (...) {
            sent.failure = std::current_exception();
        }
        co_return sent;
    }

    // Tests: nobody owns the store and no load is remembered.
    void forgetOwner();

private:
    QCoro::Task<void> runLoad(std::shared_ptr<per_user_store_detail::LoadRun> run, QCoro::Task<void> load);

    QString prefix_;
    qint64 owner_ = 0;
    bool cacheRead_ = false;
    std::shared_ptr<per_user_store_detail::LoadRun> pending_;
    qint64 pendingOwner_ = 0;
    // The number of the newest list load; an owner change moves it on too.
    quint64 listLoads_ = 0;
};

} // namespace zelto
