/*
 * Celebrations work by writing into the simulation: they emit particles and set poses, emotes and
 * balloons with an end time, and paint nothing themselves. The overlays go the other way, reading
 * figures and drawing them with QPainter at each call. officeInstallEffects ties the two overlays
 * and the bench plates to the painter through callbacks that look up the view's current state. The
 * view's own methods at the end check that a simulation exists, then pass it on with a fresh
 * random source.
 */
#include "orvane_sales_design_tv/ai_office_v2/office_effects.h"

#include "orvane_sales_design_tv/ai_kit/ai_label_cache.h"
#include "orvane_sales_design_tv/ai_office_v2/ai_office_v2_view.h"
#include "orvane_sales_design_tv/ai_office_v2/office_painter.h"
#include "orvane_sales_design_tv/office/office_v3.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>

namespace orvane_sales_design_tv {

const char *const kOfficeFireworks[6] = {"#ff5e8e", "#ffcf5a", "#5ad1e6", "#8bd450", "#c47dff", "#ff9f43"};

namespace {

// Both colours are 0xAARRGGBB; the bubbles' alpha of F0 lets a little of the picture show through.
struct Tone {
    quint32 text;
    quint32 bubble;
};

// A tone other than "alert" or "ok", the empty one included, gets the neutral dark bubble.
Tone toneOf(const QString &tone) {
    if (tone == QLatin1String("alert"))
        return {0xFFFFD2CC, 0xF0B2342A};
    if (tone == QLatin1String("ok"))
        return {0xFFD7FFE0, 0xF0237A44};
    return {0xFFFFFFFF, 0xF02A2438};
}

// World y grows downwards, so a negative `vy` sends the bit up and a positive `g` pulls it back
// down.
OParticle bit(double x, double y, double vx, double vy, double g, double life, double fade, const char *colour) {
    OParticle b;
    b.kind = QStringLiteral("bit");
    b.x = x;
    b.y = y;
    b.vx = vx;
    b.vy = vy;
    b.gravity = g;
    b.life = life;
    b.fade = fade;
    b.color = QString::fromLatin1(colour);
    return b;
}

// Whether the figure stands on a tile of `room` (the tile of its body, 4 px
// above its feet).
bool inRoom(const OWorld &world, const OActor &a, const ORoom &room) {
    // floor and not a plain cast: x = -1 must give tile -1, which is off the grid, while a cast
    // would round it to tile 0.
    const int tx = int(std::floor(a.x / kOTile));
    const int ty = int(std::floor((a.y - 4) / kOTile));
    // The grid test comes first, so idx is used only for tiles in the grid. Rooms are compared by
    // address: `room` must be the world's own object, as a copy would match no figure.
    return world.inGrid(tx, ty) && std::size_t(world.idx(tx, ty)) < world.room.size() &&
           world.room[std::size_t(world.idx(tx, ty))] == &room;
}

// Returns a reference, to a shared null when the entry is missing, so lookups can be nested
// without checks. The result points into `map`, which must outlive it.
const Json &fxEntry(const Json &map, const char *key) {
    static const Json kNone;
    if (!map.is_object())
        return kNone;
    const auto it = map.find(key);
    return it == map.end() ? kNone : *it;
}

double numberOr0(const Json &v) { return v.is_number() ? v.get<double>() : 0; }

} // namespace

OfficeRandom officeRandom() {
    // The generator is shared because std::function copies its target: copies of the returned
    // function continue one sequence instead of repeating the same draws.
    auto gen = std::make_shared<QRandomGenerator>(QRandomGenerator::securelySeeded());
    return [gen] { return gen->generateDouble(); };
}

QString officeYen(double amount) {
    const double whole = std::round(amount);
    // The sign is taken after rounding, so -0.4 becomes "0 ¥" and not "-0 ¥".
    const bool negative = whole < 0;
    const QString digits = QString::number(std::fabs(whole), 'f', 0);
    QString out;
    for (int i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: in 1234567 at i = 1 (six
        // left) and i = 4 (three left), giving "1,234,567 ¥".
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += QLatin1Char(',');
        out += digits[i];
    }
    return (negative ? QStringLiteral("-") : QString()) + out + QStringLiteral(" ¥");
}

void officeConfetti(OSim &sim, double x, double y, int count, const OfficeRandom &rnd) {
    for (int i = 0; i < count; ++i) {
        // Each draw has its own statement, which fixes the order x, vx, vy, life; as arguments of
        // one call their order would be unspecified, and a scripted random source would give
        // varying results.
        const double px = x + (rnd() - 0.5) * 8;
        const double vx = (rnd() - 0.5) * 70;
        const double vy = -40 - 60 * rnd();
        const double life = 1.6 + rnd();
        sim.emitParticle(bit(px, y, vx, vy, 120, life, 0.6, kOV3Palette[i % 8]));
    }
}

void officeSaleFlash(OSim &sim, const ORoom &room, const OfficeRandom &rnd) {
    // Rooms are measured in tiles. Dividing by 2.0 keeps the half tile of an odd width: w = 5 puts
    // the centre 2.5 tiles in.
    const double cx = (room.x + room.w / 2.0) * kOTile;
    const double cy = (room.y + room.h / 2.0) * kOTile - 10;
    for (int i = 0; i < 90; ++i) {
        // The bits start over a strip of 10 px per tile of room width: a room 6 tiles wide spreads
        // them up to 30 px to either side of the centre.
        const double x = cx + (rnd() - 0.5) * 10 * room.w;
        const double vx = (rnd() - 0.5) * 90;
        const double vy = -50 - 70 * rnd();
        const double life = 1.8 + rnd();
        sim.emitParticle(bit(x, cy, vx, vy, 120, life, 0.6, kOV3Palette[i % 8]));
    }
    for (const OActorPtr &ap : sim.actors) {
        OActor &a = *ap;
        if (!a.visible || !inRoom(sim.world, a, room))
            continue;
        // Every figure in the room celebrates, agents and staff as much as task figures: the
        // layer's chatter step runs this down for all of them.
        a.chatterUntil = sim.now + 2.4;
        a.balloon = QStringLiteral("🎉");
        a.balloonIcon = QStringLiteral("ok");
        // The balloon lasts 0.6 s longer than the chatter time set above. The "ok" icon is what
        // makes toneOf choose the green bubble.
        a.balloonUntil = sim.now + 3;
    }
}

void officeFireworks(OSim &sim, const ORoom &room, double t, const OfficeRandom &rnd) {
    const double cx = (room.x + room.w / 2.0) * kOTile;
    for (int b = 0; b < 3; ++b) {
        // The bursts stand 40 px apart around the room's centre, at heights 22, 14 and 6. These
        // are world coordinates near the top edge, whatever the room's own y.
        const double bx = cx + 40 * (b - 1);
        const double by = 22 - 8 * b;
        for (int j = 0; j < 36; ++j) {
            // 36 bits leave each burst 10 degrees apart at a speed from 40 to 90; the -20 added to
            // the vertical part below lifts the whole ring.
            const double theta = 2 * std::numbers::pi * j / 36;
            const double v = 40 + 50 * rnd();
            const double life = 1.4 + 0.6 * rnd();
            sim.emitParticle(
                bit(bx, by, std::cos(theta) * v, std::sin(theta) * v - 20, 60, life, 0.5, kOfficeFireworks[(b + j) % 6]));
        }
    }
    for (const OActorPtr &ap : sim.actors) {
        OActor &a = *ap;
        // Walking figures and those at a desk keep their pose, so the cheer does not interrupt a
        // walk or desk work.
        if (!a.visible || a.state == QLatin1String("walking") || (a.spot && a.spot->kind == QLatin1String("desk")) ||
            !inRoom(sim.world, a, room))
            continue;
        a.pose = QStringLiteral("cheer");
        a.emote = QStringLiteral("cheer");
        a.emoteUntil = t + 2.6;
        // A callback already waiting is kept; the empty one only ensures that the member can be
        // called.
        if (!a.emoteDone)
            a.emoteDone = [] {};
    }
}

void officeWorldOverlay(QPainter &p, const OActor *selected, double t) {
    if (!selected || !selected->visible)
        return;
    const double x = selected->x, y = selected->y;
    const QColor c = QColor::fromRgba(aiHex(selected->color));
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    // Runs between 0.2 and 1, so the ring pulses from 18.4 to 20 px wide and from 7.2 to 8 px
    // high, about once every 1.26 s.
    const double s = 0.6 + 0.4 * std::sin(5 * t);
    QColor ring = c;
    ring.setAlphaF(0.9);
    p.setPen(QPen(ring, 1.2));
    p.setBrush(Qt::NoBrush);
    const double w = 18 + 2 * s, h = 7 + s;
    p.drawEllipse(QRectF(x - w / 2, y + 1 - h / 2, w, h));
    const double b = y - 34 + 1.5 * std::sin(4 * t);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF({QPointF(x - 3, b), QPointF(x + 3, b), QPointF(x, b + 4)}));
    p.restore();
}

// Height 1080 gives 1. Below 810 the scale stays at 0.75 and above 1512 at 1.4, so text remains
// readable in small views and moderate in large ones.
double officeBalloonScale(double height) { return std::clamp(height / 1080, 0.75, 1.4); }

void officeScreenOverlay(QPainter &p, QSizeF size, const OSim &sim, AiLabelCache &labels, double left, double top,
                         double zoom) {
    if (zoom < 0.9)
        return;
    const double k = officeBalloonScale(size.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    for (const auto &[id, ap] : sim.tasks) {
        const OActor &a = *ap;
        if (!a.visible || !a.balloon || a.balloon->isEmpty())
            continue;
        const double sx = (a.x - left) * zoom;
        // Balloons are centred on `sx`, so a figure up to 80 px outside the view can still show
        // part of its own.
        if (sx < -80 || sx > size.width() + 80)
            continue;
        const double sy = (a.y - 30 - top) * zoom;
        if (sy < 40 || sy > size.height())
            continue;
        const Tone tone = toneOf(a.balloonIcon);
        const auto label = labels.get(*a.balloon, AiLabelStyle(12 * k, tone.text, 700), 220 * k);
        const double tw = label->size.width(), th = label->size.height();
        const double r = 6 * k;
        const double bTop = sy - th - 8 * k;
        // The padding `r` is 6k on both sides, matching the 12k in the width. With k = 1, sx = 200
        // and text 100 wide, the bubble runs from 144 to 256, centred on the figure; its tail ends
        // 2 px below `sy`.
        const double bLeft = sx - tw / 2 - r;
        const double bRight = bLeft + tw + 12 * k;
        const double bBottom = bTop + th + 6 * k;
        const QColor bubble = QColor::fromRgba(tone.bubble);
        p.setPen(Qt::NoPen);
        p.setBrush(bubble);
        p.drawRoundedRect(QRectF(bLeft, bTop, bRight - bLeft, bBottom - bTop), r, r);
        p.drawPolygon(QPolygonF({QPointF(sx - 4 * k, bBottom), QPointF(sx + 4 * k, bBottom), QPointF(sx, bBottom + 4 * k)}));
        p.setFont(label->font);
        p.setPen(label->colour);
        p.drawStaticText(QPointF(bLeft + r, bTop + 3 * k), label->text);
    }
    p.restore();
}

void officeBenchPlate(OfficePainter &painter, const OV3Layer *layer, const OObj &rack) {
    if (!layer)
        return;
    for (const OV3Bench &bench : layer->benches) {
        // Matched by address against the bench's first rack, so a bench with several racks gets
        // one plate, and `rack` must be the very object the layer points to.
        if (!bench.machine || bench.racks.empty() || bench.racks.front() != &rack)
            continue;
        const Json &m = *bench.machine;
        const Json &labelValue = fxEntry(m, "label");
        const QString label = labelValue.is_null() ? QString() : jsonText(labelValue).toUpper();
        const double x = rack.x, y = rack.y;
        // The plate allows 4 px per character plus 4 px of margin: a label of four characters gets
        // 20 px. It goes in before the text so that the text lies on top.
        painter._rect(x, y - 8, 4.0 * label.size() + 4, 7, QStringLiteral("rgba(12,16,28,.86)"));
        const bool inUse = numberOr0(fxEntry(fxEntry(m, "build"), "used")) + numberOr0(fxEntry(fxEntry(m, "emu"), "used")) > 0;
        const bool online = fxEntry(m, "online") == Json(true);
        // Offline wins over use: a machine that is not online is grey even if its counters are
        // above zero.
        painter._text(label, x + 2, y - 7,
                      !online ? QStringLiteral("#8a8f9c") : inUse ? QStringLiteral("#ffd08a") : QStringLiteral("#9fe7b5"));
    }
}

void officeInstallEffects(OfficePainter &painter, AiOfficeV2View &view) {
    // The callbacks hold this state by reference and read the selection, simulation and layer anew
    // at each call. A replaced world thus needs no new installation, but the painter must not call
    // them once the view is gone.
    AiOfficeV2View::State &s = view.state();
    painter.worldOverlay = [&s](QPainter &p, double t) { officeWorldOverlay(p, s.v3State.selActor.get(), t); };
    painter.screenOverlay = [&s](QPainter &p, QSizeF size, double left, double top, double zoom) {
        if (s.sim)
            officeScreenOverlay(p, size, *s.sim, s.labels, left, top, zoom);
    };
    painter.benchPlate = [&s](OfficePainter &on, const OObj &rack) { officeBenchPlate(on, s.v3Layer.get(), rack); };
}

void AiOfficeV2View::_v3Flash(const ORoom &room, const QString &product, std::optional<double> amount) {
    if (!s_.sim)
        return;
    officeSaleFlash(*s_.sim, room, officeRandom());
    // An unknown amount leaves its place in the sentence empty instead of showing 0 ¥.
    _v3Feed(tr(QStringLiteral("ov3_feed_sale"),
               {{QStringLiteral("p"), product}, {QStringLiteral("a"), amount ? officeYen(*amount) : QString()}}),
            QStringLiteral("#ffd166"));
}

void AiOfficeV2View::_confetti(double x, double y, int count) {
    if (s_.sim)
        officeConfetti(*s_.sim, x, y, count, officeRandom());
}

void AiOfficeV2View::_v3Fireworks(const ORoom *room) {
    // A null room is simply ignored. The cheer's end is counted from the office clock here, while
    // the sale flash uses the simulation's own `now`.
    if (room && s_.sim && s_.world)
        officeFireworks(*s_.sim, *room, s_.clock->t, officeRandom());
}

} // namespace orvane_sales_design_tv
