/*
 * Works out which release notes a user should see by comparing the running version with a marker
 * kept in the preferences. check() reads the marker and the opt-out, then filters what load() has
 * put together from the bundled notes, the stored server copy and a fresh answer. The marker moves
 * on through markSeen(), or through prime() while the preferences are still empty. Several
 * coroutines take alive_ as a weak pointer before they suspend and test it afterwards, because the
 * controller can be destroyed while they wait.
 */
#include "orvane_whats_new/orvane_whats_new.h"

#include "orvane_whats_new/whats_new_http.h"

#include "framework/task.h"
#include "platform/package_info.h"
#include "platform/preferences.h"

#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QUrlQuery>

#include <stdexcept>

namespace orvane_whats_new {

Q_LOGGING_CATEGORY(lcWhatsNew, "orvane_whats_new")

namespace {

// Besides naming the keys, the prefix lets hasOtherPrefs() tell this feature's own entries from
// the rest of the application's.
const QString kKeyPrefix = QStringLiteral("orvane_whats_new.");
// Device languages accepted even when the notes are not translated into them. The order has no
// effect, as the list is only searched.
const QStringList kKitLanguages = {QStringLiteral("ja"), QStringLiteral("pt"), QStringLiteral("en"), QStringLiteral("tl"),
                                   QStringLiteral("zh"), QStringLiteral("vi"), QStringLiteral("es")};

// Cuts the build number, so "2.3.0+45" becomes "2.3.0"; text without a plus sign comes back whole.
QString baseOf(const QString &version) { return version.section(QLatin1Char('+'), 0, 0); }

// Throwing unwinds the coroutine before it touches a member of the destroyed controller, and the
// awaiting caller receives the exception.
void throwIfGone(const std::weak_ptr<int> &alive) {
    if (alive.expired()) throw std::runtime_error("the what's-new controller is gone");
}

} // namespace

OrvaneWhatsNew::OrvaneWhatsNew(Config config) : config_(std::move(config)) {}

QString OrvaneWhatsNew::seenKey() const { return kKeyPrefix + config_.appKey + QStringLiteral(".seen"); }
QString OrvaneWhatsNew::optOutKey() const { return kKeyPrefix + config_.appKey + QStringLiteral(".opt_out"); }
QString OrvaneWhatsNew::serverCacheKey() const { return kKeyPrefix + config_.appKey + QStringLiteral(".server_cache"); }

// Preferences outside the prefix are taken as proof of earlier use. Keys under the prefix do not
// count, whatever the app key.
bool OrvaneWhatsNew::hasOtherPrefs() const {
    const QStringList keys = platform::Preferences::I().keys();
    return std::any_of(keys.begin(), keys.end(), [](const QString &k) { return !k.startsWith(kKeyPrefix); });
}

QCoro::Task<void> OrvaneWhatsNew::prime() {
    try {
        // An existing marker must stay as it is, or the notes since that version would be lost.
        // Other preferences without a marker point to an update, which check() handles by offering
        // the running version's notes.
        if (platform::Preferences::I().containsKey(seenKey()) || hasOtherPrefs()) co_return;
        const platform::PackageInfo info = co_await platform::PackageInfo::load();
        platform::Preferences::I().setString(seenKey(), info.version + QLatin1Char('+') + info.buildNumber);
    } catch (...) {
        qCWarning(lcWhatsNew).noquote() << "orvane_whats_new: prime —" << framework::describeError(std::current_exception());
    }
}

// The returned text is a copy: returning the member itself would move it out.
QCoro::Task<QString> OrvaneWhatsNew::currentVersion() {
    if (version_) co_return QString(*version_);
    const std::weak_ptr<int> alive = alive_;
    const platform::PackageInfo info = co_await platform::PackageInfo::load();
    throwIfGone(alive);
    version_ = info.version + QLatin1Char('+') + info.buildNumber;
    co_return QString(*version_);
}

QCoro::Task<std::optional<QByteArray>> OrvaneWhatsNew::fetchServer() {
    const std::weak_ptr<int> alive = alive_;
    // The server is asked with the version alone; the build number is cut off.
    const QString version = baseOf(co_await currentVersion());
    throwIfGone(alive);
    QUrl url = config_.endpoint;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("app"), config_.appKey);
    query.addQueryItem(QStringLiteral("version"), version);
    query.addQueryItem(QStringLiteral("history"), QStringLiteral("1"));
    url.setQuery(query);
    WhatsNewHttpResult answer = co_await whatsNewGet(url, config_.timeout, config_.timeout);
    throwIfGone(alive);
    QString failure = answer.failure;
    const QByteArray body = answer.body;
    // An answer that parses to no releases counts as a failure, so load() never replaces a useful
    // stored copy with it.
    if (failure.isEmpty() && WhatsNewData::parse(body).releases.isEmpty()) failure = QStringLiteral("no releases");
    if (!failure.isEmpty()) {
        qCDebug(lcWhatsNew).noquote() << "orvane_whats_new: server —" << failure;
        co_return std::nullopt;
    }
    co_return body;
}

QCoro::Task<WhatsNewData> OrvaneWhatsNew::load(bool refresh) {
    if (data_ && !refresh) co_return WhatsNewData(*data_);
    const std::weak_ptr<int> alive = alive_;
    WhatsNewData data;
    QFile asset(QFileInfo(config_.assetPath).isAbsolute() ? config_.assetPath : QStringLiteral(":/") + config_.assetPath);
    // A missing asset is not fatal: data stays empty and the stored copy or the server can still
    // fill it.
    if (!asset.open(QIODevice::ReadOnly)) {
        qCWarning(lcWhatsNew).noquote() << "orvane_whats_new: no " + config_.assetPath + " (" + asset.errorString() +
                                               ") — run the build through release.sh";
    } else {
        data = WhatsNewData::parse(asset.readAll());
    }
    if (const auto stored = platform::Preferences::I().getString(serverCacheKey()))
        data = data.mergedWith(WhatsNewData::parse(stored->toUtf8()));
    const std::optional<QByteArray> body = co_await fetchServer();
    throwIfGone(alive);
    if (body) {
        // The raw body is stored, so a later run without a server answer can still parse and merge
        // it.
        platform::Preferences::I().setString(serverCacheKey(), QString::fromUtf8(*body));
        data = data.mergedWith(WhatsNewData::parse(*body));
    }
    // Also kept when the server gave nothing, so later calls without refresh do not ask it again.
    data_ = data;
    co_return data;
}

QCoro::Task<WhatsNewDecision> OrvaneWhatsNew::check() {
    const std::weak_ptr<int> alive = alive_;
    const QString current = co_await currentVersion();
    throwIfGone(alive);
    const std::optional<QString> seen = platform::Preferences::I().getString(seenKey());
    // The whole string is compared, build number included. Going from "2.3.0+45" to "2.3.0+46"
    // passes this line but ends as "no_content", because the comparison below uses the base
    // versions.
    if (seen && *seen == current) co_return WhatsNewDecision{QStringLiteral("same"), {}};
    if (!seen && !hasOtherPrefs()) co_return WhatsNewDecision{QStringLiteral("first_install"), {}};
    // Tested before load(), so a user who opted out causes no request to the server.
    if (co_await optedOut()) co_return WhatsNewDecision{QStringLiteral("opted_out"), {}};
    throwIfGone(alive);

    const WhatsNewData data = co_await load();
    throwIfGone(alive);
    const QString currentBase = baseOf(current);
    WhatsNewDecision decision{QStringLiteral("no_content"), {}};
    for (const WhatsNewRelease &release : data.releases) {
        if (decision.releases.size() >= config_.maxReleases) break;
        // The server may already describe versions newer than the installed one; those are held
        // back until the update arrives.
        if (release.items.isEmpty() || compareVersions(release.version, currentBase) > 0) continue;
        // With "1.2.0+7" seen and 1.4.0 running, 1.3.0 and 1.4.0 are due but 1.2.0 is not. Without
        // a marker only 1.4.0 is due.
        const bool due = seen ? compareVersions(release.version, baseOf(*seen)) > 0
                              : compareVersions(release.version, currentBase) == 0;
        if (due) decision.releases << release;
    }
    if (!decision.releases.isEmpty()) decision.reason = QStringLiteral("show");
    co_return decision;
}

QCoro::Task<void> OrvaneWhatsNew::markSeen() {
    const std::weak_ptr<int> alive = alive_;
    const QString current = co_await currentVersion();
    throwIfGone(alive);
    platform::Preferences::I().setString(seenKey(), current);
}

QString OrvaneWhatsNew::resolveLanguage(const QSet<QString> &available) const {
    const std::optional<QString> chosen = config_.language ? config_.language() : std::nullopt;
    // A choice that normalizes to nothing falls through to the device language; any other choice
    // is returned even if no notes exist in it.
    if (chosen) {
        const QString lang = normalizeLang(*chosen);
        if (!lang.isEmpty()) return lang;
    }
    const QString device = normalizeLang(QLocale().name());
    if (kKitLanguages.contains(device) || available.contains(device)) return device;
    return QStringLiteral("ja");
}

// A missing entry counts as not opted out.
QCoro::Task<bool> OrvaneWhatsNew::optedOut() { co_return platform::Preferences::I().getBool(optOutKey()).value_or(false); }

QCoro::Task<void> OrvaneWhatsNew::setOptedOut(bool value) {
    platform::Preferences::I().setBool(optOutKey(), value);
    co_return;
}

std::optional<QString> OrvaneWhatsNew::imageRef(const WhatsNewItem &item) const {
    if (item.image.isEmpty()) return std::nullopt;
    if (item.image.startsWith(u"http://") || item.image.startsWith(u"https://") || item.image.startsWith(u"assets/"))
        return item.image;
    // The two parts are joined without a separator, so imageBase has to end in a slash:
    // "assets/news/" and "a.png" give "assets/news/a.png".
    return config_.imageBase + item.image;
}

} // namespace orvane_whats_new
