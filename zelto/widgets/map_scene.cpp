/*
 * Works out the camera for a set of pins and paints the whole scene with QPainter. paintScene
 * draws tiles, then accuracy circles, then pins, then the attribution. Camera rules first drop
 * invalid points and then branch on how many are left. Painting a person pin asks PinPhotos for
 * its photo, which may start a load; photoArrived then tells views to repaint, and the next paint
 * finds the result. PinPhotos is the one state kept between paints. Attribution painting takes its
 * rectangles from the public layout functions, and placePinAt rebuilds the box paintPin uses, so
 * what is drawn and what is hit agree.
 */
#include "zelto/widgets/map_scene.h"

#include "zelto/core/format.h"
#include "zelto/core/theme.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/net_image.h"

#include "framework/task.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zelto::map {

namespace {

constexpr char32_t kGlyphMapPin = 0xe111;
const QColor kBlue(0xFF0D6EFD);
const QColor kGreen(0xFF059669);
const QColor kGrey(0xFF94A3B8);
const QColor kPlaceBlue(0xFF0A58CA);
const QColor kBaseBackground(0xFFE8ECEF);
const QColor kPhotoPlaceholder(0xFFE2E8F0);

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

// A user id wins, then an id that parses as a number, so pin id "42" gets the same colour as user
// id 42. Other ids are coloured by their text.
QColor avatarColourOf(const MapPin &pin) {
    if (pin.userId) return Q::colorFor(*pin.userId);
    bool ok = false;
    const qint64 n = pin.id.toLongLong(&ok);
    return ok ? Q::colorFor(n) : Q::colorFor(pin.id);
}

QFont attributionFont(bool underline) {
    QFont f;
    f.setPixelSize(10);
    f.setUnderline(underline);
    return f;
}

} // namespace

PinPhotos &PinPhotos::I() {
    static PinPhotos *photos = new PinPhotos;  // lives as long as the process
    return *photos;
}

// A null image stored for an address means its load failed; it is reported as Failed and not
// loaded again until a reset. The address enters loading_ before the task starts, so repaints
// during the load don't start a second one.
PinPhotos::State PinPhotos::request(const QString &url) {
    if (url.isEmpty()) return State::None;
    if (const auto it = photos_.constFind(url); it != photos_.constEnd()) return it->isNull() ? State::Failed : State::Shown;
    if (loading_.contains(url)) return State::Loading;
    loading_.insert(url);
    // The lambda captures nothing and takes the address and epoch as parameters, because a
    // coroutine copies its parameters into its frame while captures would die with the lambda
    // object.
    framework::detach(
        [](QString address, quint64 epoch) -> QCoro::Task<void> {
            // sharp on a screen of up to three device pixels per pixel
            auto load = NetImage::thumbnail(address, true, 34 * 3);
            const QImage image = co_await std::move(load);
            PinPhotos &self = PinPhotos::I();  // never destroyed; a reset drops what was asked before it
            // After a reset the same address may be loading again; a stale load that went on here
            // would remove the newer entry from loading_ and store its own image.
            if (self.epoch_ != epoch) co_return;
            // Both containers are updated before the signal, so a slot that calls request()
            // already sees Shown or Failed.
            self.loading_.remove(address);
            self.photos_.insert(address, image);
            emit self.photoArrived(address);
        }(url, epoch_),
        QStringLiteral("pin photo"));
    return State::Loading;
}

void PinPhotos::resetForTesting() {
    ++epoch_;
    photos_.clear();
    loading_.clear();
}

// Activity is tested first, so an own pin that is not active is grey, not blue.
QColor pinColor(const MapPin &pin) {
    if (!pin.active) return kGrey;
    return pin.isMine ? kBlue : kGreen;
}

// Only the first pin decides, so the order of the list matters: with a first pin at 35, 137 the
// map is precise even if later pins lie elsewhere.
bool preciseMode(const QList<MapPin> &pins) {
    if (pins.isEmpty()) return true;
    const LatLng &p = pins.first().point;
    if (!std::isfinite(p.lat) || !std::isfinite(p.lng)) return false;
    return p.lat >= 20 && p.lat <= 46 && p.lng >= 122 && p.lng <= 154;
}

double maxZoomFor(bool precise) { return precise ? 20 : 19; }

QString pinIdsOf(const QList<MapPin> &pins) {
    QStringList ids;
    ids.reserve(pins.size());
    for (const MapPin &p : pins) ids << p.id;
    return ids.join(u',');
}

// Both limits are inclusive: 1 and 4999 give a circle, while 0, 5000 and an unset accuracy give
// none.
std::optional<double> circleRadiusM(const MapPin &pin) {
    if (!pin.accuracyM || *pin.accuracyM < 1 || *pin.accuracyM > 4999) return std::nullopt;
    return double(*pin.accuracyM);
}

namespace {
// The camera functions count these points, not the pins: two pins of which one is invalid are
// treated as a single pin.
QList<LatLng> drawablePoints(const QList<MapPin> &pins) {
    QList<LatLng> pts;
    for (const MapPin &p : pins)
        if (validPoint(p.point)) pts << p.point;
    return pts;
}
} // namespace

// The count decides, not the distance: two pins on the same spot still take the framing branch.
std::optional<Camera> fitCamera(const QList<MapPin> &pins, bool interactive, QSizeF size) {
    const QList<LatLng> pts = drawablePoints(pins);
    if (pts.isEmpty()) return std::nullopt;
    if (pts.size() == 1) return Camera{pts.first(), interactive ? 16.0 : 15.0};
    return map::fitCamera(pts, size, kFitMargin, kFitMaxZoom, kMinZoom);
}

Camera initialCamera(const QList<MapPin> &pins, bool interactive, QSizeF size) {
    const QList<LatLng> pts = drawablePoints(pins);
    if (pts.isEmpty()) return Camera{};
    if (pts.size() == 1) return Camera{pts.first(), interactive ? 16.0 : 15.0};
    // Dereferencing is sound because fitCamera filters the same pins and gives none only when no
    // point is left.
    return *fitCamera(pins, interactive, size);
}

// A single pin is recentred on each call, even while in view. With several, the first point found
// outside the view triggers a full refit, which may change the zoom too.
std::optional<Camera> followCamera(const QList<MapPin> &pins, bool interactive, const Camera &camera, QSizeF size) {
    const QList<LatLng> pts = drawablePoints(pins);
    if (pts.isEmpty()) return std::nullopt;
    if (pts.size() == 1) return Camera{pts.first(), camera.zoom};
    for (const LatLng &p : pts)
        if (!inView(camera, size, p)) return fitCamera(pins, interactive, size);
    return std::nullopt;
}

Camera focusCamera(const LatLng &focus, const Camera &camera) { return Camera{focus, std::max(camera.zoom, kFocusMinZoom)}; }

QList<AttributionLine> attributionLines(bool precise) {
    if (precise)
        return {{QStringLiteral("地番: 法務省 登記所備付地図 (CC BY 4.0)"), {}},
                {QStringLiteral("OrMap · © OpenStreetMap contributors (ODbL)"), {}},
                {QStringLiteral("地理院タイル"), MapHosts::gsiSite() + QStringLiteral("/development/ichiran.html")}};
    return {{QStringLiteral("© OpenStreetMap"), MapHosts::osmSite() + QStringLiteral("/copyright")}};
}

QRectF attributionToggleRect(QSizeF size) { return QRectF(size.width() - 4 - 22, size.height() - 4 - 22, 22, 22); }

QList<QPair<QRectF, AttributionLine>> attributionLayout(QSizeF size, bool precise) {
    const QList<AttributionLine> lines = attributionLines(precise);
    const QFontMetricsF fm(attributionFont(false));
    double w = 0;
    for (const auto &l : lines) w = std::max(w, fm.horizontalAdvance(l.text));
    const double lineH = fm.height() + 2;
    const QRectF toggle = attributionToggleRect(size);
    double y = toggle.bottom() - lines.size() * lineH - 4;
    const double x = toggle.left() - 8 - w;
    QList<QPair<QRectF, AttributionLine>> out;
    for (const auto &l : lines) {
        out.append({QRectF(x, y, w, lineH), l});
        y += lineH;
    }
    return out;
}

namespace {

void paintAttribution(QPainter &p, QSizeF size, bool precise, bool open) {
    const QRectF toggle = attributionToggleRect(size);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (open) {
        const auto rows = attributionLayout(size, precise);
        // Uniting a null rectangle with another gives the other one, so the box does not stretch
        // to the origin.
        QRectF box;
        for (const auto &r : rows) box = box.united(r.first);
        // The rows end 8 pixels left of the toggle, so widening by 6 + 22 + 4 carries the box 2
        // pixels past the toggle's right edge and puts the toggle on the same panel.
        box = box.adjusted(-6, -4, 6 + toggle.width() + 4, 4);
        box.setBottom(std::max(box.bottom(), toggle.bottom() + 2));
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(Qt::white, 0.92));
        p.drawRoundedRect(box, 6, 6);
        for (const auto &r : rows) {
            p.setFont(attributionFont(!r.second.link.isEmpty()));
            p.setPen(r.second.link.isEmpty() ? QColor(0xFF334155) : kPlaceBlue);
            p.drawText(r.first, Qt::AlignLeft | Qt::AlignVCenter, r.second.text);
        }
    }
    p.setPen(QPen(withAlpha(Qt::black, 0.15), 1));
    p.setBrush(Qt::white);
    p.drawEllipse(toggle);
    QFont f;
    f.setPixelSize(13);
    f.setBold(true);
    f.setItalic(true);
    p.setFont(f);
    p.setPen(QColor(0xFF334155));
    p.drawText(toggle, Qt::AlignCenter, open ? QStringLiteral("×") : QStringLiteral("i"));
    p.restore();
}

// Leaves the painter with no pen and the fill brush; paintPin relies on the missing pen for the
// discs it draws next, which would otherwise get an outline.
void paintShadowedCircle(QPainter &p, QPointF centre, double radius, const QColor &fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(withAlpha(Qt::black, 0.12));
    p.drawEllipse(centre + QPointF(0, 2), radius + 1, radius + 1);
    p.setBrush(fill);
    p.drawEllipse(centre, radius, radius);
}

} // namespace

void paintTip(QPainter &p, QRectF box, const QColor &color) {
    QPainterPath path;
    path.moveTo(box.topLeft());
    path.lineTo(box.topRight());
    path.lineTo(QPointF(box.center().x(), box.bottom()));
    path.closeSubpath();
    p.fillPath(path, color);
}

// After the translation, coordinates are local to the 44 by 52 pin box, whose bottom centre (22,
// 52) is the map point. Tips are painted before the circles, which overlap their top edge by a
// pixel: the person circle reaches y 40 and its tip starts at 39.
void paintPin(QPainter &p, const MapPin &pin, QPointF bottomCentre) {
    const QPointF topLeft = bottomCentre - QPointF(kPinBox.width() / 2, kPinBox.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(topLeft);
    if (pin.isPlace) {
        paintTip(p, QRectF(17, 43, 10, 8), kPlaceBlue);
        const QPointF c(22, 29);
        paintShadowedCircle(p, c, 15, Qt::white);
        p.setBrush(kPlaceBlue);
        p.drawEllipse(c, 13, 13);
        p.setFont(lucideFont(15));
        p.setPen(Qt::white);
        p.drawText(QRectF(c.x() - 10, c.y() - 10, 20, 20), Qt::AlignCenter, lucideGlyph(kGlyphMapPin));
    } else {
        const QColor status = pinColor(pin);
        paintTip(p, QRectF(16, 39, 12, 10), status);
        const QPointF c(22, 20);
        paintShadowedCircle(p, c, 20, status);
        const QRectF face(c.x() - 17, c.y() - 17, 34, 34);
        const PinPhotos::State photo = PinPhotos::I().request(pin.avatarUrl);
        if (photo == PinPhotos::State::Shown) {
            // the photo covers the circle, cropped to its middle
            const QImage img = PinPhotos::I().photo(pin.avatarUrl);
            // The largest centred square is used, so the photo isn't distorted: 200 by 120 gives
            // side 120, taken from x 40, y 0.
            const double side = std::min(img.width(), img.height());
            QPainterPath circle;
            circle.addEllipse(face);
            p.save();
            // Intersecting keeps a clip the caller has set, and the inner save and restore lift
            // the circle again before the badge, which sticks out of it.
            p.setClipPath(circle, Qt::IntersectClip);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(face, img, QRectF((img.width() - side) / 2, (img.height() - side) / 2, side, side));
            p.restore();
        } else if (photo == PinPhotos::State::Loading) {
            p.setBrush(kPhotoPlaceholder);
            p.drawEllipse(c, 17, 17);
        } else {
            p.setBrush(avatarColourOf(pin));
            p.drawEllipse(c, 17, 17);
            QFont f;
            f.setPixelSize(12);
            f.setWeight(QFont::DemiBold);
            p.setFont(f);
            p.setPen(Qt::white);
            p.drawText(face, Qt::AlignCenter, initials(pin.name));
        }
        if (pin.icon) {
            const QPointF b(c.x() + 13, c.y() + 13);
            p.setPen(QPen(status, 1.5));
            p.setBrush(Qt::white);
            p.drawEllipse(b, 9, 9);
            p.setFont(lucideFont(11));
            p.setPen(QColor(0xFF334155));
            p.drawText(QRectF(b.x() - 7, b.y() - 7, 14, 14), Qt::AlignCenter, lucideGlyph(*pin.icon));
        }
    }
    p.restore();
}

void paintScene(QPainter &p, const SceneLook &look, TileCache &cache, TileLayersBuffer *buffer) {
    QList<TileLayerSpec> layers{look.precise ? preciseBaseLayer() : standardBaseLayer()};
    if (look.precise) layers << parcelTileLayer() << ormapTileLayer();
    if (buffer) {
        buffer->paint(p, layers, kBaseBackground, look.camera, look.size, cache);
    } else {
        // Missing tiles leave gaps, so the background has to be filled before the layers.
        p.fillRect(QRectF(QPointF(0, 0), look.size), kBaseBackground);
        for (const TileLayerSpec &layer : layers) paintTileLayer(p, layer, look.camera, look.size, cache);
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Circles get a loop of their own ahead of the pins, so no circle covers another pin.
    for (const MapPin &pin : look.pins) {
        const auto r = circleRadiusM(pin);
        if (!r || !validPoint(pin.point)) continue;
        // Mercator scale changes with latitude, so the pin's own latitude is used: 100 metres at 2
        // metres per pixel gives a radius of 50 pixels.
        const double px = *r / metresPerPixel(pin.point.lat, look.camera.zoom);
        const QColor c = pin.active ? kBlue : kGrey;
        p.setPen(QPen(withAlpha(c, 0.55), 1));
        p.setBrush(withAlpha(c, 0.10));
        p.drawEllipse(toScreen(look.camera, look.size, pin.point), px, px);
    }
    p.restore();
    for (const MapPin &pin : look.pins)
        if (validPoint(pin.point)) paintPin(p, pin, toScreen(look.camera, look.size, pin.point));
    paintAttribution(p, look.size, look.precise, look.attributionOpen);
}

// Walks backwards because later pins are painted on top, so the topmost place pin wins. Person
// pins are skipped even where they cover a place. The result points into look.pins and is valid
// only while that list lives unchanged.
const MapPin *placePinAt(const SceneLook &look, QPointF pos) {
    for (auto it = look.pins.crbegin(); it != look.pins.crend(); ++it) {
        if (!it->isPlace || !validPoint(it->point)) continue;
        const QPointF b = toScreen(look.camera, look.size, it->point);
        // The whole box counts as a hit, empty corners included: a point at 100, 100 on screen
        // gives x 78 to 122 and y 48 to 100.
        const QRectF box(b.x() - kPinBox.width() / 2, b.y() - kPinBox.height(), kPinBox.width(), kPinBox.height());
        if (box.contains(pos)) return &*it;
    }
    return nullptr;
}

} // namespace zelto::map
