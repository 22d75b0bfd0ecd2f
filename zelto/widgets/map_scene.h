#pragma once
// What a map shows over its tiles, and the rules that move its camera:
// MapPin (one person or place on the map), the choice of precise mode (Japan's
// pale map with the two back-office overlays) or the standard map, the
// initial camera, fitting and following, the accuracy circles, the pins and
// the collapsible attribution. The painting here serves both the live map
// view (ZeltoMap) and the still previews of location cards in a chat.

#include "zelto/widgets/map_engine.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class QPainter;

namespace zelto {

// One pin; an immutable value built by the screens that use the map.
struct MapPin {
    QString id;                    // share id, user id or place key
    std::optional<char32_t> icon;  // Lucide glyph of the small badge of a person pin
    std::optional<qint64> userId;  // colour key of the avatar (else `id`)
    map::LatLng point;
    std::optional<qint64> accuracyM;
    QString name;
    QString avatarUrl;
    bool active = false;
    bool isMine = false;
    bool isPlace = false;
    bool operator==(const MapPin &o) const = default;
};

namespace map {

// The photos of person pins, one load per address for every map and card:
// through the shared image file cache, with the chat server's headers where
// the session's token may go (the chat server itself) and none elsewhere.
class PinPhotos : public QObject {
    Q_OBJECT
public:
    static PinPhotos &I();
    enum class State { None, Loading, Shown, Failed };
    // The state of `url`'s photo, starting its load when it was never asked for.
    State request(const QString &url);
    // The photo of `url` once it is shown, decoded for the pin's circle.
    QImage photo(const QString &url) const { return photos_.value(url); }
    void resetForTesting();

signals:
    // A photo arrived (or failed): maps and cards that show it repaint.
    void photoArrived(const QString &url);

private:
    PinPhotos() = default;
    QHash<QString, QImage> photos_;  // a null image: failed
    QSet<QString> loading_;
    quint64 epoch_ = 0;
};

inline constexpr double kMinZoom = 4;
inline constexpr double kFitMargin = 48;
inline constexpr double kFitMaxZoom = 16;
inline constexpr double kFocusMinZoom = 14;
inline constexpr QSizeF kPinBox{44, 52};

// Blue for an own active pin, green for another's, grey when not active.
QColor pinColor(const MapPin &pin);
// The first pin lies in latitude 20..46 and longitude 122..154, or there are no pins.
bool preciseMode(const QList<MapPin> &pins);
double maxZoomFor(bool precise);
// The pins' ids joined with ",".
QString pinIdsOf(const QList<MapPin> &pins);
// Radius in metres of a pin's accuracy circle: none outside 1..4999.
std::optional<double> circleRadiusM(const MapPin &pin);

// The camera when a map is first shown.
Camera initialCamera(const QList<MapPin> &pins, bool interactive, QSizeF size);
// Where fitting moves the camera: one pin at 16 (interactive) or 15, several
// framed with the margin at most 16; none without pins.
std::optional<Camera> fitCamera(const QList<MapPin> &pins, bool interactive, QSizeF size);
// Where following moves the camera: one pin at the current zoom; several
// refit only when one has left the view; none otherwise.
std::optional<Camera> followCamera(const QList<MapPin> &pins, bool interactive, const Camera &camera, QSizeF size);
// A new focus point: centred at the current zoom or 14, whichever is larger.
Camera focusCamera(const LatLng &focus, const Camera &camera);

struct AttributionLine {
    QString text;
    QString link;  // empty: no link
};
QList<AttributionLine> attributionLines(bool precise);

// Positions of the attribution control in a view of `size`.
QRectF attributionToggleRect(QSizeF size);
// The open list's lines, each with its rectangle.
QList<QPair<QRectF, AttributionLine>> attributionLayout(QSizeF size, bool precise);

struct SceneLook {
    Camera camera;
    QSizeF size;
    bool precise = true;
    bool attributionOpen = false;
    QList<MapPin> pins;
};

// The layers of the scene, bottom to top: base tiles, in precise mode the
// parcel and back-office layers, accuracy circles, pins, attribution. With a
// `buffer`, the tile layers of a fractional zoom come from it (a live map
// keeps one; a still preview paints directly).
void paintScene(QPainter &p, const SceneLook &look, TileCache &cache, TileLayersBuffer *buffer = nullptr);
void paintPin(QPainter &p, const MapPin &pin, QPointF bottomCentre);
// The tip under a pin: a triangle from the top corners of `box` to its bottom middle.
void paintTip(QPainter &p, QRectF box, const QColor &color);
// The place pin under `pos`, if any (for its tooltip).
const MapPin *placePinAt(const SceneLook &look, QPointF pos);

} // namespace map
} // namespace zelto
