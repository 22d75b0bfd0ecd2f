#include "zelto/core/session.h"

#include "zelto/core/push_service.h"

#include "framework/clock.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QLoggingCategory>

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
    ++generation_;
    loaded_ = true;
    try {
        token_ = (co_await platform::SecureStore::I().read(kAuthToken)).value_or(QString());
    } catch (const std::exception &e) {
        qCWarning(lcSession) << "could not read the stored token:" << e.what();
        token_ = QString();
    }
    if (!token_.isEmpty()) {
        try {
            auto c = co_await platform::SecureStore::I().read(kRevaveCookie);
            revaveCookie_ = (c && !c->isEmpty()) ? c : std::nullopt;
        } catch (const std::exception &) {
            revaveCookie_ = std::nullopt;
        }
    }
    if (const auto text = prefs().getString(kCurrentUser)) {
        const Json j = Json::parse(text->toStdString(), nullptr, false);
        if (j.is_object()) {
            try {
                user_ = ChatUser::fromJson(j);
            } catch (const std::exception &) {
                user_ = std::nullopt;
            }
        }
    }
    if (!isLoggedIn() && prefs().getBool(kLegacyMigrated) != true) co_await migrateLegacy();
}

QCoro::Task<void> Session::migrateLegacy() {
    // The legacy session of an older phone app has no counterpart on the
    // desktop; only mark the import as done so it never runs again.
    prefs().setBool(kLegacyMigrated, true);
    co_return;
}

QCoro::Task<void> Session::login(QString token, ChatUser user) {
    if (token != token_) {
        auto clear = setRevaveCookie(std::nullopt);
        co_await std::move(clear);
    }
    ++generation_;
    token_ = token;
    user_ = user;
    co_await platform::SecureStore::I().write(kAuthToken, token);
    prefs().setString(kCurrentUser, userJsonText(user));
    emit changed();
}

QCoro::Task<void> Session::logout() {
    co_await PushService::I().signOut();
    if (mailSignOut) {
        try {
            co_await mailSignOut();
        } catch (const std::exception &e) {
            qCDebug(lcSession) << "mail sign-out failed:" << e.what();
        } catch (...) {
        }
    }
    ++generation_;
    token_ = QString();
    user_ = std::nullopt;
    auto clear = setRevaveCookie(std::nullopt);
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
