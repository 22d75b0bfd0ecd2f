#pragma once
// The mail kit's bridges to services outside its own REST client: the back
// office's mail endpoint for the mail user's notification preferences (with
// a token of its own, "saas_token" in the secure store), the
// notification-settings kit's backend over it, and the kit's own what's-new
// controller.

#include "ormail_kit/src/core/json_read.h"

#include "orvane_push_kit/orvane_push_backend.h"
#include "orvane_whats_new/orvane_whats_new.h"

#include "framework/clock.h"
#include "platform/api_transport.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <memory>
#include <optional>

namespace ormail_kit {

// The back office's origin; ZELTO_REVAVE_BASE replaces it for development and tests.
inline constexpr const char *kRevaveBaseUrl = "https://revave.orvane.jp";
// The distribution channel of this build, sent as "X-Ormail-Dist".
inline constexpr const char *kDistHeader = "store";

class SaasApi {
public:
    static constexpr framework::Duration kConnectTimeout{15000};
    static constexpr framework::Duration kReceiveTimeout{60000};
    static inline const QString kPath = QStringLiteral("api/ormail/saas.php");
    static inline const QString kSecureKey = QStringLiteral("saas_token");

    // The one instance, made on first use.
    static SaasApi &instance();
    // Forgets the instance (its token), for tests.
    static void resetForTests();

    // The back office's origin without a trailing slash (an override only when https or loopback).
    static QString baseUrl();
    // The absolute address of `path` on the back office.
    static QUrl url(const QString &path);

    // The back-office token, none when none was stored or after a 401.
    const std::optional<QString> &token() const { return token_; }
    // The language the back office is told: ja, pt or en of the kit's language.
    static QString lang();
    // The headers of every request, in order.
    platform::HeaderList headers() const;

    // Reads the token from the secure store; a read failure leaves none.
    QCoro::Task<void> load();
    // POSTs {"changes": changes, "lang": …}; the reply map.
    QCoro::Task<Json> saveNotifyPrefs(Json changes);
    // The endpoint with action "notify_prefs": a GET, or with `post` a POST
    // of `json`'s entries followed by "lang". A reply other than 2xx, or one
    // with "ok" false, fails with ApiError (a 401 forgets the token first);
    // no reply fails with ApiError 0 "network". A reply that is not a JSON
    // object reads as an empty map.
    QCoro::Task<Json> _call(std::optional<Json> json = std::nullopt, bool post = false);
    // Forgets the token and deletes it from the secure store (a failure there is ignored).
    QCoro::Task<void> _setToken();

private:
    SaasApi() = default;
    platform::HttpClient &http();

    std::optional<QString> token_;
    std::unique_ptr<platform::HttpClient> http_;
};

// The notification-settings kit's backend for the mail user, through SaasApi::instance().
class OrmailSaasPushBackend final : public orvane_push_kit::OrvanePushBackend {
public:
    // The reply of a GET of the preferences.
    QCoro::Task<Json> prefs() override;
    // saveNotifyPrefs with `changes`; `lang` is not used (the call sends the kit's own).
    QCoro::Task<Json> savePrefs(Json changes, QString lang) override;
};

// The mail kit's what's-new controller ("ormail", at most 3 releases, 4 s),
// made on first use.
orvane_whats_new::OrvaneWhatsNew &whatsNew();

} // namespace ormail_kit
