/*
 * Fetches images through the signed-in REST client and decodes them to the width wanted. The
 * shared image cache sits between the two and yields a file, so the decoding width is not part of
 * the key and one stored download serves several sizes.
 */
#include "ormail_kit/src/core/auth_image.h"
#include "ormail_kit/src/core/app_state.h"

#include "framework/image_cache.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

namespace ormail_kit {

namespace {

constexpr qint64 kMaxPixels = 40'000'000;  // refuse decoding bombs

QCoro::Task<QByteArray> fetchBytes(QString path, Json query) {
    co_return co_await AppState::I().api().bytes(std::move(path), std::move(query));
}

} // namespace

QImage AuthImage::decode(const QByteArray &bytes, int width) {
    if (bytes.isEmpty()) return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    // The size is checked before any pixel is decoded: 8000 x 5000 just passes. The 64-bit product
    // cannot overflow.
    if (!stored.isValid() || qint64(stored.width()) * stored.height() > kMaxPixels) return {};
    if (width > 0 && stored.width() > width) {
        // Images are only shrunk: 4000 x 3000 at width 200 gives height 150, and very flat ones
        // keep at least one row.
        const int height = std::max(1, int(std::lround(double(stored.height()) * width / stored.width())));
        reader.setScaledSize(QSize(width, height));
    }
    return reader.read();
}

QString AuthImage::cacheKey(const QString &path, const Json &query) {
    return QStringLiteral("ormail|") + AppState::I().cacheScope() + QLatin1Char('|') + Api::cacheKey(path, query);
}

QCoro::Task<QImage> AuthImage::load(QString path, Json query, int width) {
    const QString key = cacheKey(path, query);
    // Made before the wait: a temporary inside the awaited call is not safe with this compiler.
    framework::ImageCache::Fetch fetch = [path, query] { return fetchBytes(path, query); };
    auto obtaining = framework::ImageCache::I().obtain(key, std::move(fetch));
    const QString file = co_await std::move(obtaining);
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) co_return QImage();
    co_return decode(f.readAll(), width);
}

} // namespace ormail_kit
