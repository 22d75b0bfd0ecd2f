/*
 * Speaks to the back office's endpoint for notification preferences and turns each reply into a
 * map or an ApiError. The push backend's two methods go through the single SaasApi to _call, which
 * takes its headers and token from that instance. load() has to finish before a call for the
 * stored token to go out; until then requests carry no Authorization. A 401 clears the token for
 * the calls that follow.
 */
#include "ormail_kit/src/core/saas_api.h"

#include "ormail_kit/src/core/api.h"
#include "ormail_kit/src/core/api_error.h"
#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/l10n/lang.h"

#include "framework/json_parse.h"
#include "platform/secure_store.h"

#include <QUrlQuery>

namespace ormail_kit {

namespace {

// Returned by reference, so that instance() can fill the pointer and resetForTests() can empty it.
SaasApi *&saasSlot() {
    static SaasApi *instance = nullptr;
    return instance;
}

} // namespace

SaasApi &SaasApi::instance() {
    SaasApi *&s = saasSlot();
    if (!s) s = new SaasApi;  // lives for the whole process
    return *s;
}

// References taken from instance() before this call no longer point to a live object.
void SaasApi::resetForTests() {
    delete saasSlot();
    saasSlot() = nullptr;
}

QString SaasApi::baseUrl() { return kitServiceBase("ZELTO_REVAVE_BASE", kRevaveBaseUrl); }

QUrl SaasApi::url(const QString &path) {
    // Leading slashes are dropped because one is added below: "/api/x" and "api/x" give the same
    // address.
    QStringView rest(path);
    while (rest.startsWith(QLatin1Char('/'))) rest = rest.mid(1);
    return QUrl(baseUrl() + QLatin1Char('/') + rest.toString());
}

QString SaasApi::lang() { return QLang::saasCode(AppState::I().effectiveLanguage()); }

platform::HeaderList SaasApi::headers() const {
    platform::HeaderList out;
    out.emplaceBack("Accept", "application/json");
    out.emplaceBack("X-Ormail-Platform", "android");
    out.emplaceBack("X-Ormail-Dist", kDistHeader);
    out.emplaceBack("X-Ormail-Lang", lang().toUtf8());
    // baseUrl() is https or loopback, so the token never travels in clear.
    if (token_) out.emplaceBack("Authorization", "Bearer " + token_->toUtf8());
    return out;
}

platform::HttpClient &SaasApi::http() {
    if (!http_) http_ = std::make_unique<platform::HttpClient>();
    return *http_;
}

QCoro::Task<void> SaasApi::load() {
    try {
        token_ = co_await platform::SecureStore::I().read(kSecureKey);
    } catch (const std::exception &) {
        token_.reset();
    }
}

QCoro::Task<Json> SaasApi::saveNotifyPrefs(Json changes) {
    return _call(Json{{"changes", std::move(changes)}}, true);
}

QCoro::Task<Json> SaasApi::_call(std::optional<Json> json, bool post) {
    const QString code = lang();
    platform::HttpRequest req;
    req.headers = headers();
    req.connectTimeout = kConnectTimeout;
    req.receiveTimeout = kReceiveTimeout;
    QUrl address = url(kPath);
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("action"), QStringLiteral("notify_prefs"));
    if (post) {
        // "lang" is written last, so it replaces an entry of that name in `json`. Without an
        // object in `json` the body holds "lang" alone.
        Json body = Json::object();
        if (json && json->is_object())
            for (const auto &[key, value] : json->items()) body[key] = value;
        body["lang"] = code.toStdString();
        req.method = "POST";
        req.headers.emplaceBack("Content-Type", "application/json");
        req.body = QByteArray::fromStdString(body.dump());
    } else {
        query.addQueryItem(QStringLiteral("lang"), code);
    }
    // The action travels in the query for a POST too; only "lang" moves between query and body.
    address.setQuery(query);
    req.url = address;

    platform::HttpResponse resp;
    try {
        resp = co_await http().send(std::move(req));
    } catch (const platform::HttpFailure &f) {
        throw ApiError(0, QStringLiteral("network"), f.message(), Json::object());
    }
    Json map = Json::object();
    if (Json parsed = framework::parseOutsideJson<Json>(std::string_view(resp.body.constData(), size_t(resp.body.size())));
        parsed.is_object())
        map = std::move(parsed);
    // This branch does not return: after the token is gone, control falls to the throw below, with
    // the 401's own code and message.
    if (resp.status == 401) {
        co_await SaasApi::instance()._setToken();
    } else if (resp.status >= 200 && resp.status < 300 && !(member(map, "ok").is_boolean() && !member(map, "ok").get<bool>())) {
        co_return map;
    }
    // Without an "error" the code comes from the status: a bare 500 gives "http_500".
    const Json &error = member(map, "error");
    throw ApiError(resp.status, error.is_null() ? QStringLiteral("http_") + QString::number(resp.status) : _s(error), _s(member(map, "message")), map);
}

QCoro::Task<void> SaasApi::_setToken() {
    // Cleared before the wait, so a request built while the store is still deleting already goes
    // without it.
    token_.reset();
    try {
        co_await platform::SecureStore::I().remove(kSecureKey);
    } catch (const std::exception &) {
        // the token is forgotten all the same
    }
}

QCoro::Task<Json> OrmailSaasPushBackend::prefs() { return SaasApi::instance()._call(); }

QCoro::Task<Json> OrmailSaasPushBackend::savePrefs(Json changes, QString) {
    return SaasApi::instance().saveNotifyPrefs(std::move(changes));
}

orvane_whats_new::OrvaneWhatsNew &whatsNew() {
    // The address is worked out once, here, while the language is asked for through the function
    // whenever the controller needs it.
    static auto *instance = new orvane_whats_new::OrvaneWhatsNew({
        QStringLiteral("ormail"),
        [] { return AppState::I().language(); },
        SaasApi::url(QStringLiteral("api/whats_new")),
        QStringLiteral("assets/whats_new/whats_new.json"),
        QStringLiteral("assets/whats_new/"),
        3,
        framework::Duration(4000),
    });
    return *instance;
}

} // namespace ormail_kit
