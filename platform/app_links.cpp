/*
 * Finds "zelto" links in command lines and passes them on to subscribers. setStartArguments keeps
 * the first link of this start for initialLink and subscribes to the arguments that later starts
 * hand over. Links found there go through arrived, which broadcasts them, or queues them until
 * listen drains the queue.
 */
#include "platform/app_links.h"

#include "framework/app_host.h"

namespace platform {

namespace {
AppLinkSource *installedSource = nullptr;
} // namespace

AppLinks &AppLinks::I() {
    static AppLinks instance;
    return instance;
}

AppLinkSource &AppLinks::source() { return installedSource ? *installedSource : static_cast<AppLinkSource &>(I()); }

void AppLinks::install(AppLinkSource *source) { installedSource = source; }

QList<QUrl> AppLinks::linksIn(const QStringList &args) {
    QList<QUrl> links;
    for (const QString &arg : args) {
        const QUrl url(arg.trimmed(), QUrl::StrictMode);
        if (url.isValid() && url.scheme() == QLatin1String("zelto")) links << url;
    }
    return links;
}

void AppLinks::setStartArguments(const QStringList &args) {
    const QList<QUrl> links = linksIn(args);
    initial_ = links.isEmpty() ? std::nullopt : std::optional<QUrl>(links.first());
    waiting_.clear();  // what came before this start is not for it
    // A repeated call replaces the start link but keeps the existing subscription; a second one
    // would deliver handed-over links twice.
    if (!handedOver_.active())
        handedOver_ = framework::AppHost::I().handedOverArguments().listen([this](const QStringList &handed) {
            for (const QUrl &link : linksIn(handed)) arrived(link);
        });
}

QCoro::Task<std::optional<QUrl>> AppLinks::initialLink() {
    co_return std::optional<QUrl>(initial_);  // a copy: QCoro moves from an lvalue handed to co_return
}

void AppLinks::arrived(const QUrl &link) {
    if (later_.listenerCount() == 0)
        waiting_.push_back(link);
    else
        later_.add(link);
}

framework::Subscription AppLinks::listen(std::function<void(const QUrl &)> fn) {
    framework::Subscription subscription = later_.listen(std::move(fn));
    // Runs after the listener is registered, so the queued links reach it.
    for (QUrl &link : std::exchange(waiting_, {})) later_.add(std::move(link));
    return subscription;
}

} // namespace platform
