#include "zelto/widgets/net_image.h"

#include "zelto/core/api.h"
#include "zelto/core/config.h"
#include "zelto/core/models/json_read.h"

#include "framework/guard.h"
#include "framework/image_cache.h"
#include "framework/task.h"

#include <QPixmap>

namespace zelto {

namespace {

QCoro::Task<QByteArray> fetchImage(QUrl url) {
    HttpRequest req;
    req.url = url;
    // The client's own rule: the token goes only to its own servers.
    auto send = Api::I().send(std::move(req));
    const HttpResponse response = co_await std::move(send);
    if (response.status < 200 || response.status > 299)
        throw ApiException(response.status, QStringLiteral("HTTP %1").arg(response.status));
    co_return response.body;
}

} // namespace

NetImage::NetImage(QWidget *parent) : QLabel(parent) {
    setObjectName(QStringLiteral("net-image"));
    setAlignment(Qt::AlignCenter);
}

QString NetImage::cacheKey(const QString &url) { return stableImageCacheKey(AppConfig::absChat(url)); }

void NetImage::setUrl(const QString &url) {
    if (url == url_) return;
    url_ = url;
    loaded_ = false;
    clear();
    const QString address = AppConfig::absChat(url);
    key_ = address.isEmpty() ? QString() : stableImageCacheKey(address);
    if (key_.isEmpty()) return;
    if (framework::ImageCache::I().contains(key_) && showFile(framework::ImageCache::I().pathFor(key_))) return;
    framework::detach(load(address, key_), QStringLiteral("net image"));
}

QCoro::Task<void> NetImage::load(QString address, QString key) {
    const QUrl target(address);
    auto obtain = framework::ImageCache::I().obtain(key, [target] { return fetchImage(target); });
    std::optional<QString> path;
    try {
        auto waiting = framework::guarded(this, std::move(obtain));
        path = co_await std::move(waiting);
    } catch (...) {
        co_return;  // nothing shown; a later setUrl tries again
    }
    if (!path || key != key_) co_return;  // gone, or showing another address now
    showFile(*path);
}

bool NetImage::showFile(const QString &path) {
    QPixmap pixmap(path);
    if (pixmap.isNull()) return false;
    setPixmap(pixmap);
    loaded_ = true;
    return true;
}

} // namespace zelto
