/*
 * Does the arithmetic and the painting of a tiled Web Mercator map. A camera (centre and zoom) is
 * projected to world pixels, which gives the range of tiles a view needs. Painting asks the cache
 * for each of them; a missing tile is skipped and its download starts, and the cache's signal then
 * tells that it has come or failed. The cache's generation number ties the parts together: it
 * changes with the cache's contents, and the layers buffer redraws its image when it differs.
 */
#include "zelto/widgets/map_engine.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zelto::map {

namespace {
constexpr int kMemoryTiles = 600;  // about 150 MB of decoded 256-px tiles
constexpr qint64 kDiskCacheBytes = 200LL * 1024 * 1024;

// The side of the square world in pixels: one tile at zoom 0, two at zoom 1, doubling with each
// further level.
double worldSize(double zoom) { return kTileSize * std::exp2(zoom); }
} // namespace

bool validPoint(const LatLng &p) {
    return std::isfinite(p.lat) && std::isfinite(p.lng) && p.lat >= -90 && p.lat <= 90 && p.lng >= -180 && p.lng <= 180;
}

// World pixels run east and south from the top left corner, so latitude 0, longitude 0 lands in
// the middle. The clamp keeps the logarithm finite at the poles. Longitudes are not wrapped.
QPointF project(const LatLng &p, double zoom) {
    const double lat = std::clamp(p.lat, -kMaxLatitude, kMaxLatitude) * std::numbers::pi / 180.0;
    const double s = worldSize(zoom);
    const double x = (p.lng + 180.0) / 360.0 * s;
    const double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / std::numbers::pi) / 2.0 * s;
    return {x, y};
}

// The inverse of project() at the same zoom. An x outside the world gives a longitude beyond 180
// degrees, as nothing wraps it.
LatLng unproject(const QPointF &world, double zoom) {
    const double s = worldSize(zoom);
    const double lng = world.x() / s * 360.0 - 180.0;
    const double n = std::numbers::pi - 2.0 * std::numbers::pi * world.y() / s;
    const double lat = 180.0 / std::numbers::pi * std::atan(std::sinh(n));
    return {lat, lng};
}

// The equator's length over the world's width in pixels, shrunk by the cosine of the latitude: at
// 60 degrees a pixel covers half the metres it covers at the equator.
double metresPerPixel(double lat, double zoom) {
    return 40075016.686 * std::cos(lat * std::numbers::pi / 180.0) / worldSize(zoom);
}

// The camera's centre falls on the middle of the view; other points keep their pixel distance from
// it. fromScreen() undoes these steps in reverse.
QPointF toScreen(const Camera &camera, QSizeF size, const LatLng &p) {
    const QPointF c = project(camera.center, camera.zoom);
    return project(p, camera.zoom) - c + QPointF(size.width() / 2, size.height() / 2);
}

LatLng fromScreen(const Camera &camera, QSizeF size, const QPointF &screen) {
    const QPointF c = project(camera.center, camera.zoom);
    return unproject(screen - QPointF(size.width() / 2, size.height() / 2) + c, camera.zoom);
}

// Measures the points' box at zoom 0. Its size doubles per level, so the base-2 logarithm of
// available over needed pixels is the zoom: a box 10 pixels wide in 640 free ones gives log2(64) =
// 6. No points give the default camera. `minZoom` must not exceed `maxZoom`, as std::clamp
// requires.
Camera fitCamera(const QList<LatLng> &points, QSizeF size, double margin, double maxZoom, double minZoom) {
    Camera cam;
    if (points.isEmpty()) return cam;
    double minLat = points.first().lat, maxLat = minLat, minLng = points.first().lng, maxLng = minLng;
    for (const LatLng &p : points) {
        minLat = std::min(minLat, p.lat);
        maxLat = std::max(maxLat, p.lat);
        minLng = std::min(minLng, p.lng);
        maxLng = std::max(maxLng, p.lng);
    }
    const QPointF a = project({maxLat, minLng}, 0), b = project({minLat, maxLng}, 0);
    // A single point has no extent; the tiny floor avoids a division by zero and gives a huge
    // zoom, which the clamp brings down to `maxZoom`.
    const double w = std::max(1e-9, b.x() - a.x()), h = std::max(1e-9, b.y() - a.y());
    const double availW = std::max(1.0, size.width() - 2 * margin), availH = std::max(1.0, size.height() - 2 * margin);
    double zoom = std::log2(std::min(availW / w, availH / h));
    zoom = std::clamp(zoom, minZoom, maxZoom);
    cam.zoom = zoom;
    // The middle is taken in projected pixels, not degrees, so the space above and below the
    // points is equal.
    cam.center = unproject((a + b) / 2, 0);
    return cam;
}

bool inView(const Camera &camera, QSizeF size, const LatLng &p) {
    const QPointF s = toScreen(camera, size, p);
    return s.x() >= 0 && s.y() >= 0 && s.x() <= size.width() && s.y() <= size.height();
}

std::optional<TileRange> tileRange(const TileLayerSpec &layer, const Camera &camera, QSizeF size) {
    const int rounded = int(std::lround(camera.zoom));
    if (rounded < layer.minZoom || rounded > layer.maxZoom || size.isEmpty()) return std::nullopt;
    TileRange r;
    // Past the native zoom the deepest tiles are kept and enlarged: at zoom 20 with native 18 each
    // is drawn 4 times as wide.
    r.z = std::min(rounded, layer.maxNativeZoom);
    const double scale = std::exp2(camera.zoom - r.z);
    const QPointF c = project(camera.center, r.z);
    // Half the view measured in unscaled tile pixels: at scale 2, a view 800 wide covers 400 of
    // them, so `hw` is 200.
    const double hw = size.width() / 2 / scale, hh = size.height() / 2 / scale;
    const int extra = layer.overlay ? 1 : 0;
    const int n = 1 << r.z;
    // Columns may be negative or past the last one, because the painters wrap them round the
    // world; rows are clamped, as the world ends at the top and bottom.
    r.x0 = int(std::floor((c.x() - hw) / kTileSize)) - extra;
    // The small subtraction keeps a view that ends exactly on a tile edge from asking for the next
    // column.
    r.x1 = int(std::floor((c.x() + hw - 1e-6) / kTileSize)) + extra;
    r.y0 = std::max(0, int(std::floor((c.y() - hh) / kTileSize)) - extra);
    r.y1 = std::min(n - 1, int(std::floor((c.y() + hh - 1e-6) / kTileSize)) + extra);
    if (r.x1 - r.x0 + 1 > n) r.x1 = r.x0 + n - 1;  // never the same column twice
    if (r.y1 < r.y0) return std::nullopt;
    return r;
}

TileCache &TileCache::I() {
    static TileCache *cache = new TileCache;  // lives as long as the process
    return *cache;
}

// Each insert costs 1, so the limit counts tiles, not bytes; past it QCache drops the least
// recently used.
TileCache::TileCache() { memory_.setMaxCost(kMemoryTiles); }

// Built on first use. This object owns the manager, which in turn owns the disk cache.
QNetworkAccessManager *TileCache::net() {
    if (net_) return net_;
    net_ = new QNetworkAccessManager(this);
    net_->setCookieJar(nullptr);
    auto *disk = new QNetworkDiskCache(net_);
    disk->setCacheDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/map-tiles"));
    disk->setMaximumCacheSize(kDiskCacheBytes);
    net_->setCache(disk);
    return net_;
}

// Only looks, never fetches. A tile dropped from memory is Missing again.
TileCache::State TileCache::state(const QString &url) const {
    if (memory_.contains(url)) return State::Ready;
    if (loading_.contains(url)) return State::Loading;
    if (failed_.contains(url)) return State::Failed;
    return State::Missing;
}

// Called from painting, so it never waits. The returned pixmap shares its data and stays valid if
// the cache drops the entry. A failed address is not asked for again until put() or
// resetForTesting() takes it off the list.
std::optional<QPixmap> TileCache::tile(const QString &url) {
    if (const QPixmap *pm = memory_.object(url)) return *pm;
    if (!loading_.contains(url) && !failed_.contains(url)) fetch(url);
    return std::nullopt;
}

void TileCache::fetch(const QString &url) {
    const QUrl address(url);
    if (!address.isValid() || (address.scheme() != u"https" && address.scheme() != u"http")) {
        failed_.insert(url);
        return;
    }
    // Marked before the request starts, so repaints in the meantime do not start a second one.
    loading_.insert(url);
    ++requests_;
    QNetworkRequest req(address);
    req.setRawHeader("User-Agent", kMapUserAgent);
    req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    req.setAttribute(QNetworkRequest::AuthenticationReuseAttribute, QNetworkRequest::Manual);
    // A copy on disk is used even when it has expired; the network is asked only without one.
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::PreferCache);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = net()->get(req);
    connect(reply, &QNetworkReply::finished, this, [this, reply, url] {
        reply->deleteLater();
        loading_.remove(url);
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        QPixmap pm;
        if (reply->error() == QNetworkReply::NoError && status == 200) pm.loadFromData(reply->readAll());
        // A network error, a status other than 200 and undecodable data all leave the pixmap null,
        // so one test covers them.
        if (pm.isNull())
            failed_.insert(url);
        else
            memory_.insert(url, new QPixmap(pm), 1);
        // Raised before the signal, so a repaint run straight from a slot already sees the new
        // number.
        ++generation_;
        emit tileArrived(url);
    });
}

// Emits no signal, unlike a download, so a shown map must be repainted by the caller.
void TileCache::put(const QString &url, const QPixmap &tile) {
    failed_.remove(url);
    memory_.insert(url, new QPixmap(tile), 1);
    ++generation_;
}

// Failed addresses and the disk cache stay as they are.
void TileCache::clearMemory() {
    memory_.clear();
    ++generation_;
}

void TileCache::resetForTesting(const QString &diskDir) {
    memory_.clear();
    loading_.clear();
    failed_.clear();
    requests_ = 0;
    ++generation_;
    delete net_;
    // Must be null before net() is called, which would otherwise hand back the deleted manager.
    net_ = nullptr;
    if (!diskDir.isEmpty()) {
        net();
        static_cast<QNetworkDiskCache *>(net_->cache())->setCacheDirectory(diskDir);
    }
}

// Returns the number of tiles drawn. The gaps of missing tiles keep what the painter already
// holds, so the background must be filled first.
int paintTileLayer(QPainter &p, const TileLayerSpec &layer, const Camera &camera, QSizeF size, TileCache &cache) {
    const auto range = tileRange(layer, camera, size);
    if (!range) return 0;
    const double scale = std::exp2(camera.zoom - range->z);
    const double side = kTileSize * scale;
    const QPointF c = project(camera.center, camera.zoom);
    const QPointF origin = QPointF(size.width() / 2, size.height() / 2) - c;
    const int n = 1 << range->z;
    int drawn = 0;
    // scaled tiles are drawn with the fast transform: a zoom step stays as cheap as a pan
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    for (int y = range->y0; y <= range->y1; ++y) {
        for (int x = range->x0; x <= range->x1; ++x) {
            // Wraps the column for the address only: with n = 4, column -1 loads tile 3 but is
            // still drawn left of column 0.
            const int wx = ((x % n) + n) % n;
            const auto pm = cache.tile(layer.url(range->z, wx, y));
            if (!pm) continue;
            const QRectF target(origin.x() + x * side, origin.y() + y * side, side, side);
            // Tested after the cache was asked, so an overlay's extra ring is loaded ahead though
            // it is not drawn.
            if (!target.intersects(QRectF(QPointF(0, 0), size))) continue;
            p.drawPixmap(target, *pm, QRectF(pm->rect()));
            ++drawn;
        }
    }
    p.restore();
    return drawn;
}

void TileLayersBuffer::clear() {
    image_ = QImage();
    key_ = Key{};
}

// Draws the layers once at the nearest whole zoom into an image of whole tiles, then stretches
// that image to the real zoom. Small pans and zoom steps within the same tiles reuse it; a new
// tile range, layer set, background or cache generation rebuilds it.
void TileLayersBuffer::paint(QPainter &p, const QList<TileLayerSpec> &layers, const QColor &background, const Camera &camera,
                             QSizeF size, TileCache &cache) {
    const QRectF all(QPointF(0, 0), size);
    const int z = int(std::lround(camera.zoom));
    // Between about 0.71 and 1.41, since z is the nearest whole zoom: 5.5 rounds to 6 and gives
    // 0.71.
    const double scale = std::exp2(camera.zoom - z);
    const QPointF c = project(camera.center, z);
    const double hw = size.width() / 2 / scale, hh = size.height() / 2 / scale;
    const int rows = 1 << std::clamp(z, 0, 30);
    Key key;
    key.z = z;
    key.x0 = int(std::floor((c.x() - hw) / kTileSize));
    key.x1 = int(std::floor((c.x() + hw - 1e-6) / kTileSize));
    key.y0 = std::max(0, int(std::floor((c.y() - hh) / kTileSize)));
    key.y1 = std::min(rows - 1, int(std::floor((c.y() + hh - 1e-6) / kTileSize)));
    // a whole zoom draws unscaled anyway; a huge view would make a huge image
    if (scale == 1.0 || size.isEmpty() || key.y1 < key.y0 || key.x1 - key.x0 > 64 || key.y1 - key.y0 > 64) {
        p.fillRect(all, background);
        for (const TileLayerSpec &layer : layers) paintTileLayer(p, layer, camera, size, cache);
        return;
    }
    // The line breaks keep neighbouring texts apart, so "a" + "bc" and "ab" + "c" give different
    // keys.
    for (const TileLayerSpec &layer : layers) key.layers += layer.key + u'\n' + layer.urlTemplate + u'\n';
    key.background = background.rgba();
    key.generation = cache.generation();
    const QRectF world(key.x0 * kTileSize, key.y0 * kTileSize, (key.x1 - key.x0 + 1) * kTileSize,
                       (key.y1 - key.y0 + 1) * kTileSize);
    if (image_.isNull() || !(key == key_)) {
        image_ = QImage(world.size().toSize(), QImage::Format_ARGB32_Premultiplied);
        image_.fill(background);
        QPainter b(&image_);
        b.setRenderHint(QPainter::SmoothPixmapTransform, false);
        for (const TileLayerSpec &layer : layers) {
            // every tile of the view's range is asked for, so the missing ones are fetched
            const auto range = tileRange(layer, camera, size);
            if (!range) continue;
            // A layer whose native zoom ends below z has larger tiles here: two levels less means
            // 4 times the side.
            const double side = kTileSize * std::exp2(z - range->z);
            const int n = 1 << range->z;
            for (int y = range->y0; y <= range->y1; ++y) {
                for (int x = range->x0; x <= range->x1; ++x) {
                    const QRectF target(x * side - world.x(), y * side - world.y(), side, side);
                    const bool inside = target.intersects(QRectF(QPointF(0, 0), world.size()));
                    const auto pm = cache.tile(layer.url(range->z, ((x % n) + n) % n, y));
                    if (pm && inside) b.drawPixmap(target, *pm, QRectF(pm->rect()));
                }
            }
        }
        b.end();
        key_ = key;
        ++builds_;
    }
    // Multiplying by the scale turns the centre from pixels at zoom z into pixels at the camera's
    // real zoom; the same is done to the image's corner and size below.
    const QPointF origin = QPointF(size.width() / 2, size.height() / 2) - c * scale;
    const QRectF target(origin + world.topLeft() * scale, world.size() * scale);
    if (!target.contains(all)) p.fillRect(all, background);  // the image is opaque: only the rows past the world show it
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(target, image_, QRectF(image_.rect()));
    p.restore();
}

} // namespace zelto::map
