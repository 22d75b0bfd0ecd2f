/*
 * Turns picture requests from painting code into background loads and remembers their results. A
 * request returns at once with whatever is known; the first one for a key starts a hidden
 * NetImage, whose state change leads to finish(), which stores the image, drops the loader and
 * emits changed() so that the caller asks again. entries_ and order_ hold the same keys and must
 * change together.
 */
#include "zelto/screens/chat_room/chat_room_images.h"

#include "zelto/core/config.h"

#include <QUrl>
#include <QUrlQuery>

namespace zelto {
namespace {

// The address a notification photo's access gives (the back office's chat
// media endpoint for a notification image): the only one, besides the chat
// server's own, that an authorised picture is fetched with the chat headers.
bool isRoomPhotoAccessAddress(const QString &address) {
    const QUrl url(address, QUrl::StrictMode);
    const QUrl endpoint(AppConfig::revave(QStringLiteral("api/mobile/chat_media.php")));
    // Every part must match the endpoint. port(-1) gives -1 when no port is written, so an address
    // that spells out :443 does not match an endpoint without it.
    return url.isValid() && url.scheme() == endpoint.scheme() && url.host().compare(endpoint.host(), Qt::CaseInsensitive) == 0 &&
           url.port(-1) == endpoint.port(-1) && url.path() == endpoint.path() && url.userInfo().isEmpty() &&
           !url.hasFragment() && QUrlQuery(url).queryItemValue(QStringLiteral("kind")) == u"notification_image";
}

} // namespace

ChatRoomImages::ChatRoomImages(QObject *parent) : QObject(parent), holder_(std::make_unique<QWidget>()) {}

ChatRoomImages::~ChatRoomImages() = default;

BubbleImages::Picture ChatRoomImages::picture(const QString &url, QSize box, ImageFit fit, bool withAuth) {
    return load(url, box, fit, withAuth, 0);
}

BubbleImages::Picture ChatRoomImages::tilePicture(const QString &url, QSize box, int decodeWidth) {
    return load(url, box, ImageFit::Cover, false, decodeWidth);
}

BubbleImages::Picture ChatRoomImages::load(const QString &url, QSize box, ImageFit fit, bool withAuth, int decodeWidth) {
    // An empty box is answered without an entry, so the same address loads normally once it has a
    // real size.
    if (url.isEmpty() || box.isEmpty()) return {State::Failed, {}};
    const QString key = QStringLiteral("%1|%2x%3|%4|%5|%6").arg(url).arg(box.width()).arg(box.height())
                            .arg(fit == ImageFit::Cover ? 1 : 0).arg(withAuth ? 1 : 0).arg(decodeWidth);
    if (const auto it = entries_.constFind(key); it != entries_.constEnd()) return it->picture;

    // Eviction follows the order of insertion, not of use: the 401st key pushes out the first,
    // even if its load is still running.
    while (static_cast<int>(order_.size()) >= kKept) {
        const auto gone = entries_.take(order_.front());
        if (gone.loader) gone.loader->deleteLater();
        order_.pop_front();
    }
    auto *loader = new NetImage(holder_.get());
    loader->setBox(box.width(), box.height());
    loader->setFit(fit);
    loader->setWithAuth(withAuth);
    if (withAuth && isRoomPhotoAccessAddress(url)) loader->setAuthAddress(url);
    loader->setCacheWidth(decodeWidth > 0 ? decodeWidth : box.width());
    Entry &entry = entries_[key];
    entry.loader = loader;
    order_.push_back(key);
    // The entry and this connection must exist before the address is set, since a loader that
    // finishes during that call would otherwise go unnoticed.
    connect(loader, &NetImage::stateChanged, this, [this, key] { finish(key); });
    const bool web = url.startsWith(QLatin1String("http")) || !url.startsWith(u'/');
    if (web) loader->setUrl(url);
    else loader->setLocalFile(url);
    // The entry is looked up afresh because changed() may already have run and its listeners may
    // have altered the hash, leaving the earlier reference stale.
    if (entries_.contains(key) && entries_[key].picture.state == State::Loading) return {State::Loading, {}};
    return entries_.value(key).picture;
}

void ChatRoomImages::finish(const QString &key) {
    const auto it = entries_.find(key);
    if (it == entries_.end() || !it->loader) return;
    NetImage *loader = it->loader;
    switch (loader->state()) {
    case NetImage::State::Shown:
        it->picture = {State::Shown, loader->pixmap().toImage()};
        break;
    case NetImage::State::Failed:
    case NetImage::State::Empty:
        // A failure is kept like a success: the same key is not tried again until it is evicted.
        it->picture = {State::Failed, {}};
        break;
    case NetImage::State::Loading:
        return;
    }
    it->loader = nullptr;
    loader->disconnect(this);
    // Deletion is deferred because this runs inside the loader's own signal.
    loader->deleteLater();
    emit changed();
}

int ChatRoomImages::loading() const {
    int n = 0;
    for (const Entry &e : entries_) n += e.loader ? 1 : 0;
    return n;
}

} // namespace zelto
