/*
 * Ties a store's state and cache file to the signed-in user. A session change or a cache read
 * leads to ensureOwner(), which for a new user forgets the running load, moves listLoads_ on so
 * that late replies are dropped, and has the subclass reset itself. sharedLoad() lets callers wait
 * on one LoadRun, which runLoad() marks done and signals.
 */
#include "zelto/core/per_user_store.h"

#include "zelto/core/session.h"

#include "platform/app_paths.h"
#include "framework/task.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QSaveFile>

namespace zelto {

qint64 PerUserStore::currentUser() { return Session::I().userId(); }

PerUserStore::PerUserStore(QString cachePrefix) : prefix_(std::move(cachePrefix)) {
    // The connection's context is the session, not this store, so the store must live as long as
    // the session can emit.
    QObject::connect(&Session::I(), &Session::changed, &Session::I(), [this] { ensureOwner(); });
}

QString PerUserStore::cachePath(qint64 user) const {
    if (user < 1) return {};
    return platform::AppPaths::applicationSupport() + u'/' + prefix_ + QString::number(user) + QStringLiteral(".json");
}

void PerUserStore::ensureOwner() {
    const qint64 now = currentUser();
    if (now == owner_) return;
    owner_ = now;
    cacheRead_ = false;
    // A load still running belongs to the earlier owner, even when the same
    // user signs in again: the next load asks anew.
    pending_.reset();
    pendingOwner_ = 0;
    ++listLoads_;
    // Comes last, so the subclass resets with the new owner and an unread cache already in place.
    resetForOwner();
}

void PerUserStore::forgetOwner() {
    owner_ = 0;
    cacheRead_ = false;
    pending_.reset();
    pendingOwner_ = 0;
    ++listLoads_;
    resetForOwner();
}

std::optional<Json> PerUserStore::readCacheOnce() {
    ensureOwner();
    if (cacheRead_) return std::nullopt;
    // Set before the file is tried: a missing or broken file is not tried again for this owner.
    cacheRead_ = true;
    const QString path = cachePath(owner_);
    if (path.isEmpty()) return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Parsing without exceptions turns broken JSON into a discarded value, which is_object()
    // rejects.
    Json value = Json::parse(file.readAll().toStdString(), nullptr, false);
    if (!value.is_object()) return std::nullopt;
    return value;
}

void PerUserStore::writeCache(qint64 user, const Json &snapshot) const {
    const QString path = cachePath(user);
    if (path.isEmpty()) return;
    // QSaveFile replaces the old file only on commit(), so a failed write leaves the earlier
    // snapshot whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const std::string text = safeDump(snapshot);
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size())) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

QCoro::Task<void> PerUserStore::sharedLoad(bool force, std::function<QCoro::Task<void>(qint64)> start) {
    const qint64 user = currentUser();
    std::shared_ptr<per_user_store_detail::LoadRun> run = pending_;
    // A forced load replaces the remembered run, but callers of the earlier one hold their own
    // pointer and are still woken by it.
    if (!run || force || pendingOwner_ != user) {
        run = std::make_shared<per_user_store_detail::LoadRun>();
        pending_ = run;
        pendingOwner_ = user;
        framework::detach(runLoad(run, start(user)), QStringLiteral("per-user list load"));
    }
    // The load may already have ended inside detach(); waiting then for a signal already sent
    // would never finish.
    if (!run->done) co_await qCoro(run.get(), &per_user_store_detail::LoadRun::finished);
}

QCoro::Task<void> PerUserStore::runLoad(std::shared_ptr<per_user_store_detail::LoadRun> run, QCoro::Task<void> load) {
    try {
        co_await load;
    } catch (...) {
        framework::reportError(std::current_exception(), QStringLiteral("per-user list load"));
    }
    run->done = true;
    // A forced load or an owner change may have put another run, or none, in its place, which must
    // not be cleared.
    if (pending_ == run) pending_.reset();
    emit run->finished();
}

} // namespace zelto
