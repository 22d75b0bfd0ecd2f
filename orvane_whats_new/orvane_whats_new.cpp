#include "orvane_whats_new/orvane_whats_new.h"

#include "orvane_whats_new/whats_new_dialog.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "platform/package_info.h"
#include "platform/preferences.h"

#include <QCoro/QCoroSignal>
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

const QString kKeyPrefix = QStringLiteral("orvane_whats_new.");
const QStringList kKitLanguages = {QStringLiteral("ja"), QStringLiteral("pt"), QStringLiteral("en"), QStringLiteral("tl"),
                                   QStringLiteral("zh"), QStringLiteral("vi"), QStringLiteral("es")};

QString baseOf(const QString &version) { return version.section(QLatin1Char('+'), 0, 0); }

void throwIfGone(const std::weak_ptr<int> &alive) {
    if (alive.expired()) throw std::runtime_error("the what's-new controller is gone");
}

} // namespace

OrvaneWhatsNew::OrvaneWhatsNew(Config config) : config_(std::move(config)) {}

QString OrvaneWhatsNew::seenKey() const { return kKeyPrefix + config_.appKey + QStringLiteral(".seen"); }

bool OrvaneWhatsNew::hasOtherPrefs() const {
    const QStringList keys = platform::Preferences::I().keys();
    return std::any_of(keys.begin(), keys.end(), [](const QString &k) { return !k.startsWith(kKeyPrefix); });
}

QCoro::Task<void> OrvaneWhatsNew::prime() {
    try {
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

QCoro::Task<WhatsNewData> OrvaneWhatsNew::fetch() {
    const std::weak_ptr<int> alive = alive_;
    const QString version = baseOf(co_await currentVersion());
    throwIfGone(alive);
    QUrl url = config_.endpoint;
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("app"), config_.appKey);
    query.addQueryItem(QStringLiteral("version"), version);
    query.addQueryItem(QStringLiteral("history"), QStringLiteral("1"));
    url.setQuery(query);
    const framework::Duration limit = config_.timeout;

    // The client, the time limit and the reply belong to this request alone.
    QNetworkAccessManager client;
    bool timedOut = false;
    QPointer<QNetworkReply> reply;
    framework::Timer deadline([&timedOut, &reply] {
        timedOut = true;
        if (reply) reply->abort();
    });
    reply = client.get(QNetworkRequest(url));
    const std::unique_ptr<QNetworkReply> owned(reply.data());
    // Each step (connecting, the answer's head, every piece of the body) has its own limit.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [&deadline, limit] { deadline.start(limit); });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [&deadline, limit] { deadline.start(limit); });
    deadline.start(limit);
    if (!reply->isFinished()) co_await qCoro(reply.data(), &QNetworkReply::finished);
    deadline.stop();
    throwIfGone(alive);

    if (timedOut) throw std::runtime_error(QStringLiteral("no answer within %1 ms").arg(limit.count()).toStdString());
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status == 0) throw std::runtime_error(reply->errorString().toStdString());
    if (status != 200) throw std::runtime_error("HTTP " + std::to_string(status));
    WhatsNewData data = WhatsNewData::parse(reply->readAll());
    if (data.releases.isEmpty()) throw std::runtime_error("the feed holds no releases");
    co_return data;
}

QCoro::Task<WhatsNewDecision> OrvaneWhatsNew::check() {
    const std::weak_ptr<int> alive = alive_;
    const QString current = co_await currentVersion();
    throwIfGone(alive);
    const std::optional<QString> seen = platform::Preferences::I().getString(seenKey());
    if (seen && *seen == current) co_return WhatsNewDecision{QStringLiteral("same"), {}};
    if (!seen && !hasOtherPrefs()) co_return WhatsNewDecision{QStringLiteral("first_install"), {}};

    const WhatsNewData data = co_await fetch();
    throwIfGone(alive);
    const QString currentBase = baseOf(current);
    WhatsNewDecision decision{QStringLiteral("no_content"), {}};
    for (const WhatsNewRelease &release : data.releases) {
        if (decision.releases.size() >= config_.maxReleases) break;
        if (release.items.isEmpty() || compareVersions(release.version, currentBase) > 0) continue;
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
    if (chosen) {
        const QString lang = normalizeLang(*chosen);
        if (!lang.isEmpty()) return lang;
    }
    const QString device = normalizeLang(QLocale::system().name());
    if (kKitLanguages.contains(device) || available.contains(device)) return device;
    return QStringLiteral("ja");
}

QCoro::Task<void> OrvaneWhatsNew::showIfDue(QWidget *context) {
    const QPointer<QWidget> ctx(context);
    const std::weak_ptr<int> alive = alive_;
    const WhatsNewDecision decision = co_await check();
    if (alive.expired() || decision.reason == u"same") co_return;
    if (decision.reason == u"show") {
        framework::Navigator *nav = ctx ? framework::Navigator::of(ctx) : nullptr;
        if (ctx && !nav) nav = framework::Navigator::root();
        if (!nav) co_return;  // nowhere to show them: they stay due
        QSet<QString> languages;
        for (const WhatsNewRelease &release : decision.releases)
            for (const WhatsNewItem &item : release.items)
                for (const auto &entry : item.text.values) languages.insert(entry.first);
        const QPixmap below = nav->currentPage() ? nav->currentPage()->grab() : QPixmap();
        auto shown = nav->push(new WhatsNewDialog(decision.releases, resolveLanguage(languages), below),
                               QStringLiteral("whats_new"));
        co_await std::move(shown);
        if (alive.expired()) co_return;
    }
    co_await markSeen();
}

} // namespace orvane_whats_new
