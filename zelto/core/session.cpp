#include "zelto/core/session.h"
#include "zelto/core/session_start.h"

#include "zelto/core/push_service.h"

#include "framework/clock.h"
#include "framework/json_parse.h"
#include "framework/task.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QLoggingCategory>

#include <coroutine>

namespace zelto {

Q_LOGGING_CATEGORY(lcSession, "zelto-session")

namespace {

const QString kAuthToken = QStringLiteral("auth_token");
const QString kRevaveCookie = QStringLiteral("revave_session_cookie");
const QString kIosAccess = QStringLiteral("ios_verified_access");
const QString kCurrentUser = QStringLiteral("current_user");
const QString kLegacyMigrated = QStringLiteral("legacy_migrated");
const QString kLastSync = QStringLiteral("last_successful_sync_at");
const QString kMuted = QStringLiteral("muted_conversation_ids");
const QString kPinned = QStringLiteral("pinned_conversation_ids");

platform::Preferences &prefs() { return platform::Preferences::I(); }

QString userJsonText(const ChatUser &u) { return QString::fromStdString(u.toJson().dump()); }

QSet<qint64> readIdSet(const QString &key) {
    QSet<qint64> out;
    const auto list = prefs().getStringList(key);
    if (!list) return out;
    for (const QString &s : *list) {
        bool ok = false;
        const qint64 v = s.trimmed().toLongLong(&ok);
        if (ok) out.insert(v);
    }
    return out;
}

void writeIdSet(const QString &key, const QSet<qint64> &ids) {
    QList<qint64> sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end());
    QStringList list;
    list.reserve(sorted.size());
    for (qint64 id : sorted) list << QString::number(id);
    prefs().setStringList(key, list);
}

// A secure-store read that load() waits for only until a deadline; the read
// goes on by itself and what it brings later goes to `late`, if given.
struct BoundedRead {
    enum class Outcome { Read, Failed, TimedOut };
    Outcome outcome = Outcome::TimedOut;
    std::optional<QString> value;
};
using LateRead = std::function<void(BoundedRead)>;

struct ReadRace {
    std::optional<BoundedRead> result;
    std::coroutine_handle<> waiter;
    framework::Clock *clock = nullptr;
    framework::Clock::TimerId timer = 0;
    LateRead late;

    void settle(BoundedRead r) {
        if (result) {
            // The answer after the deadline: the waiter went on without it.
            if (auto fn = std::exchange(late, {}); fn && r.outcome != BoundedRead::Outcome::TimedOut) fn(std::move(r));
            return;
        }
        result = std::move(r);
        if (timer && framework::Clock::isLive(clock)) clock->cancel(timer);
        timer = 0;
        if (auto h = std::exchange(waiter, {})) h.resume();
    }
};

QCoro::Task<void> readInto(QString key, std::shared_ptr<ReadRace> race) {
    BoundedRead r;
    try {
        r.value = co_await platform::SecureStore::I().read(key);
        r.outcome = BoundedRead::Outcome::Read;
    } catch (const std::exception &e) {
        qCWarning(lcSession) << "secure storage read failed:" << key << e.what();
        r.outcome = BoundedRead::Outcome::Failed;
    }
    race->settle(std::move(r));
}

class ReadRaceAwaiter {
public:
    explicit ReadRaceAwaiter(std::shared_ptr<ReadRace> race) : race_(std::move(race)) {}
    ReadRaceAwaiter(ReadRaceAwaiter &&o) noexcept : race_(std::move(o.race_)) {}
    ~ReadRaceAwaiter() {
        if (race_) race_->waiter = {};  // a frame destroyed while waiting is not resumed
    }
    bool await_ready() const noexcept { return race_->result.has_value(); }
    void await_suspend(std::coroutine_handle<> h) noexcept { race_->waiter = h; }
    BoundedRead await_resume() const { return *race_->result; }

private:
    std::shared_ptr<ReadRace> race_;
};

QCoro::Task<BoundedRead> readBefore(QString key, framework::TimePoint deadline, LateRead late = {}) {
    auto race = std::make_shared<ReadRace>();
    race->late = std::move(late);
    framework::detach(readInto(key, race));
    if (!race->result) {
        framework::Clock &clock = framework::Clock::I();
        const auto left = std::max(framework::Duration(0),
                                   std::chrono::duration_cast<framework::Duration>(deadline - clock.now()));
        race->clock = &clock;
        race->timer = clock.schedule(left, [race] {
            race->timer = 0;
            race->settle(BoundedRead{});
        });
    }
    ReadRaceAwaiter answered(race);
    BoundedRead read = co_await std::move(answered);
    if (read.outcome != BoundedRead::Outcome::TimedOut) race->late = {};
    co_return read;
}

struct ExpiryState {
    std::optional<int> fired;
    framework::Clock::TimerId rearm = 0;
    framework::Clock *clock = nullptr;
};

ExpiryState &expiry() {
    static ExpiryState s;
    return s;
}

} // namespace

std::function<QCoro::Task<void>()> Session::mailSignOut;

Session &Session::I() {
    static Session *instance = new Session();  // lives for the whole process
    return *instance;
}

QCoro::Task<void> Session::load() {
    const int generation = ++generation_;
    loaded_ = true;
    // Start-up never waits long on the keychain: one deadline for its reads.
    const auto deadline = framework::Clock::I().now() + kSecureStoreReadLimit;
    // A keychain that answers after the limit (one that asked for its
    // password, say) still restores the session then.
    auto tokenRead = readBefore(kAuthToken, deadline, [generation](BoundedRead late) {
        if (late.outcome != BoundedRead::Outcome::Read || !late.value || late.value->isEmpty()) return;
        framework::detach(Session::I().restoreLate(generation, *late.value), QStringLiteral("late session"));
    });
    const BoundedRead token = co_await std::move(tokenRead);
    if (generation_ != generation) co_return;  // signed in or out meanwhile
    const bool unavailable = token.outcome != BoundedRead::Outcome::Read;
    if (token.outcome == BoundedRead::Outcome::TimedOut)
        qCWarning(lcSession) << "secure store did not answer in time; starting signed out until it does";
    token_ = unavailable ? QString() : token.value.value_or(QString());
    revaveCookie_ = std::nullopt;
    if (!token_.isEmpty()) {
        auto cookieRead = readBefore(kRevaveCookie, deadline);
        const BoundedRead c = co_await std::move(cookieRead);
        if (generation_ != generation) co_return;
        if (c.outcome == BoundedRead::Outcome::Read && c.value && !c.value->isEmpty()) revaveCookie_ = c.value;
    }
    readStoredUser();
    secureStoreUnavailable_.set(unavailable);
    if (!isLoggedIn() && prefs().getBool(kLegacyMigrated) != true) co_await migrateLegacy();
}

void Session::readStoredUser() {
    if (const auto text = prefs().getString(kCurrentUser)) {
        const Json j = framework::parseOutsideJson<Json>(text->toStdString());
        if (j.is_object()) {
            try {
                user_ = ChatUser::fromJson(j);
            } catch (const std::exception &) {
                user_ = std::nullopt;
            }
        }
    }
}

QCoro::Task<void> Session::restoreLate(int loadGeneration, QString token) {
    // Only the signed-out state that load left: a sign-in, a sign-out or a
    // new load meanwhile wins over the stored session.
    if (generation_ != loadGeneration || isLoggedIn()) co_return;
    const int generation = ++generation_;
    // The cookie is waited for as briefly as at start-up; one that comes
    // later still joins this session.
    auto cookieRead = readBefore(kRevaveCookie, framework::Clock::I().now() + kSecureStoreReadLimit,
                                 [generation](BoundedRead late) {
                                     Session &s = Session::I();
                                     if (s.generation_ != generation || s.revaveCookie_ ||
                                         late.outcome != BoundedRead::Outcome::Read || !late.value || late.value->isEmpty())
                                         return;
                                     s.revaveCookie_ = late.value;
                                 });
    const BoundedRead cookie = co_await std::move(cookieRead);
    if (generation_ != generation) co_return;
    qCInfo(lcSession) << "secure store answered late; the stored session is restored";
    token_ = token;
    revaveCookie_ = std::nullopt;
    if (cookie.outcome == BoundedRead::Outcome::Read && cookie.value && !cookie.value->isEmpty())
        revaveCookie_ = cookie.value;
    readStoredUser();
    secureStoreUnavailable_.set(false);
    emit changed();
    emit restored();
}

QCoro::Task<void> Session::migrateLegacy() {
    // The legacy session of an older phone app has no counterpart on the
    // desktop; only mark the import as done so it never runs again.
    prefs().setBool(kLegacyMigrated, true);
    co_return;
}

QCoro::Task<void> Session::login(QString token, ChatUser user) {
    // The session switches before the first wait, so that a reply of the
    // old session landing meanwhile no longer counts as the current one.
    const bool otherToken = token != token_;
    ++generation_;
    token_ = token;
    user_ = user;
    if (otherToken) {
        auto clear = dropRevaveCookie();
        co_await std::move(clear);
    }
    co_await platform::SecureStore::I().write(kAuthToken, token);
    prefs().setString(kCurrentUser, userJsonText(user));
    emit changed();
}

QCoro::Task<void> Session::logout() {
    // A new generation before the first wait: replies of the ending session
    // (a back-office cookie among them) are not applied any more. The push
    // and mail sign-outs still see the token.
    ++generation_;
    co_await PushService::I().unregister();
    if (mailSignOut) {
        try {
            co_await mailSignOut();
        } catch (const std::exception &e) {
            qCDebug(lcSession) << "mail sign-out failed:" << e.what();
        } catch (...) {
        }
    }
    token_ = QString();
    user_ = std::nullopt;
    auto clear = dropRevaveCookie();
    co_await std::move(clear);
    try {
        co_await platform::SecureStore::I().remove(kAuthToken);
        co_await platform::SecureStore::I().remove(kIosAccess);
    } catch (const std::exception &e) {
        qCWarning(lcSession) << "could not delete the stored credentials:" << e.what();
    }
    prefs().remove(kCurrentUser);
    prefs().remove(kLastSync);
    emit changed();
}

QCoro::Task<void> Session::dropRevaveCookie() {
    // The stored copy goes even when none was read at start-up (a store that
    // failed or was slow then), so that it never reaches another user.
    revaveCookie_ = std::nullopt;
    try {
        co_await platform::SecureStore::I().remove(kRevaveCookie);
    } catch (const std::exception &e) {
        qCWarning(lcSession) << "could not delete the back-office cookie:" << e.what();
    }
}

QCoro::Task<void> Session::setUser(ChatUser user) {
    user_ = user;
    prefs().setString(kCurrentUser, userJsonText(user));
    emit changed();
    co_return;
}

QCoro::Task<void> Session::setRevaveCookie(std::optional<QString> cookie) {
    if (cookie && cookie->isEmpty()) cookie = std::nullopt;
    if (cookie == revaveCookie_) co_return;
    revaveCookie_ = cookie;
    try {
        if (cookie) co_await platform::SecureStore::I().write(kRevaveCookie, *cookie);
        else co_await platform::SecureStore::I().remove(kRevaveCookie);
    } catch (const std::exception &e) {
        qCWarning(lcSession) << "could not store the back-office cookie:" << e.what();
    }
}

QSet<qint64> Session::mutedConversationIds() const { return readIdSet(kMuted); }
void Session::setMutedConversationIds(const QSet<qint64> &ids) { writeIdSet(kMuted, ids); }
QSet<qint64> Session::pinnedConversationIds() const { return readIdSet(kPinned); }
void Session::setPinnedConversationIds(const QSet<qint64> &ids) { writeIdSet(kPinned, ids); }

qint64 Session::lastSuccessfulSyncAt() const {
    // Milliseconds exceed the store's 32-bit integers; they are kept as a
    // double, which holds them exactly.
    if (const auto d = prefs().getDouble(kLastSync)) return static_cast<qint64>(*d);
    if (const auto i = prefs().getInt(kLastSync)) return *i;
    return 0;
}

void Session::setLastSuccessfulSyncAt(qint64 ms) { prefs().setDouble(kLastSync, static_cast<double>(ms)); }

void Session::resetForTesting() {
    token_ = QString();
    user_ = std::nullopt;
    revaveCookie_ = std::nullopt;
    ++generation_;
    loaded_ = false;
    secureStoreUnavailable_.set(false);
}

// ---- a start that does not wait for the stored session

bool sessionUserStored() { return prefs().getString(kCurrentUser).has_value(); }

QCoro::Task<void> loadSessionAfterStart() {
    Session &session = Session::I();
    const int generation = session.generation() + 1;  // the one load() takes
    co_await session.load();
    if (session.generation() != generation || !session.isLoggedIn()) co_return;
    qCInfo(lcSession) << "the stored session is restored";
    emit session.changed();
    emit session.restored();
}

// ---- expiry

framework::Broadcast<SessionExpiryBus::Event> &SessionExpiryBus::stream() {
    static auto *ctrl = new framework::Broadcast<Event>();  // never closed
    return *ctrl;
}

void SessionExpiryBus::reportUnauthorized(const QString &token) {
    const Session &s = Session::I();
    if (token.isEmpty() || token != s.token()) return;
    const int g = s.generation();
    auto &st = expiry();
    if (st.fired == g) return;
    st.fired = g;
    stream().add(Event{});
    st.clock = &framework::Clock::I();
    st.rearm = st.clock->schedule(kRearm, [g] {
        auto &e = expiry();
        e.rearm = 0;
        if (e.fired == g) e.fired = std::nullopt;
    });
}

std::optional<int> SessionExpiryBus::firedGeneration() { return expiry().fired; }

void SessionExpiryBus::resetForTesting() {
    auto &st = expiry();
    if (st.rearm && st.clock) st.clock->cancel(st.rearm);
    st = ExpiryState{};
}

} // namespace zelto
