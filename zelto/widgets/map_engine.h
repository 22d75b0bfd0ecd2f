#pragma once
// The map engine under ZeltoMap: Web Mercator projection of 256-pixel XYZ
// tiles, the camera and its fitting, which tiles a view needs per layer and
// zoom, the process-wide tile cache, and the painting of a layer's tiles.
// Everything here is pure except TileCache, which fetches over the network.

#include "zelto/core/precise_map_layers.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>

#include <optional>

class QNetworkAccessManager;
class QPainter;

namespace zelto::map {

inline constexpr double kTileSize = 256;
inline constexpr double kMaxLatitude = 85.0511287798;

struct LatLng {
    double lat = 0;
    double lng = 0;
    bool operator==(const LatLng &o) const { return lat == o.lat && lng == o.lng; }
};

// A finite latitude in -90..90 and longitude in -180..180.
bool validPoint(const LatLng &p);

// World pixel position at `zoom` (the world is 256 * 2^zoom pixels wide).
QPointF project(const LatLng &p, double zoom);
LatLng unproject(const QPointF &world, double zoom);
// Ground metres per screen pixel at a latitude and zoom.
double metresPerPixel(double lat, double zoom);

struct Camera {
    LatLng center{35.0, 137.0};
    double zoom = 6;
};

// Screen position of `p` in a viewport of `size` under `camera`.
QPointF toScreen(const Camera &camera, QSizeF size, const LatLng &p);
LatLng fromScreen(const Camera &camera, QSizeF size, const QPointF &screen);
// The camera that shows the bounding box of `points` with `margin` pixels on
// every side, at a zoom of at most `maxZoom` (and at least `minZoom`).
Camera fitCamera(const QList<LatLng> &points, QSizeF size, double margin, double maxZoom, double minZoom);
// Whether `p` lies inside the visible area.
bool inView(const Camera &camera, QSizeF size, const LatLng &p);

// The tiles of one layer that a view needs: zoom `z`, columns x0..x1 and
// rows y0..y1 (inclusive, rows clamped to the world, columns wrap).
struct TileRange {
    int z = 0;
    int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
    int count() const { return (x1 - x0 + 1) * (y1 - y0 + 1); }
    bool operator==(const TileRange &o) const = default;
};
// None when the layer draws nothing at this zoom. Tiles come from the rounded
// zoom, at most the layer's native maximum (scaled up above it); overlays get
// one extra ring of tiles around the visible ones.
std::optional<TileRange> tileRange(const TileLayerSpec &layer, const Camera &camera, QSizeF size);

// One process-wide store of tiles for every map: a shared in-memory pixmap
// cache over a disk cache of the network replies. A tile is fetched once,
// however many maps show it; requests carry only the map's User-Agent.
class TileCache : public QObject {
    Q_OBJECT
public:
    static TileCache &I();

    enum class State { Missing, Loading, Ready, Failed };
    // The tile at `url` when it is in memory; otherwise starts fetching it
    // (once) and gives none. A tile that failed is not asked for again.
    std::optional<QPixmap> tile(const QString &url);
    State state(const QString &url) const;
    // Network requests started since the last reset; for tests.
    int requestCount() const { return requests_; }
    int loadingCount() const { return int(loading_.size()); }
    // Changes whenever the tiles in memory may have changed (arrival, failure,
    // put, clear): what a drawing of cached tiles is valid for.
    quint64 generation() const { return generation_; }
    // Puts a tile in memory as if it had arrived (benchmarks, previews).
    void put(const QString &url, const QPixmap &tile);
    // Drops every tile in memory (tests; memory pressure).
    void clearMemory();
    void resetForTesting(const QString &diskDir = {});

signals:
    // A tile arrived (or failed): maps that drew a gap repaint.
    void tileArrived(const QString &url);

private:
    TileCache();
    void fetch(const QString &url);
    QNetworkAccessManager *net();

    QNetworkAccessManager *net_ = nullptr;
    QCache<QString, QPixmap> memory_;
    QSet<QString> loading_;
    QSet<QString> failed_;
    int requests_ = 0;
    quint64 generation_ = 0;
};

// Paints one layer's tiles for `camera` over a viewport of `size`; missing
// tiles are asked of the cache and left as gaps (a base layer shows its
// placeholder there). Returns how many tiles were drawn.
int paintTileLayer(QPainter &p, const TileLayerSpec &layer, const Camera &camera, QSizeF size, TileCache &cache);

// Several tile layers over a background, as paintTileLayer would paint them
// one after the other. At a fractional zoom the layers are drawn once,
// unscaled, into one image at the whole zoom their tiles come from, and that
// image is drawn scaled: one scaled draw a frame instead of one per tile and
// layer. The image is kept while the whole zoom, the tiles it covers, the
// layers and the cache's tiles stay the same; at a whole zoom the layers are
// painted directly.
class TileLayersBuffer {
public:
    void paint(QPainter &p, const QList<TileLayerSpec> &layers, const QColor &background, const Camera &camera, QSizeF size,
               TileCache &cache);
    // How often the image was drawn anew; for tests.
    int builds() const { return builds_; }
    void clear();

private:
    struct Key {
        int z = 0;
        int x0 = 0, x1 = -1, y0 = 0, y1 = -1;
        QString layers;
        QRgb background = 0;
        quint64 generation = 0;
        bool operator==(const Key &o) const = default;
    };
    QImage image_;
    Key key_;
    int builds_ = 0;
};

} // namespace zelto::map
