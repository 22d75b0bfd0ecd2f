/*
 * Draws room labels and person tags in screen coordinates over the office. World positions go
 * through the frame's left, top and zoom, and text is measured by the label cache before each box
 * is sized. Each finished box is then requested from the overlay state's sprite store under a
 * string key and copied to its place. Room labels come first and the tags are painted over them;
 * tags avoid one another but not the room labels.
 */
#include "orvane_sales_design_tv/ai_office_v2/office_labels.h"

#include "orvane_sales_design_tv/ai_office_v2/office_texts.h"
#include "orvane_sales_design_tv/ai_office_v2/v3_state.h"
#include "orvane_sales_design_tv/office/office_presence.h"
#include "orvane_sales_design_tv/office/office_v3.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace orvane_sales_design_tv {

namespace {

// Used in image keys, so scales that agree to two decimals share an image.
QString twoDecimals(double v) { return QString::number(v, 'f', 2); }

// Copies a cached label or tag image onto its rectangle.
void copyImage(QPainter &p, const QRectF &to, const QImage &img) {
    // The save and restore keep the smoothing hint from leaking into the caller's painter.
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    p.drawImage(to, img);
    p.restore();
}

void drawLabel(QPainter &p, const AiLabel &label, QPointF at) {
    p.setFont(label.font);
    p.setPen(label.colour);
    p.drawStaticText(at, label.text);
}

void roundedBox(QPainter &p, const QRectF &r, double radius, quint32 argb) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, QColor::fromRgba(argb));
}

} // namespace

// Takes a 12 by 13 cut starting 2 pixels inside the frame. For a size of 100 by 100 it lands at
// (6, 10) and measures 88 by 95, so it ends 5 below the box and relies on the caller's clip.
void officeSpriteFace(QPainter &p, QSizeF size, const QImage &atlas, const BakeRect &entry) {
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawImage(QRectF(0.06 * size.width(), 0.1 * size.height(), 0.88 * size.width(), 0.95 * size.height()), atlas,
                QRectF(entry.x + 2, entry.y, 12, 13));
    p.restore();
}

// Height 1080 gives 1; 540 would give 0.5 and is held at 0.6, and 2160 would give 2 and is held at
// 1.6.
double officeLabelScale(double height) { return std::clamp(height / 1080, 0.6, 1.6); }

QString officeTagWord(const QString &name) {
    // The ideographic space U+3000 is listed explicitly so that Japanese names split there as
    // well. A name of nothing but spaces yields an empty word.
    static const QRegularExpression kSpace(QStringLiteral("[\\s\\x{3000}]+"));
    const QString trimmed = name.trimmed();
    QString word = trimmed.split(kSpace, Qt::SkipEmptyParts).value(0);
    // Counts code points, not UTF-16 units, so a cut never splits a surrogate pair. Nine points
    // stay whole; ten become eight and the ellipsis.
    const QList<uint> points = word.toUcs4();
    if (points.size() > 9)
        word = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), 8) + QStringLiteral("…");
    return word;
}

void officeOverlayLabels(QPainter &p, QSizeF size, const OfficeLabelScene &sc, double left, double top, double zoom) {
    // The feed layer is absent from this check because it is optional: without it rooms carry no
    // suffix and take the one-line form.
    if (!sc.world || !sc.sim || !sc.labels || !sc.v3State || !sc.texts)
        return;
    const double s = officeLabelScale(size.height());
    // Zoomed out further than this, room labels are dropped while tags are still drawn.
    if (zoom >= 0.6) {
        for (const ORoom &room : sc.world->rooms) {
            // Leaves out corridors other than factory ones, yards, the "fab" room, and "fabp:"
            // rooms that are not stations.
            if ((room.corridor && !room.factory) || room.yard || room.key == QLatin1String("fab") ||
                (room.key.startsWith(QLatin1String("fabp:")) && !room.station))
                continue;
            // Tiles become world pixels, then screen pixels relative to the frame's corner, with a
            // small inset into the room.
            const double sx = (room.x * kOTile - left) * zoom + 4, sy = (room.y * kOTile - top) * zoom + 2;
            if (sx < -200 || sx > size.width() || sy < 40 || sy > size.height())
                continue;
            const QString suffix = sc.v3 ? sc.v3->roomSuffix(room) : QString();
            const QString name = sc.texts->roomName(room, sc.sim, sc.v3 != nullptr);
            const bool presence = sc.v3 && sc.v3->presence && sc.v3->presence->roomEntries.contains(room.key);
            const double roomW = room.w * kOTile * zoom;
            if (presence && !suffix.isEmpty()) {
                const double m = std::max(24.0, roomW - 16 * s);
                const auto nameL = sc.labels->get(name, AiLabelStyle{13 * s}, m);
                // Shrinks a long suffix by estimating 0.62 of the font size per character. At
                // scale 1 with 124 available, 40 characters give 124 / 24.8 = 5, below the usual
                // 10. The floor of 1 keeps the divisor from dropping under 1.
                const double f = std::min(10 * s, m / std::max(0.62 * suffix.size(), 1.0));
                const auto suffixL = sc.labels->get(suffix, AiLabelStyle{f}, m);
                const double W = std::max(nameL->size.width(), suffixL->size.width()) + 10 * s;
                const double H = nameL->size.height() + suffixL->size.height() + 6 * s;
                // The key carries both texts, the scale and the width limit, from which the box
                // and the suffix size follow. A new input to the drawing must join the key, or a
                // stale image could be shown.
                const QString key = QStringLiteral("RP|%1|%2|%3|%4").arg(name, suffix, twoDecimals(s)).arg(std::lround(m));
                const QImage &img = sc.v3State->sprite(key, sc.dpr, W, H, [&](QPainter &c) {
                    roundedBox(c, QRectF(0, 0, W, H), 4 * s, 0xD91C1828);
                    drawLabel(c, *nameL, QPointF(5 * s, 2 * s));
                    drawLabel(c, *suffixL, QPointF(5 * s, nameL->size.height() + 3 * s));
                });
                copyImage(p, QRectF(sx, sy, W, H), img);
            } else {
                const QString text = suffix.isEmpty() ? name : name + QStringLiteral(" · ") + suffix;
                // A label with a suffix may run wider than a small room, up to 260 at scale 1; a
                // bare name is held to the room's width.
                const double r = std::max(roomW, suffix.isEmpty() ? 0.0 : 260 * s);
                const auto label = sc.labels->get(text, AiLabelStyle{13 * s}, r);
                const double W = label->size.width() + 10 * s, H = label->size.height() + 4 * s;
                const QString key = QStringLiteral("R|%1|%2|%3").arg(text, twoDecimals(s)).arg(std::lround(r));
                const QImage &img = sc.v3State->sprite(key, sc.dpr, W, H, [&](QPainter &c) {
                    roundedBox(c, QRectF(0, 0, W, H), 4 * s, 0xB31C1828);
                    drawLabel(c, *label, QPointF(5 * s, 2 * s));
                });
                copyImage(p, QRectF(sx, sy, W, H), img);
            }
        }
    }
    officeTags(&p, size, sc, left, top, zoom, s);
}

// Collects the visible actors, sorts them, then gives each the first free spot or no tag at all.
// Placement does not depend on the painter, so a null one returns the same tags without drawing.
std::vector<OfficeTag> officeTags(QPainter *p, QSizeF size, const OfficeLabelScene &sc, double left, double top,
                                  double zoom, double s) {
    std::vector<OfficeTag> placed;
    if (!sc.sim || !sc.labels || !sc.v3State)
        return placed;
    const bool compact = zoom < 0.8;
    const Json *nicks = nullptr;
    if (sc.sim->worldDoc && sc.sim->worldDoc->is_object()) {
        const auto it = sc.sim->worldDoc->find("nicks");
        if (it != sc.sim->worldDoc->end() && it->is_object())
            nicks = &*it;
    }
    const double e = std::clamp(13 * s, 10.0, 18.0);
    // Compact tags are bare dots. At scale 1 a full tag has text of 13 and a height of 18.85, a
    // compact one a height of 9.
    const double H = compact ? std::clamp(9 * s, 7.0, 12.0) : 1.45 * e;
    const double gap = 3 * s, pad = 2 * s;

    struct Candidate {
        const OActor *actor;
        double sx, sy;
        int priority;
    };
    std::vector<Candidate> candidates;
    for (const OActorPtr &a : sc.sim->actors) {
        if (!a->visible)
            continue;
        // The anchor lies 2 world pixels below the actor's position, and the tag hangs down from
        // it, centred.
        const double sx = (a->x - left) * zoom, sy = (a->y + 2 - top) * zoom;
        if (sx < -60 || sx > size.width() + 60 || sy < 30 || sy > size.height())
            continue;
        const QString kind = a->intent ? a->intent->kind : QString();
        const bool busy = kind == QLatin1String("work") || kind == QLatin1String("talk") || kind == QLatin1String("fab") ||
                          kind == QLatin1String("patrol");
        candidates.push_back({a.get(), sx, sy, busy ? 0 : 1});
    }
    // Earlier candidates claim space first: busy ones, then from the top of the screen down, then
    // from left to right.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate &a, const Candidate &b) {
        if (a.priority != b.priority)
            return a.priority < b.priority;
        if (a.sy != b.sy)
            return a.sy < b.sy;
        return a.sx < b.sx;
    });

    // Only the new rectangle is grown, which keeps a distance of pad between neighbours. The
    // strict comparisons let tags exactly pad apart stand.
    const auto isFree = [&](const QRectF &r) {
        const QRectF grown = r.adjusted(-pad, -pad, pad, pad);
        for (const OfficeTag &t : placed)
            if (grown.left() < t.rect.right() && grown.right() > t.rect.left() && grown.top() < t.rect.bottom() &&
                grown.bottom() > t.rect.top())
                return false;
        return true;
    };
    for (const Candidate &c : candidates) {
        const OActor &a = *c.actor;
        QString u;
        if (!compact) {
            // A person's nickname from the world document wins over the name. In compact mode the
            // word stays empty, which later leads to a dot alone.
            if (a.kind == QLatin1String("person") && nicks) {
                const auto it = nicks->find(QString::number(a.id).toStdString());
                if (it != nicks->end() && !it->is_null())
                    u = jsonText(*it);
            }
            if (u.isEmpty())
                u = a.name;
            u = officeTagWord(u);
        }
        std::shared_ptr<const AiLabel> layout;
        std::vector<double> widths;
        if (!u.isEmpty()) {
            layout = sc.labels->get(u, AiLabelStyle{e, a.kind == QLatin1String("agent") ? 0xFFE8FBFF : 0xFFFFF3C4, 700}, 160);
            // Widest first: the pill is tried at all five offsets before the bare dot gets its
            // turn.
            widths = {H + gap + layout->size.width() + 6 * s, H};
        } else {
            widths = {H};
        }
        std::optional<QRectF> taken;
        for (const double W : widths) {
            // In place, one row down, half a width right, half a width left, then two rows down.
            // The row step is H + pad, just enough to clear a tag of equal height at the same
            // anchor.
            const QPointF offsets[] = {{0, 0}, {0, H + pad}, {W / 2 + pad, 0}, {-W / 2 - pad, 0}, {0, 2 * (H + pad)}};
            for (const QPointF &o : offsets) {
                const QRectF r(c.sx - W / 2 + o.x(), c.sy + o.y(), W, H);
                if (isFree(r)) {
                    taken = r;
                    break;
                }
            }
            if (taken)
                break;
        }
        if (!taken)
            continue;
        // A bare dot is exactly H wide, so any greater width means the pill was the one that
        // fitted.
        const bool pill = taken->width() > H;
        QString dot;
        // Agents bring their own inner colour, with a fixed one when it is missing or empty.
        // Others get the colour of their department, looked up as 0 when no numeric id is present.
        if (a.kind == QLatin1String("agent")) {
            dot = a.data.is_object() && a.data.contains("color") ? jsonText(a.data["color"]) : QString();
            if (dot.isEmpty())
                dot = QStringLiteral("#3a4152");
        } else {
            qint64 dept = 0;
            if (a.data.is_object() && a.data.contains("department_id") && a.data["department_id"].is_number())
                dept = a.data["department_id"].get<qint64>();
            dot = oDeptColor(dept);
        }
        QString initial;
        if (!compact) {
            const QString trimmed = a.name.trimmed();
            if (trimmed.isEmpty()) {
                initial = QStringLiteral("?");
            } else {
                // Two UTF-16 units always contain the first code point whole, even when it is a
                // surrogate pair.
                const QList<uint> points = trimmed.left(2).toUcs4();
                initial = QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), 1).toUpper();
            }
        }
        // Recorded before the painter check, since later candidates must avoid this tag either
        // way. The actor pointer is borrowed from the simulation and must not outlive it.
        placed.push_back(OfficeTag{&a, *taken, pill, pill ? u : QString(), initial});
        if (!p)
            continue;
        const double W = taken->width();
        // The kind belongs in the key because it selects the colour of the pill's text.
        const QString key = QStringLiteral("T|%1|%2|%3|%4|%5|%6|%7")
                                .arg(pill ? u : QString(), initial, a.color, dot, a.kind, QString::number(W, 'f', 1),
                                     QString::number(H, 'f', 1));
        const QImage &img = sc.v3State->sprite(key, sc.dpr, W, H, [&](QPainter &t) {
            t.setRenderHint(QPainter::Antialiasing, true);
            if (pill)
                roundedBox(t, QRectF(0, 0, W, H), H / 2, 0xCC100E1C);
            t.setPen(Qt::NoPen);
            t.setBrush(QColor::fromRgba(aiHex(a.color)));
            t.drawEllipse(QPointF(H / 2, H / 2), H / 2, H / 2);
            // Leaves a ring of the actor's colour around the inner dot, at least 1 wide: a height
            // of 20 gives radii 10 and 8.
            const double inner = H / 2 - std::max(0.1 * H, 1.0);
            t.setBrush(QColor::fromRgba(aiHex(dot)));
            t.drawEllipse(QPointF(H / 2, H / 2), inner, inner);
            if (pill)
                drawLabel(t, *layout, QPointF(gap + H, (H - layout->size.height()) / 2));
            if (!initial.isEmpty()) {
                const auto il = sc.labels->get(initial, AiLabelStyle{0.55 * H, 0xFFFFFFFF, 800}, H);
                drawLabel(t, *il, QPointF((H - il->size.width()) / 2, (H - il->size.height()) / 2));
            }
        });
        copyImage(*p, *taken, img);
    }
    return placed;
}

} // namespace orvane_sales_design_tv
