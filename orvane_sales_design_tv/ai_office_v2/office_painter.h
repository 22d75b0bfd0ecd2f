#pragma once
// The office canvas, one frame at a time: the sky and the two skylines, the
// baked background, then every sprite of the world queued in depth order
// (windows, wall signs and screens, elevators, shadows, furniture, doors,
// people, robots and cars, particles and status markers) and drawn from the
// atlas in one flush, then the night veil or the dark-room tint, the light
// glows, the dusk tint, and in screen space the room labels and tags.
//
// At zoom 1.4 and above the world is drawn at one unit per world pixel into
// an image that is then scaled up with nearest-neighbour filtering, so pixel
// edges stay crisp and the cost does not grow with the zoom.
//
// The painter reads the view's state on every frame and never changes the
// world or the simulation. Its queue and depth list are reused from frame to
// frame. Below the off-screen zoom, when the scene names the opaque colour
// under the frame, it keeps the finished world in images of device pixels and
// draws again only where the queue changed since the last frame, with the
// same calls, so the pixels are those of a frame drawn whole.

#include "orvane_sales_design_tv/ai_office_v2/office_env.h"
#include "orvane_sales_design_tv/office/office_bake.h"
#include "orvane_sales_design_tv/office/office_sim.h"
#include "orvane_sales_design_tv/office/office_world.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRect>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <variant>
#include <vector>

namespace orvane_sales_design_tv {

class OV3Layer;
struct V3State;

// One entry of the draw queue: an atlas sprite at a world position, tinted
// by `colour` (ARGB; 0xFFFFFFFF leaves it as it is). "white" entries draw
// only `w` by `h` of the white square.
struct OfficeItem {
    double x = 0, y = 0;
    QString name;
    quint32 colour = 0xFFFFFFFF;
    double w = 0, h = 0;
    double scale = 1;  // drawn this many times its size (the glows)
};

// Rounded half away from zero, as everywhere in the painter.
inline long officeRound(double v) { return std::lround(v); }

// ARGB of a colour text ("#rgb", "#rrggbb", "rgb(...)", "rgba(...)"; grey for
// anything else), parsed once a process.
quint32 officeColour(const QString &text);

// What a frame is painted from: the view state's parts, by reference.
struct OfficeScene {
    const OWorld *world = nullptr;
    const OSim *sim = nullptr;
    const OBaked *baked = nullptr;
    const QImage *bg = nullptr;
    const QImage *atlas = nullptr;
    const QImage *skyA = nullptr;
    const QImage *skyB = nullptr;
    const OV3Layer *v3 = nullptr;
    V3State *v3State = nullptr;
    const std::vector<std::variant<const OObj *, const ODoor *>> *depth = nullptr;
    double camX = 0, camY = 0, zoom = 1;
    double t = 0;
    OfficeEnv env;
    // The opaque colour the target was filled with before the frame; without
    // it every frame is drawn whole.
    std::optional<QColor> ground;
};

// The world's objects and doors in drawing order: by depth, objects before
// doors at the same depth, each kind in its list order.
std::vector<std::variant<const OObj *, const ODoor *>> officeStaticDepth(const OWorld &world);

// A batch of atlas sprites drawn with QPainter: white squares as filled
// rectangles in their colour, tinted sprites from a cache of tinted copies,
// plain ones straight from the atlas.
class OfficeSpriteBatch {
public:
    // Draws the items whose name the atlas map holds, in order.
    void draw(QPainter &p, const QImage &atlas, const std::map<QString, BakeRect> &rects,
              const std::vector<OfficeItem> &items);
    // The tinted copies made so far (for tests); cleared when the atlas changes.
    int tintedCount() const { return int(tinted_.size()); }

private:
    const QImage &tinted(const QImage &atlas, const QString &name, const BakeRect &r, quint32 colour);
    qint64 atlasKey_ = 0;
    QHash<std::pair<QString, quint32>, QImage> tinted_;
    std::vector<QRectF> run_;
};

class OfficePainter {
public:
    // The light of the frame: outside this zoom the world is drawn directly.
    static constexpr double kOffscreenZoom = 1.4;

    // Paints one frame into `size` (logical pixels); nothing when the scene
    // lacks its world, simulation, bake, atlas or background.
    void paint(QPainter &p, QSizeF size, const OfficeScene &scene);

    // The queue of the last frame (for tests): what was queued for the world.
    const std::vector<OfficeItem> &queue() const { return queue_; }
    // Builds the queue of one frame without drawing it (steps 6 to 13).
    void compose(const OfficeScene &scene, double left, double top, double right, double bottom);
    // Whether the last paint used the off-screen pass.
    bool lastOffscreen() const { return lastOffscreen_; }

    // Seams for the overlay's effects: drawn in world and in screen
    // coordinates; the labels and tags in screen coordinates.
    std::function<void(QPainter &, double t)> worldOverlay;
    std::function<void(QPainter &, QSizeF size, double left, double top, double zoom)> labels;
    std::function<void(QPainter &, QSizeF size, double left, double top, double zoom)> screenOverlay;
    // The bench plate of a server rack (the overlay's, none until it lands).
    std::function<void(OfficePainter &, const OObj &)> benchPlate;

    // Drawing primitives: each appends to the queue.
    void _spr(const QString &name, double x, double y, quint32 colour = 0xFFFFFFFF);
    void _rect(double x, double y, double w, double h, quint32 colour);
    void _rect(double x, double y, double w, double h, const QString &colour) { _rect(x, y, w, h, officeColour(colour)); }
    void _text(const QString &text, double x, double y, quint32 colour);
    void _text(const QString &text, double x, double y, const QString &colour) { _text(text, x, y, officeColour(colour)); }
    void _line(double x0, double y0, double x1, double y1, quint32 colour);
    void _clock(double radius, int hour, int minute, int second, double cx, double cy);
    void _door(const ODoor &door);
    void _object(const OObj &obj, const OfficeEnv &env, const OSim &sim, double t);
    void _monitor(const OObj &obj, double t);
    void _screen(const OWallDecor &decor, const OSim &sim, double t);
    void _actor(const OActor &actor);

private:
    using Thing = std::variant<const OActor *, const ORobot *, const OCar *>;
    void windows(const OfficeScene &s);
    void signs(const OfficeScene &s);
    void sign(const OfficeScene &s, const OWallDecor &d);
    void elevators(const OfficeScene &s);
    void depthPass(const OfficeScene &s);
    void particles(const OSim &sim);
    void markers(const OfficeScene &s);
    void drawThing(const Thing &thing, double t);
    void lights(QPainter &p, const OfficeScene &s);
    double lightStrength(const OLight &l, double dark) const;
    void addGlow(const OLight &l, double k);
    void staticGlows(QPainter &on, const OfficeScene &s);
    void dynamicGlows(const OfficeScene &s);
    void drawGlows(QPainter &on, const OfficeScene &s);
    void drawLightmap(QPainter &p, const OfficeScene &s, const QImage &map);
    void world(QPainter &p, const OfficeScene &s, double left, double top, double viewW, double viewH, bool smooth);
    void sky(QPainter &p, const OfficeScene &s, double left, double top, double viewW);
    void background(QPainter &p, const OfficeScene &s, double left, double top, double right, double bottom);
    void veil(QPainter &p, const OfficeScene &s);
    void dusk(QPainter &p, const OfficeScene &s, double left, double top, double viewW, double viewH);
    // The direct pass from the kept images; false when the scene or the
    // target does not allow keeping them.
    bool paintKept(QPainter &p, QSizeF size, const OfficeScene &s, double left, double top, double viewW, double viewH);
    void drawKept(QPainter &fp, const OfficeScene &s, const QRect *clip, const std::vector<OfficeItem> &items,
                  const std::vector<QRect> &itemsAt, const std::vector<OfficeItem> &glows,
                  const std::vector<QRect> &glowsAt, double left, double top, double viewW, double viewH);
    QRect screenBounds(const OfficeItem &item, const OfficeScene &s) const;
    bool culled(double x0, double x1, double y0, double y1) const {
        return !(x0 < right_ + 8 && x1 > left_ - 8 && y0 < bottom_ + 8 && y1 > top_ - 40);
    }
    bool hasSprite(const QString &name) const;

    std::vector<OfficeItem> queue_;
    std::vector<std::pair<double, Thing>> dyn_;
    std::size_t dynAt_ = 0;
    std::vector<OfficeItem> glows_;
    OfficeSpriteBatch batch_;
    // What the kept images were drawn from, and the images in device pixels:
    // the sky and background, the night veil, the light map, the world.
    struct Kept {
        QImage base, veil, light, frame;
        QSize size;
        qreal dpr = 0;
        double zoom = 0, left = 0, top = 0, day = 0, dusk = 0;
        QRgb ground = 0;
        const OWorld *world = nullptr;
        qint64 bg = 0, skyA = 0, skyB = 0, atlas = 0;
        QImage veilFrom, lightFrom;
        bool veiled = false;
        int duskAlpha = -1;
        std::vector<OfficeItem> queue, glows;
        std::vector<QRect> queueAt, glowsAt;  // their bounds in view pixels
        bool valid = false;
    } kept_;
    QPainter::RenderHints hints_;
    std::vector<OfficeItem> part_;
    std::vector<QRect> queueAt_, glowsAt_;
    const OfficeScene *scene_ = nullptr;
    double left_ = 0, top_ = 0, right_ = 0, bottom_ = 0;
    bool lastOffscreen_ = false;
};

} // namespace orvane_sales_design_tv
