#include "orvane_login_kit/providers.h"

#include "framework/clock.h"

#include "framework/json_parse.h"
#include "framework/task.h"

#include <QCoro/QCoroSignal>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrlQuery>

#include <memory>
#include <stdexcept>

namespace orvane_login_kit {

Q_LOGGING_CATEGORY(lcLoginKit, "orvane_login_kit")

namespace {

const char *const kBuiltInBackOffice = "https://revave.orvane.jp/";
const char *const kProvidersPath = "api/public/login_providers.php";
const char *const kProduct = "zelto";
const char *const kPlatform = "web";

struct CacheEntry {
    framework::TimePoint fetchedAt;
    OrvaneLoginProviders providers;
};

// Request key (product "/" platform) to what was fetched for it. Lives as
// long as the process.
std::map<QString, CacheEntry> &providerCache() {
    static std::map<QString, CacheEntry> cache;
    return cache;
}

QString cacheKey() { return QString::fromLatin1(kProduct) + QLatin1Char('/') + QString::fromLatin1(kPlatform); }

bool isLoopback(const QString &host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool exactlyTrue(const Json &object, const char *key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Restarts the time limit whenever the request shows life: the connect
// limit until the request is out, then the receive limit between pieces of
// the answer.
class ReplyWatch : public QObject {
public:
    explicit ReplyWatch(QNetworkReply *reply) : QObject(reply), timer_([this] { expire(); }) {
        timer_.start(OrvaneLoginProviders::kConnectTimeout);
        const auto receiving = [this] { timer_.start(OrvaneLoginProviders::kReceiveTimeout); };
        connect(reply, &QNetworkReply::encrypted, this, receiving);
        connect(reply, &QNetworkReply::requestSent, this, receiving);
        connect(reply, &QNetworkReply::metaDataChanged, this, receiving);
        connect(reply, &QNetworkReply::readyRead, this, receiving);
        connect(reply, &QNetworkReply::finished, this, [this] { timer_.stop(); });
    }
    bool expired() const { return expired_; }

private:
    void expire() {
        expired_ = true;
        if (auto *reply = qobject_cast<QNetworkReply *>(parent())) reply->abort();
    }
    framework::Timer timer_;
    bool expired_ = false;
};

// The reply's body when its status is below 500; throws otherwise.
QCoro::Task<QByteArray> fetchBody(QUrl url) {
    QNetworkAccessManager client;
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const std::unique_ptr<QNetworkReply> reply(client.get(request));
    auto *watch = new ReplyWatch(reply.get());
    const QPointer<ReplyWatch> watching(watch);
    if (!reply->isFinished()) co_await qCoro(reply.get(), &QNetworkReply::finished);
    if (watching && watching->expired()) throw std::runtime_error("no answer in time");
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) throw std::runtime_error(reply->errorString().toStdString());
    if (status.toInt() >= 500) throw std::runtime_error("HTTP " + std::to_string(status.toInt()));
    co_return reply->readAll();
}

} // namespace

QString providerName(OrvaneLoginProvider provider) {
    switch (provider) {
    case OrvaneLoginProvider::revave: return QStringLiteral("revave");
    case OrvaneLoginProvider::google: return QStringLiteral("google");
    case OrvaneLoginProvider::apple: return QStringLiteral("apple");
    case OrvaneLoginProvider::facebook: return QStringLiteral("facebook");
    }
    return {};
}

OrvaneProviderState OrvaneLoginProviders::operator[](OrvaneLoginProvider provider) const {
    const auto it = states_.find(provider);
    return it == states_.end() ? kUndescribedProvider : it->second;
}

OrvaneLoginProviders OrvaneLoginProviders::defaults() {
    return OrvaneLoginProviders({{OrvaneLoginProvider::revave, {true, false}},
                                 {OrvaneLoginProvider::google, {true, false}},
                                 {OrvaneLoginProvider::apple, {false, true}},
                                 {OrvaneLoginProvider::facebook, {false, true}}});
}

OrvaneLoginProviders OrvaneLoginProviders::fromJson(const Json &body) {
    const auto providers = body.is_object() ? body.find("providers") : body.end();
    if (!body.is_object() || providers == body.end() || !providers->is_object()) return defaults();
    std::map<OrvaneLoginProvider, OrvaneProviderState> states;
    for (const OrvaneLoginProvider p : kAllProviders) {
        const auto entry = providers->find(providerName(p).toStdString());
        if (entry == providers->end() || !entry->is_object()) {
            states[p] = kUndescribedProvider;
            continue;
        }
        states[p] = {exactlyTrue(*entry, "enabled"), exactlyTrue(*entry, "soon")};
    }
    return OrvaneLoginProviders(std::move(states));
}

QUrl OrvaneLoginProviders::endpoint() {
    const QString env = qEnvironmentVariable("ZELTO_REVAVE_BASE").trimmed();
    QString base = env.isEmpty() ? QString::fromLatin1(kBuiltInBackOffice) : env;
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    QUrl url(base + QLatin1Char('/') + QString::fromLatin1(kProvidersPath));
    const bool secure = url.scheme() == QLatin1String("https");
    const bool local = url.scheme() == QLatin1String("http") && isLoopback(url.host());
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || !(secure || local)) return {};
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("product"), QString::fromLatin1(kProduct));
    query.addQueryItem(QStringLiteral("platform"), QString::fromLatin1(kPlatform));
    url.setQuery(query);
    return url;
}

void OrvaneLoginProviders::clearCacheForTesting() { providerCache().clear(); }

QCoro::Task<OrvaneLoginProviders> OrvaneLoginProviders::load() {
    const QString key = cacheKey();
    {
        const auto it = providerCache().find(key);
        if (it != providerCache().end() && framework::Clock::I().now() - it->second.fetchedAt < kCacheFor)
            co_return OrvaneLoginProviders(it->second.providers);
    }
    try {
        const QUrl url = endpoint();
        if (url.isEmpty()) throw std::runtime_error("the back-office address is neither https nor local");
        const QByteArray bytes = co_await fetchBody(url);
        const Json body = framework::parseOutsideJson<Json>(bytes.constBegin(), bytes.constEnd());
        if (body.is_object() && exactlyTrue(body, "ok")) {
            OrvaneLoginProviders providers = fromJson(body);
            providerCache()[key] = CacheEntry{framework::Clock::I().now(), providers};
            co_return providers;
        }
        qCDebug(lcLoginKit) << "login providers: the reply is not a usable answer";
    } catch (...) {
        qCDebug(lcLoginKit).noquote() << "login providers:" << framework::describeError(std::current_exception());
    }
    co_return defaults();
}

} // namespace orvane_login_kit
