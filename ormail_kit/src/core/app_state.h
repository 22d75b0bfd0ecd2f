#pragma once
// The mail kit's one shared state: the service token, the signed-in user,
// the brand, the REST client and the JSON cache, the embedded session with
// its host (start, ticket sign-in, device id, retry, wipe), and the counters
// that keep a send from leaving under another mailbox than the one it was
// written for. Every screen of the kit listens to changed() and rebuilds.
//
// One start and one ticket sign-in run at a time: later callers join the
// running one. Each wipe opens a new session generation; steps of an older
// one that end late (a sign-out still waiting for the service, a sign-in
// still waiting for its ticket) change nothing of the new session.

#include "ormail_kit/ormail_host.h"
#include "ormail_kit/src/core/api.h"
#include "ormail_kit/src/core/brand.h"
#include "ormail_kit/src/core/json_cache.h"
#include "ormail_kit/src/core/me.h"
#include "ormail_kit/src/core/shared_run.h"

#include <QColor>
#include <QObject>

#include <exception>
#include <memory>
#include <optional>

namespace ormail_kit {

class AppState;

// The sending identity at one moment; a send checks it right before it goes out.
struct MailIdentity {
    std::optional<QString> token;
    std::optional<QString> email;
    std::optional<QString> account;
    int generation = 0;

    bool isCurrent(const AppState &state) const;
    // Throws ApiError 409 "mail_identity_changed" unless isCurrent.
    void check(const AppState &state) const;
};

class AppState : public QObject {
    Q_OBJECT
public:
    static constexpr framework::Duration kServerSignOutLimit{6000};
    static inline const QColor kEmbeddedAccent = QColor::fromRgba(0xFF0D6EFD);
    static inline const QString kEmbedPrefix = QStringLiteral("ormail_embed_");
    // The operating system's name as the service knows this client.
    static inline const QString kPlatform = QStringLiteral("windows");

    static AppState &I();
    // Replaces the process-wide state by a fresh one (tests, between cases).
    static void resetForTests();

    AppState();
    ~AppState() override;

    Api &api();
    JsonCache &cache() { return cache_; }

    const std::optional<QString> &token() const { return token_; }
    // Keeps the token; a different one refuses the sends captured before it. Does not notify.
    void setTokenValue(std::optional<QString> token);
    const std::optional<Me> &me() const { return me_; }
    const Brand &brand() const { return brand_; }
    bool pushEnabled() const { return pushEnabled_; }
    const std::optional<QColor> &accent() const { return accent_; }
    const QString &appVersion() const { return appVersion_; }
    const QString &buildNumber() const { return buildNumber_; }
    OrmailHost *host() const { return host_; }
    // The failure of the last embedded start or sign-in.
    std::exception_ptr lastError() const { return lastError_; }
    bool signingIn() const { return signInRun_.valid(); }
    bool started() const { return startRun_.valid(); }
    int sendGeneration() const { return sendGeneration_; }
    int identityChangeDepth() const { return identityChangeDepth_; }
    bool identityReady() const { return identityReady_; }
    int dataVersion() const { return dataVersion_; }
    int sessionEnded() const { return sessionEnded_; }
    // Raised by every wipe of the embedded session.
    int sessionGeneration() const { return sessionGeneration_; }
    // Signed in with a known user.
    bool signedIn() const { return token_.has_value() && me_.has_value(); }

    // The storage key of `key`: with the embedded prefix while a host is set.
    QString _k(const QString &key) const;
    // Host of the service, "|", the active account (the JSON cache's scope).
    QString cacheScope() const;

    QCoro::Task<void> setToken(QString token);
    QCoro::Task<std::optional<Me>> refreshMe();
    QCoro::Task<void> refreshMeta();
    QCoro::Task<void> signOut(bool callServer = true);
    void onUnauthorized();

    void invalidatePendingSends();
    void beginMailIdentityChange();
    void endMailIdentityChange(bool ok);
    MailIdentity captureMailIdentity() const;
    // The account sends go from: the active account, else the e-mail; none without a user.
    std::optional<QString> account() const;
    void bump();
    QCoro::Task<void> setTheme(std::optional<QString> theme);
    QCoro::Task<void> setAccent(std::optional<QColor> accent);
    const std::optional<QString> &theme() const { return theme_; }
    // The chosen interface language (one of the seven), none to follow the device.
    const std::optional<QString> &language() const { return language_; }
    // Normalised; a code outside the seven is none. Kept under "lang" (removed for none).
    QCoro::Task<void> setLanguage(std::optional<QString> code);
    // The chosen language, else the device's.
    QString effectiveLanguage() const;
    // Reads the stored language and theme choices.
    void loadSettings();

    // The embedded session.
    QCoro::Task<void> startEmbedded(OrmailHost *host);
    QCoro::Task<bool> embedSignIn();
    QCoro::Task<void> embedRetry();
    QCoro::Task<QString> deviceId();
    QCoro::Task<void> wipeEmbedded();
    QCoro::Task<void> _wipeStore();

signals:
    void changed();

private:
    QCoro::Task<void> _startEmbedded(OrmailHost *host);
    QCoro::Task<bool> _embedSignIn();
    QCoro::Task<bool> signInThenForget(quint64 run);
    QCoro::Task<void> runWipe();
    QCoro::Task<void> runSignOut(bool callServer, int generation);
    void notify() { emit changed(); }
    void setLastError(std::exception_ptr error);
    // Ends an identity change that a wipe overtook.
    void endOvertakenIdentityChange();

    JsonCache cache_;
    std::unique_ptr<Api> api_;
    std::optional<QString> token_;
    int sendGeneration_ = 0;
    int identityChangeDepth_ = 0;
    bool identityReady_ = false;
    bool profileLoaded_ = false;  // a profile of this token loaded since the last identity change began
    std::optional<Me> me_;
    Brand brand_;
    bool pushEnabled_ = false;
    std::optional<QString> theme_;
    std::optional<QString> language_;
    std::optional<QColor> accent_;
    QString appVersion_ = QStringLiteral("1.0.0");
    QString buildNumber_ = QStringLiteral("1");
    OrmailHost *host_ = nullptr;
    SharedRun<void> startRun_;
    std::exception_ptr lastError_;
    SharedRun<bool> signInRun_;
    quint64 signInRunId_ = 0;
    int dataVersion_ = 0;
    int sessionEnded_ = 0;
    bool signingOut_ = false;
    std::optional<QString> cachedDeviceId_;
    int sessionGeneration_ = 0;
};

} // namespace ormail_kit
