/*
 * Holds the mail session, standalone or embedded in a host: token, profile, brand, settings and
 * last error. Setting a token leads to a profile load, and the identity becomes ready when that
 * load ends with no identity change open. Two counters guard the waits: the send generation moves
 * with a token or identity change, the session generation with an embedded wipe. A coroutine notes
 * the counter, waits, and gives up if it has moved or the object is gone. Start and sign-in runs
 * are shared, so simultaneous callers wait for the same one.
 */
#include "ormail_kit/src/core/app_state.h"

#include "orvane_profile/views.h"
#include "ormail_kit/src/core/json_read.h"
#include "ormail_kit/src/core/mail_image_prefs.h"
#include "ormail_kit/src/l10n/lang.h"

#include "platform/package_info.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QPointer>

#include <sodium.h>

namespace ormail_kit {

namespace {

std::unique_ptr<AppState> &instance() {
    // The holder outlives the state in it, so resetForTests() can destroy the state and the next
    // I() makes a new one.
    static std::unique_ptr<AppState> state;
    return state;
}

// Secure storage as the kit uses it: a read failure is no value; write and
// delete failures are ignored.
QCoro::Task<std::optional<QString>> secureRead(QString key) {
    try {
        auto reading = platform::SecureStore::I().read(key);
        co_return co_await std::move(reading);
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

QCoro::Task<void> secureWrite(QString key, QString value) {
    try {
        auto writing = platform::SecureStore::I().write(key, value);
        co_await std::move(writing);
    } catch (const std::exception &) {
    }
}

QCoro::Task<void> secureRemove(QString key) {
    try {
        auto removing = platform::SecureStore::I().remove(key);
        co_await std::move(removing);
    } catch (const std::exception &) {
    }
}

// `bytes` bytes of the secure random source as lower-case hexadecimal digits.
QString randomHex(int bytes) {
    // The function-local static runs sodium_init() once, ahead of the first randombytes_buf().
    static const bool ready = sodium_init() >= 0;
    Q_UNUSED(ready);
    QByteArray raw(bytes, '\0');
    randombytes_buf(raw.data(), size_t(raw.size()));
    return QString::fromLatin1(raw.toHex());
}

} // namespace

// ---- identity

bool MailIdentity::isCurrent(const AppState &state) const {
    if (!state.identityReady() || state.identityChangeDepth() != 0) return false;
    // A snapshot that lacks the token, email or account is never current, even when the state
    // lacks the same value.
    if (!token || token->isEmpty() || !email || email->isEmpty() || !account || account->isEmpty()) return false;
    if (state.token() != token) return false;
    if (!state.me() || state.me()->email != *email) return false;
    // The generation catches a change there and back: with token A replaced by B and then by A
    // again, the values match but the counter has moved on.
    return state.account() == account && state.sendGeneration() == generation;
}

void MailIdentity::check(const AppState &state) const {
    if (!isCurrent(state)) throw ApiError(409, QStringLiteral("mail_identity_changed"));
}

// ---- the state

AppState &AppState::I() {
    auto &state = instance();
    if (!state) state = std::make_unique<AppState>();
    return *state;
}

void AppState::resetForTests() { instance().reset(); }

AppState::AppState() = default;
AppState::~AppState() = default;

Api &AppState::api() {
    if (!api_) api_ = std::make_unique<Api>(*this);
    return *api_;
}

void AppState::setTokenValue(std::optional<QString> token) {
    // Setting the token already held changes nothing. A different one, or none, makes pending
    // sends stale and the identity unready until a profile load succeeds.
    if (token != token_) {
        invalidatePendingSends();
        identityReady_ = false;
        profileLoaded_ = false;
    }
    token_ = std::move(token);
}

// Embedded and standalone sessions store their values under different keys. The result depends on
// host_, so host_ must be set before the first stored value is read.
QString AppState::_k(const QString &key) const { return host_ ? kEmbedPrefix + key : key; }

QString AppState::cacheScope() const {
    return Api::baseHost() + QLatin1Char('|') + (me_ ? me_->activeAccount : QString());
}

std::optional<QString> AppState::account() const {
    if (!me_) return std::nullopt;
    if (!me_->activeAccount.isEmpty()) return me_->activeAccount;
    if (!me_->email.isEmpty()) return me_->email;
    return std::nullopt;
}

QCoro::Task<void> AppState::setToken(QString token) {
    QPointer<AppState> self(this);
    // The token is in force before it is stored, and a failed write is ignored: the session then
    // works but is not found at the next start.
    setTokenValue(token);
    co_await secureWrite(_k(QStringLiteral("token")), token);
    if (!self) co_return;
    notify();
    co_await refreshMe();
}

QCoro::Task<std::optional<Me>> AppState::refreshMe() {
    QPointer<AppState> self(this);
    const std::optional<QString> token = token_;
    const int generation = sendGeneration_;
    Json reply;
    try {
        auto asking = api().get(QStringLiteral("me"));
        reply = co_await std::move(asking);
    } catch (const ApiError &) {
        co_return std::nullopt;
    }
    // A late answer never overwrites the identity of another token or mailbox.
    if (!self || token_ != token || sendGeneration_ != generation) co_return std::nullopt;
    me_ = Me::fromJson(reply);
    profileLoaded_ = true;
    // While an identity change is open, the load is only noted in profileLoaded_;
    // endOvertakenIdentityChange() can make the identity ready from that later.
    if (identityChangeDepth_ == 0) identityReady_ = true;
    notify();
    co_return std::optional<Me>(me_);  // a copy: co_return of an lvalue moves from it
}

QCoro::Task<void> AppState::refreshMeta() {
    QPointer<AppState> self(this);
    try {
        Api::GetOptions options;
        options.auth = false;
        auto asking = api().get(QStringLiteral("meta"), options);
        const Json reply = co_await std::move(asking);
        if (!self) co_return;
        const Json &received = member(reply, "brand");
        const Brand fresh = Brand::fromJson(received);
        brand_ = accent_ ? fresh.withAccent(*accent_) : fresh;
        pushEnabled_ = _b(member(reply, "pushEnabled"));
        // The brand is stored as received, without the accent, so a chosen accent can change or go
        // without altering the stored copy.
        platform::Preferences::I().setString(_k(QStringLiteral("brand")), QString::fromStdString(received.dump()));
        notify();
    } catch (const std::exception &) {
        // the brand and the push flag stay as they were
    }
}

QCoro::Task<void> AppState::signOut(bool callServer) {
    beginMailIdentityChange();
    // The session generation is read now, before any wait, so runSignOut() can tell a wipe that
    // happens during the server call.
    auto running = runSignOut(callServer, sessionGeneration_);
    co_await std::move(running);
}

QCoro::Task<void> AppState::runSignOut(bool callServer, int generation) {
    QPointer<AppState> self(this);
    try {
        if (callServer && token_) {
            try {
                Api::PostOptions options;
                options.json = Json::object();
                auto posting = api().post(QStringLiteral("auth/logout"), options);
                co_await std::move(posting);
            } catch (const std::exception &) {
            }
            if (!self) co_return;
            // A wipe ran meanwhile and a new session may have begun: it is not ours to clear.
            if (sessionGeneration_ != generation) {
                endOvertakenIdentityChange();
                co_return;
            }
        }
        // The token and profile leave memory before the wait for the secure store, so a request
        // made meanwhile does not carry the old token.
        setTokenValue(std::nullopt);
        me_.reset();
        MailImagePrefs::I().reset();
        // The profile's identity-document images held in memory go with the session.
        orvane_profile::PrivateImage::clear();
        co_await secureRemove(_k(QStringLiteral("token")));
        if (!self) co_return;
        // The removal was a wait too, so the generation is tested again; clearing the cache now
        // could hit the next session's data.
        if (sessionGeneration_ != generation) {
            endOvertakenIdentityChange();
            co_return;
        }
        cache_.clear();
        if (!host_) platform::Preferences::I().remove(QStringLiteral("push_token"));
        notify();
    } catch (...) {
        if (self) endMailIdentityChange(false);
        throw;
    }
    endMailIdentityChange(false);
}

void AppState::onUnauthorized() {
    // Several requests may fail with 401 together. The first one drops the token or sets
    // signingOut_, and the others return here.
    if (!token_ || signingOut_) return;
    if (!host_) {
        signingOut_ = true;
        auto run = [](QPointer<AppState> self) -> QCoro::Task<void> {
            // The server is not called for the sign-out, since it has just refused this token.
            auto signing = self->signOut(false);
            co_await std::move(signing);
            if (!self) co_return;
            ++self->sessionEnded_;
            self->signingOut_ = false;
            self->notify();
        };
        framework::detach(run(QPointer<AppState>(this)), QStringLiteral("mail sign-out after 401"));
        return;
    }
    setTokenValue(std::nullopt);
    framework::detach(secureRemove(_k(QStringLiteral("token"))), QStringLiteral("mail token removal"));
    auto signing = embedSignIn();
    framework::detach(std::move(signing), QStringLiteral("mail sign-in after 401"));
}

void AppState::invalidatePendingSends() {
    ++sendGeneration_;
    // The remote-image policy belongs to the identity that just ended.
    MailImagePrefs::I().reset();
}

void AppState::beginMailIdentityChange() {
    invalidatePendingSends();
    identityReady_ = false;
    profileLoaded_ = false;
    // Changes can overlap, so they are counted. Each begin needs exactly one end, on the failure
    // paths too, or the identity never becomes ready again.
    ++identityChangeDepth_;
}

void AppState::endMailIdentityChange(bool ok) {
    const int before = identityChangeDepth_;
    identityChangeDepth_ = std::max(0, identityChangeDepth_ - 1);
    // Only the last open change can make the identity ready, and only with `ok`: ending one of two
    // leaves the depth at 1 and the identity unready.
    identityReady_ = ok && before == 1;
}

void AppState::endOvertakenIdentityChange() {
    identityChangeDepth_ = std::max(0, identityChangeDepth_ - 1);
    // The new session's profile may have loaded while this change was still
    // open; it is as ready as it would have been without it.
    if (identityChangeDepth_ == 0 && profileLoaded_ && token_ && me_) identityReady_ = true;
    notify();
}

MailIdentity AppState::captureMailIdentity() const {
    MailIdentity id;
    id.token = token_;
    if (me_) id.email = me_->email;
    id.account = account();
    id.generation = sendGeneration_;
    return id;
}

void AppState::bump() {
    ++dataVersion_;
    notify();
}

QString AppState::effectiveLanguage() const { return language_ ? *language_ : QLang::device(); }

QCoro::Task<void> AppState::setLanguage(std::optional<QString> code) {
    language_ = QLang::normalize(code);
    if (language_) platform::Preferences::I().setString(QStringLiteral("lang"), *language_);
    else platform::Preferences::I().remove(QStringLiteral("lang"));
    notify();
    co_return;
}

void AppState::loadSettings() {
    // The language and theme keys do not go through _k(), so both modes share these settings.
    language_ = QLang::normalize(platform::Preferences::I().getString(QStringLiteral("lang")));
    theme_ = platform::Preferences::I().getString(QStringLiteral("theme"));
}

QCoro::Task<void> AppState::setTheme(std::optional<QString> theme) {
    theme_ = theme;
    if (theme) platform::Preferences::I().setString(QStringLiteral("theme"), *theme);
    else platform::Preferences::I().remove(QStringLiteral("theme"));
    notify();
    co_return;
}

QCoro::Task<void> AppState::setAccent(std::optional<QColor> accent) {
    accent_ = accent;
    if (!accent) {
        // accent_ is already empty here, so refreshMeta() takes over the service's brand without
        // an accent.
        platform::Preferences::I().remove(QStringLiteral("accent"));
        co_await refreshMeta();
        co_return;
    }
    // The ARGB value is stored as a signed number: opaque black, 0xFF000000, becomes -16777216. A
    // reader has to turn it back into an unsigned value.
    platform::Preferences::I().setInt(QStringLiteral("accent"), static_cast<int>(accent->rgba()));
    brand_ = brand_.withAccent(*accent);
    notify();
}

void AppState::setLastError(std::exception_ptr error) {
    lastError_ = std::move(error);
    notify();
}

// ---- the embedded session

QCoro::Task<void> AppState::startEmbedded(OrmailHost *host) {
    // The run is kept after it ends, so later calls get its outcome and their `host` is not looked
    // at. wipeEmbedded() empties the slot, and the next call then starts afresh.
    if (!startRun_.valid()) startRun_ = SharedRun<void>::start(_startEmbedded(host));
    return startRun_.wait();
}

QCoro::Task<void> AppState::_startEmbedded(OrmailHost *host) {
    QPointer<AppState> self(this);
    // Set ahead of all else, because _k() picks the embedded keys only when there is a host. The
    // pointer is not owned, so the host must outlive its use here.
    host_ = host;
    const int generation = sessionGeneration_;
    try {
        auto loading = platform::PackageInfo::load();
        const platform::PackageInfo info = co_await std::move(loading);
        if (!self) co_return;
        appVersion_ = info.version;
        buildNumber_ = info.buildNumber;
    } catch (const std::exception &) {
        if (!self) co_return;
    }
    try {
        if (const auto stored = platform::Preferences::I().getString(_k(QStringLiteral("brand")))) {
            const Json parsed = Json::parse(stored->toStdString(), nullptr, false);
            if (parsed.is_object()) brand_ = Brand::fromJson(parsed);
        }
    } catch (const std::exception &) {
        // the brand stays as it was
    }
    accent_ = kEmbeddedAccent;
    brand_ = brand_.withAccent(kEmbeddedAccent);
    loadSettings();

    const std::optional<QString> storedToken = co_await secureRead(_k(QStringLiteral("token")));
    if (!self || sessionGeneration_ != generation) co_return;
    setTokenValue(storedToken);
    const std::optional<QString> owner = co_await secureRead(_k(QStringLiteral("owner")));
    if (!self || sessionGeneration_ != generation) co_return;
    // A missing owner record also differs from the host's owner, so a stored token without one is
    // wiped as well.
    if (token_ && host_ && owner != host_->owner()) {
        // Another host user's mail session: gone before anything is asked or shown.
        setTokenValue(std::nullopt);
        co_await _wipeStore();
        if (!self || sessionGeneration_ != generation) co_return;
    }
    framework::detach(refreshMeta(), QStringLiteral("mail meta"));

    if (!token_) {
        co_await embedSignIn();
        co_return;
    }
    const std::optional<Me> me = co_await refreshMe();
    if (!self || sessionGeneration_ != generation || me) co_return;
    // A refused token repaired by a new ticket sign-in on the way: this load
    // was dropped as stale, but the session it asked for is there.
    if (signedIn()) co_return;
    // The token went away during the profile load without a session taking its place, so one
    // ticket sign-in is tried.
    if (!token_) {
        co_await embedSignIn();
        co_return;
    }
    // The token is still held but the profile did not load. refreshMe() does not pass on the
    // cause, so the failure is recorded as "network" whatever it was.
    setLastError(std::make_exception_ptr(ApiError(0, QStringLiteral("network"))));
}

QCoro::Task<bool> AppState::embedSignIn() {
    if (!signInRun_.valid()) {
        const quint64 id = ++signInRunId_;
        auto run = SharedRun<bool>::start(signInThenForget(id));
        // A task runs at once up to its first real wait, so the run may be over before signInRun_
        // is set and can no longer clear it. Such a run is handed out but not kept; otherwise
        // later calls would get its old result.
        if (!run.done()) signInRun_ = run;
        else return run.wait();
    }
    return signInRun_.wait();
}

QCoro::Task<bool> AppState::signInThenForget(quint64 run) {
    QPointer<AppState> self(this);
    const bool ok = co_await _embedSignIn();
    // A run clears only its own slot. If run 1 is overtaken by a wipe and run 2 has begun, 1
    // differs from signInRunId_ and run 2 stays.
    if (self && signInRunId_ == run && signInRun_.valid()) {
        signInRun_ = {};
        notify();
    }
    co_return ok;
}

QCoro::Task<bool> AppState::_embedSignIn() {
    if (!host_) co_return false;
    QPointer<AppState> self(this);
    OrmailHost *host = host_;
    const int generation = sessionGeneration_;
    // `self` is tested first, so the generation is read only while the object exists.
    const auto overtaken = [&] { return !self || sessionGeneration_ != generation; };
    try {
        auto minting = host->mintTicket();
        const QString ticket = co_await std::move(minting);
        if (overtaken()) co_return false;
        const QString device = co_await deviceId();
        if (overtaken()) co_return false;
        Api::PostOptions options;
        // The exchange carries no bearer token, so a 401 to it does not start another sign-in from
        // _send().
        options.auth = false;
        options.json = Json{{"ott", ticket.toStdString()},
                            {"deviceId", device.toStdString()},
                            {"deviceName", host->deviceName().toStdString()},
                            {"platform", kPlatform.toStdString()},
                            {"appVersion", host->hostVersion().toStdString()}};
        auto exchanging = api().post(QStringLiteral("auth/sso/exchange"), options);
        const Json reply = co_await std::move(exchanging);
        if (overtaken()) co_return false;
        const QString token = _s(member(reply, "token"));
        // An accepted exchange without a token counts as refused; the handler below records it as
        // the last error.
        if (token.isEmpty()) throw ApiError(401, QStringLiteral("invalid_code"));
        lastError_ = nullptr;
        // The owner is written before the token. Stopping between the two leaves no new token
        // under the previous owner's name, which the check in _startEmbedded() depends on.
        co_await secureWrite(_k(QStringLiteral("owner")), host->owner());
        if (overtaken()) co_return false;
        co_await setToken(token);
        if (!self) co_return false;
        // Success means a loaded profile: when the token was accepted but the profile request
        // failed, the result is false and the token stays for embedRetry().
        co_return me_.has_value();
    } catch (...) {
        // The failure of an overtaken run belongs to the old session and must not show up as the
        // new one's error.
        if (overtaken()) co_return false;
        setLastError(std::current_exception());
        co_return false;
    }
}

QCoro::Task<QString> AppState::deviceId() {
    if (cachedDeviceId_) co_return QString(*cachedDeviceId_);
    QPointer<AppState> self(this);
    const QString key = _k(QStringLiteral("device_id"));
    std::optional<QString> id = co_await secureRead(key);
    if (!self) co_return id.value_or(QString());
    if (cachedDeviceId_) co_return QString(*cachedDeviceId_);  // another call made it meanwhile
    if (!id || id->isEmpty()) {
        // The 16 random bytes become 32 hexadecimal digits, so an embedded id is "zelto-", the
        // platform, "-" and 32 digits.
        id = (host_ ? QStringLiteral("zelto-") : QString()) + kPlatform + QLatin1Char('-') + randomHex(16);
        co_await secureWrite(key, *id);
        if (!self) co_return *id;
        if (cachedDeviceId_) co_return QString(*cachedDeviceId_);
    }
    cachedDeviceId_ = id;
    co_return *id;
}

QCoro::Task<void> AppState::embedRetry() {
    QPointer<AppState> self(this);
    setLastError(nullptr);
    // A token still held is tried first, and no new ticket is asked for when the profile loads
    // with it.
    if (token_) {
        const std::optional<Me> me = co_await refreshMe();
        if (!self || me) co_return;
    }
    co_await embedSignIn();
}

QCoro::Task<void> AppState::wipeEmbedded() {
    // A new session generation: late steps of the old one leave the new one alone.
    ++sessionGeneration_;
    beginMailIdentityChange();
    QPointer<AppState> self(this);
    MailImagePrefs::I().reset();
    try {
        co_await _wipeStore();
        if (!self) co_return;
        // Emptying both slots lets the next start and sign-in run anew instead of joining the
        // finished session's runs. host_ stays set.
        startRun_ = {};
        signInRun_ = {};
        setTokenValue(std::nullopt);
        me_.reset();
        lastError_ = nullptr;
        notify();
    } catch (...) {
        if (self) endMailIdentityChange(false);
        throw;
    }
    endMailIdentityChange(false);
}

QCoro::Task<void> AppState::_wipeStore() {
    QPointer<AppState> self(this);
    // The embedded prefix is spelled out, so these keys are meant whether or not a host is set.
    // The device id is left in place and serves the next sign-in as well.
    co_await secureRemove(kEmbedPrefix + QStringLiteral("token"));
    co_await secureRemove(kEmbedPrefix + QStringLiteral("owner"));
    if (!self) co_return;
    cache_.clear();
}

} // namespace ormail_kit
