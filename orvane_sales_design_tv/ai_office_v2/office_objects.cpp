// The painter's primitives (rectangles in white tiles, the 3 x 5 pixel font,
// lines and clock hands) and the furniture of the world: placed objects with
// their animations, doors, monitors and the wall screens with live figures.
// Everything is queued; nothing touches the canvas here.

#include "orvane_sales_design_tv/ai_office_v2/office_painter.h"

#include "orvane_sales_design_tv/office/office_art.h"
#include "orvane_sales_design_tv/office/office_art_wall.h"
#include "orvane_sales_design_tv/office/office_bake.h"
#include "orvane_sales_design_tv/office/office_v3.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace orvane_sales_design_tv {

namespace {

// Rounds down for negative values too: -0.5 gives -1, where a plain cast to int would give 0.
// Animation steps so keep the same length on both sides of zero.
int floorInt(double v) { return int(std::floor(v)); }
// The remainder operator keeps the sign of its left side, so n is added and the remainder taken
// again: for a = -1 and n = 4 that is -1, then 3, then 3. The result lies in 0 to n - 1 for a
// positive n; n must not be zero.
int modPos(int a, int n) { return ((a % n) + n) % n; }

// Walks down nested objects one key at a time. A missing key, a step that is not an object or a
// last value that is not a number gives 0, so a figure that has not arrived is drawn as zero.
double number(const Json &map, std::initializer_list<const char *> path) {
    const Json *at = &map;
    for (const char *key : path) {
        if (!at->is_object())
            return 0;
        const auto it = at->find(key);
        if (it == at->end())
            return 0;
        at = &*it;
    }
    return at->is_number() ? at->get<double>() : 0;
}

// Returns a reference into the map, or to one shared empty object when the key or the map itself
// is unfit. Calls can therefore be nested without checks in between. The value found may be of
// another type than object, so callers test the type before reading it, and the reference lasts no
// longer than the map.
const Json &member(const Json &map, const char *key) {
    // Static, because the function hands out a reference to it that must outlive the call.
    static const Json empty = Json::object();
    if (!map.is_object())
        return empty;
    const auto it = map.find(key);
    return it == map.end() ? empty : *it;
}

// A number as the document holds it: whole numbers without a point.
QString figure(const Json &map, const char *key) {
    const Json &v = member(map, key);
    // Asked first, because is_number() is also true for integers and would send them through the
    // double format.
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    // Fractions keep QString's default of six significant digits: 2.5 is shown as 2.5.
    if (v.is_number())
        return QString::number(v.get<double>());
    return QStringLiteral("0");
}

// A null station or one without counts reads as 0, so the andon lamp and the wip shelf need no
// checks of their own.
double count(const ORoom *station, const char *key) {
    return station && station->counts ? number(*station->counts, {key}) : 0;
}

QString s(const char *text) { return QString::fromLatin1(text); }

} // namespace

// Cuts the area into pieces of at most 64 by 64 and queues one item for each: 100 by 10 becomes a
// piece 64 wide and one 36 wide. A size of zero or less queues nothing, and callers with computed
// sizes lean on that.
void OfficePainter::_rect(double x, double y, double w, double h, quint32 colour) {
    if (w <= 0 || h <= 0)
        return;
    static const QString kWhite = QStringLiteral("white");
    for (double dy = 0; dy < h; dy += 64)
        for (double dx = 0; dx < w; dx += 64)
            queue_.push_back(OfficeItem{x + dx, y + dy, kWhite, colour, std::min(w - dx, 64.0), std::min(h - dy, 64.0)});
}

// A glyph is a mask of 15 characters read row by row, so index 7 is column 1 of row 2. Each set
// pixel becomes its own rectangle. A character advances by 4, three pixels and a gap, which the
// wall screens use to align text to the right.
void OfficePainter::_text(const QString &text, double x, double y, quint32 colour) {
    for (QChar c : text.toUpper()) {
        const char *mask = pixelGlyph(c);
        for (int j = 0; j < 15; ++j)
            if (mask[j] == '1')
                _rect(x + j % 3, y + j / 3, 1, 1, colour);
        x += 4;
    }
}

// Takes as many steps as the longer axis has pixels, so the line has no gaps. From (0, 0) to (4,
// 2) n is 4 and y runs through 0, 0.5, 1, 1.5 and 2 before rounding.
void OfficePainter::_line(double x0, double y0, double x1, double y1, quint32 colour) {
    const double dx = x1 - x0, dy = y1 - y0;
    const int n = int(std::ceil(std::max(std::fabs(dx), std::fabs(dy))));
    // Both ends are drawn, hence n + 1 points. When the ends coincide n is 0, and t is set to 0 to
    // avoid dividing by it, which leaves a single pixel.
    for (int i = 0; i <= n; ++i) {
        const double t = n == 0 ? 0 : double(i) / n;
        _rect(officeRound(x0 + dx * t), officeRound(y0 + dy * t), 1, 1, colour);
    }
}

// Draws three hands of different length from the centre, given as shares of the radius r.
void OfficePainter::_clock(double r, int hour, int minute, int second, double cx, double cy) {
    constexpr double kTurn = 2 * std::numbers::pi;
    const auto hand = [&](double angle, double length, const char *colour) {
        // Angle zero points to twelve and grows clockwise: sine goes to x, and cosine is
        // subtracted from y because y grows downwards. The tip is rounded to a whole pixel before
        // the line is drawn.
        _line(cx, cy, officeRound(cx + std::sin(angle) * length), officeRound(cy - std::cos(angle) * length), officeColour(s(colour)));
    };
    // The minutes move the hour hand on between the hours: 15:30 gives (3 + 0.5) / 12 of a turn,
    // which is 105 degrees.
    hand(((hour % 12) + minute / 60.0) / 12 * kTurn, 0.5 * r, "#2b2f3b");
    hand((minute + second / 60.0) / 60 * kTurn, 0.8 * r, "#2b2f3b");
    hand(second / 60.0 * kTurn, 0.85 * r, "#d64545");
}

// The value open runs from 0 for shut to 1 for open. A door of kind h has two leaves that slide
// apart sideways; other doors have one leaf that gets shorter.
void OfficePainter::_door(const ODoor &d) {
    const double o = d.open;
    if (d.kind == QLatin1String("h")) {
        const double len = d.w;
        const double half = len / 2;
        // The factor 0.92 keeps a strip of each leaf in sight when open. For a width of 32 the
        // slide is 16 * 0.92, rounded to 15, and after clipping 2 pixels of each leaf remain.
        const double slide = officeRound(half * o * 0.92);
        const double top = d.y - 10;
        for (const double p : {d.x - slide, d.x + half + slide}) {
            // Clips the leaf to the opening plus one pixel on either side, so that it seems to
            // slide into the wall instead of over it.
            const double l = std::max(p, d.x - 1), r = std::min(p + half, d.x + len + 1);
            if (r - l <= 0)
                continue;
            _rect(l, top, r - l, 24, QStringLiteral("rgba(160,210,232,.5)"));
            _rect(l, top, r - l, 1, QStringLiteral("#e8f6ff"));
        }
        _rect(d.x - 3, top - 2, len + 6, 2, QStringLiteral("#5a5464"));
        // The small light above the middle turns green once the door is more than 5 percent open,
        // and is orange before that.
        _rect(d.x + len / 2, top - 4, 1, 1, o > 0.05 ? QStringLiteral("#5af27a") : QStringLiteral("#ff9f43"));
    } else {
        // The top edge stays in place while the height falls from 18 when shut to 0.15 * 18 = 2.7,
        // rounded to 3, when open.
        _rect(d.x + 5, d.y - 1, 6, officeRound((1 - o * 0.85) * 18), QStringLiteral("rgba(160,210,232,.55)"));
        _rect(d.x + 5, d.y - 1, 6, 1, QStringLiteral("#e8f6ff"));
    }
}

// Paints a picture of 14 by 9 pixels, set one pixel in from the object's corner, chosen by the
// screen state, and then queues the monitor sprite. A state not listed falls through to the last
// branch, a still page of text lines. The motion is computed from t alone, so no state is kept
// between frames.
void OfficePainter::_monitor(const OObj &o, double t) {
    const double sx = o.x + 1, sy = o.y + 1;
    const QString &st = o.screen;
    const auto fill = [&](const char *c) { _rect(sx, sy, 14, 9, s(c)); };
    if (st == QLatin1String("off")) {
        fill("#141821");
        _rect(sx + 2, sy + 1, 3, 1, QStringLiteral("#262c3a"));
    } else if (st == QLatin1String("idle")) {
        fill("#16223e");
        // A position running from 0 to 24 is folded at 12, so the square travels right and then
        // back: 20 becomes 4. Adding sx puts monitors at different places out of step. fmod keeps
        // the sign of its input, hence the correction below zero.
        double m = std::fmod(3 * t + sx, 24.0);
        if (m < 0)
            m += 24;
        if (m >= 12)
            m = 24 - m;
        double kk = std::fmod(2 * t + sy, 5.0);
        if (kk < 0)
            kk += 5;
        // The column stays within 0 to 11 and the row offset within 0 to 4, so the square of 2 by
        // 2 does not leave the screen.
        _rect(sx + modPos(floorInt(m), 12), sy + 2 + floorInt(kk), 2, 2, QStringLiteral("#5ad1e6"));
    } else if (st == QLatin1String("task")) {
        fill("#0f1a14");
        static const char *const kCode[] = {"#5af27a", "#f2c14e", "#57b8ff", "#c47dff"};
        for (int i = 0; i < 4; ++i) {
            // Line i shows at the next step what line i + 1 shows now, so the code seems to scroll
            // up six times a second. The number k fixes indent, length and colour: k = 1 gives
            // indent 1, length 7 + 3 = 10 and the second colour. At k = 5 the line ends exactly at
            // the right edge, 1 + 2 + 11 = 14.
            const int k = modPos(floorInt(6 * t) + i, 9);
            _rect(sx + 1 + k % 3, sy + 1 + 2 * i, std::min((7 * k) % 9 + 3, 12), 1, s(kCode[k % 4]));
        }
    } else if (st == QLatin1String("report")) {
        fill("#f2efe8");
        _rect(sx, sy, 14, 2, QStringLiteral("#ff8a3d"));
        // The bars change between 6 and 11 pixels. The offset of 3 per bar in a cycle of 6 makes
        // the first and third move together and the middle one against them.
        for (int i = 0; i < 3; ++i)
            _rect(sx + 1, sy + 3 + 2 * i, modPos(floorInt(4 * t) + 3 * i, 6) + 6, 1, QStringLiteral("#6b7280"));
    } else if (st == QLatin1String("ocr")) {
        fill("#1d2533");
        _rect(sx + 3, sy + 1, 8, 8, QStringLiteral("#f4f1e8"));
        // The scan line passes the 8 rows of the page in 8 / 6 seconds, about 1.3, and starts
        // again at the top.
        double k = std::fmod(6 * t, 8.0);
        if (k < 0)
            k += 8;
        _rect(sx + 2, sy + 1 + floorInt(k), 10, 1, QStringLiteral("#7a5cff"));
    } else if (st == QLatin1String("cad")) {
        fill("#0c1f33");
        for (int gx : {2, 6, 10})
            _rect(sx + gx, sy, 1, 9, QStringLiteral("#13304d"));
        _rect(sx + 2, sy + 2, 7, 1, QStringLiteral("#7fd3ff"));
        _rect(sx + 2, sy + 2, 1, 5, QStringLiteral("#7fd3ff"));
        _rect(sx + 8, sy + 2, 1, 5, QStringLiteral("#7fd3ff"));
        _rect(sx + 2, sy + 6, 7, 1, QStringLiteral("#7fd3ff"));
        // One slow counter drives both marks: the one inside the outline cycles through 3 columns,
        // the one beside it through 6 rows.
        const int l = floorInt(1.2 * t);
        _rect(sx + 4 + modPos(l, 3), sy + 4, 2, 1, QStringLiteral("#ffd08a"));
        _rect(sx + 10, sy + 1 + modPos(l, 6), 3, 1, QStringLiteral("#e8fbff"));
    } else if (st == QLatin1String("chat")) {
        fill("#eef2f7");
        // The value f flips between 0 and 1, and is added for one bubble and subtracted for the
        // other, so that they move in opposite directions.
        const int f = modPos(floorInt(1.5 * t), 2);
        _rect(sx + 1, sy + 1 + f, 7, 2, QStringLiteral("#57b8ff"));
        _rect(sx + 6, sy + 5 - f, 7, 2, QStringLiteral("#c9d1dc"));
    } else {
        fill("#e8edf3");
        _rect(sx, sy, 14, 1, QStringLiteral("#57b8ff"));
        for (int i = 0; i < 3; ++i)
            _rect(sx + 1, sy + 2 + 2 * i, 9 - 2 * i, 1, QStringLiteral("#8a93a3"));
    }
    _spr(QStringLiteral("monitor"), o.x, o.y);
}

// Draws one object by its kind: a sprite, and for some kinds moving or live parts on top.
// Parameters such as colour, width or animation step are joined to the sprite's name with colons,
// so the text built here has to match the name the sprite is stored under. A kind without a branch
// draws nothing.
void OfficePainter::_object(const OObj &o, const OfficeEnv &env, const OSim &sim, double t) {
    const QString &k = o.kind;
    const double x = o.x, y = o.y;
    // Kinds whose sprite bears the same name as the kind and which need nothing further. A new
    // kind of that sort only has to be added to this set.
    static const QSet<QString> kPlain = {
        QStringLiteral("bookshelf"), QStringLiteral("cabinet"),   QStringLiteral("roundTable"), QStringLiteral("coffee"),
        QStringLiteral("fridge"),    QStringLiteral("workbench"), QStringLiteral("shelfRack"),  QStringLiteral("ashtray"),
        QStringLiteral("planter"),   QStringLiteral("clientDesk"), QStringLiteral("locker")};
    const auto w = [&] { return bakeName(o.w); };
    // Turns four steps into three sprites, 0, 1, 2, 1, so that a swaying plant passes through the
    // middle on its way back.
    const auto swing = [](int n) { return n == 3 ? 1 : n; };
    if (k == QLatin1String("desk")) {
        _spr(o.deskImg == QStringLiteral("deskDark") ? QStringLiteral("deskDark") : QStringLiteral("desk"), x, y);
    } else if (k == QLatin1String("monitor")) {
        _monitor(o, t);
    } else if (k == QLatin1String("chair")) {
        // The frame can grow or turn negative without limit, as it is wrapped to the 8 directions
        // of the sprite name.
        _spr(QStringLiteral("chair:%1:%2").arg(o.color.value_or(QStringLiteral("#3b4a6b"))).arg(modPos(floorInt(o.frame), 8)), x, y);
    } else if (k == QLatin1String("plant")) {
        // The object's own phase is added to the time, so plants with different phases do not sway
        // in step.
        _spr(QStringLiteral("plant:%1:%2").arg(o.plantKind.value_or(QString())).arg(swing(modPos(floorInt(1.2 * t + o.phase), 4))),
             x, y);
    } else if (kPlain.contains(k)) {
        _spr(k, x, y);
    } else if (k == QLatin1String("toolcart")) {
        _spr(QStringLiteral("toolCart"), x, y);
    } else if (k == QLatin1String("printer")) {
        _spr(QStringLiteral("printer"), x - 4, y - 4);
        if (o.printing > 0) {
            // The sheet's lower edge stays at y + 8 while it grows upwards as printing falls from
            // 1 to 0: at 0.5 L is 3, so it starts at y + 3 and is 5 high.
            const double L = (1 - o.printing) * 6;
            _rect(x + 2, y + 6 - L, 12, L + 2, QStringLiteral("#ffffff"));
        }
    } else if (k == QLatin1String("rack")) {
        _spr(QStringLiteral("rack"), x, y);
        // Three cases follow: no value, when the rack shows the load of the whole machine; a
        // negative value, when its lamps stay off; and a value from 0 up, which is the rack's own
        // load.
        const std::optional<double> st = scene_ && scene_->v3 ? scene_->v3->rackState(&o) : std::nullopt;
        if (st && *st < 0) {
            // The value -2 adds a red light and the plate; other negative values leave the bare
            // sprite. Both return before the blinking lamps.
            if (*st == -2) {
                _rect(x + 3, y + 4, 1, 1, QStringLiteral("#ff5e5e"));
                if (benchPlate)
                    benchPlate(*this, o);
            }
            return;
        }
        // The rack's own load is raised to at least 0.05, while the general figure is a percentage
        // and is divided by 100.
        const double load = st ? std::max(*st, 0.05) : number(sim.live, {"metrics", "load_percent"}) / 100;
        if (st && benchPlate)
            benchPlate(*this, o);
        for (int i = 0; i < 7; ++i)
            for (int j = 0; j < 3; ++j) {
                // A number from 0 to 4 gives lamps different blinking speeds. The rack's x goes
                // into it, so racks at different places can show different patterns.
                const int m = modPos(3 * i + j + int(officeRound(x)), 5);
                // Load makes the lamps faster and keeps them lit longer: the threshold falls from
                // 0.2 at no load, lit about 44 percent of the time, to -0.3 at full load, about 60
                // percent.
                const bool lit = std::sin((10 * load + 4) * t * (0.3 * m + 1) + 2.1 * i + j) > 0.2 - 0.5 * load;
                // Red is kept for a lit lamp in the last column, in rows 0, 3 and 6, with the load
                // above 0.85.
                const char *c = !lit ? "#1c3a26" : (j == 2 && load > 0.85 && i % 3 == 0) ? "#ff5e5e" : "#5af27a";
                _rect(x + 3 + 2 * j, y + 4 + 4 * i, 1, 1, s(c));
            }
    } else if (k == QLatin1String("sofa")) {
        _spr(QStringLiteral("sofa:%1:%2").arg(bakeName(o.color), w()), x, y);
    } else if (k == QLatin1String("counter")) {
        _spr(QStringLiteral("counter:") + w(), x, y);
    } else if (k == QLatin1String("vending")) {
        _spr(QStringLiteral("vending"), x - 1, y);
    } else if (k == QLatin1String("cooler")) {
        _spr(QStringLiteral("cooler"), x + 2, y);
    } else if (k == QLatin1String("machine")) {
        _spr(o.flip ? QStringLiteral("machineF") : QStringLiteral("machine"), x, y);
    } else if (k == QLatin1String("pallet")) {
        _spr(QStringLiteral("pallet"), x - 2, y);
    } else if (k == QLatin1String("gpu")) {
        _spr(QStringLiteral("gpu"), x - 4, y);
        const double calls = number(sim.live, {"ai_usage", "groups", "tivra", "calls_1h"});
        // With calls in the figure the strip pulses, shifted by x from its neighbours; without any
        // it keeps a faint steady tone.
        const double kk = calls > 0 ? (std::sin(5 * t + x) + 1) / 2 : 0.15;
        _rect(x - 2, y + 25, 20, 1, mix(QStringLiteral("#2a2f3d"), QStringLiteral("#b9a6ff"), kk));
    } else if (k == QLatin1String("conveyor")) {
        _spr(QStringLiteral("conv:") + w(), x, y);
        double v = 1.2;
        // In the cron room the belt's speed follows the live figures: 25 recent runs give 2.5, and
        // one running now adds 1. With neither the belt stands still.
        if (o.room && o.room->key == QLatin1String("cron"))
            v = std::min(number(sim.live, {"metrics", "cron_recent"}) / 10, 3.0) +
                (number(sim.live, {"metrics", "cron_running"}) > 0 ? 1 : 0);
        const double W = o.w.value_or(32);
        double off = std::fmod(t * v * 14, 18.0);
        if (off < 0)
            off += 18;
        // Parcels lie 18 apart, and the loop starts one spacing early so that a new one can enter
        // from the left. The test keeps the whole parcel of 8 on the belt: for W = 32 and off = 5,
        // u takes -13, 5 and 23, and the last two are drawn.
        for (double u = off - 18; u < W; u += 18)
            if (u > 0 && u < W - 8) {
                _rect(x + u, y - 3, 8, 6, QStringLiteral("#c9a06a"));
                _rect(x + u, y - 3, 8, 1, QStringLiteral("#e2c28e"));
            }
    } else if (k == QLatin1String("meetingTable")) {
        _spr(QStringLiteral("mt:%1:%2").arg(w(), bakeName(o.h)), x, y);
    } else if (k == QLatin1String("longTable")) {
        _spr(QStringLiteral("lt:") + w(), x, y);
    } else if (k == QLatin1String("bench")) {
        _spr(QStringLiteral("bn:") + w(), x, y);
    } else if (k == QLatin1String("tree")) {
        _spr(QStringLiteral("tree:%1").arg(swing(modPos(floorInt(0.6 * t + o.phase), 4))), x, y);
    } else if (k == QLatin1String("lamp")) {
        _spr(QStringLiteral("lamp"), x, y);
        if (env.dark > 0.25)
            _rect(x + 3, y + 5, 6, 2, QStringLiteral("#fff7d0"));
    } else if (k == QLatin1String("booth")) {
        _spr(QStringLiteral("booth"), x, y);
        _text(QStringLiteral("TENKO"), x + 13, y + 1, QStringLiteral("#ffffff"));
    } else if (k == QLatin1String("flag")) {
        _spr(QStringLiteral("flag:%1").arg(modPos(floorInt(1.6 * t), 4)), x, y);
    } else if (k == QLatin1String("dockBuilding")) {
        const double W = o.w.value_or(32);
        _rect(x, y, W, 6, QStringLiteral("#3b3f4a"));
        _rect(x, y + 6, W, 58, QStringLiteral("#8d93a0"));
        _rect(x, y + 6, W, 2, QStringLiteral("#a7afbc"));
        // These are positions in the world and not offsets from the building, so moving the
        // building does not move its doors.
        for (const double dx : {768.0, 896.0, 1024.0})
            _spr(QStringLiteral("dockDoor:0"), dx, y + 8);
        _text(QStringLiteral("UKEIRE"), x + 6, y + 42, QStringLiteral("#2b2f3b"));
    } else if (k == QLatin1String("fabmachine")) {
        const QString fam = o.fam.value_or(QStringLiteral("generic"));
        _spr(QStringLiteral("fab:") + fam, x, y);
        // A machine without a station room counts as idle.
        const bool running = o.stationRoom && o.stationRoom->busy > 0;
        const int f = floorInt(6 * t);
        if (running) {
            if (fam == QLatin1String("saw")) {
                for (int i = 0; i < 3; ++i)
                    _rect(x + 13 + std::fmod(8 * i + 40 * t, 24.0), y + 12, 3, 1, QStringLiteral("#ffffff"));
            } else if (fam == QLatin1String("drill")) {
                _rect(x + 16, y + 13 + modPos(f, 4), 3, 7, QStringLiteral("#e8eef4"));
            } else if (fam == QLatin1String("brake")) {
                _rect(x + 6, y + 17 + 4 * std::fabs(std::sin(1.6 * t)), 36, 2, QStringLiteral("#e8eef4"));
            } else if (fam == QLatin1String("press")) {
                _rect(x + 21, y + 15 + 4 * std::fabs(std::sin(1.6 * t)), 6, 2, QStringLiteral("#e8eef4"));
            } else {
                // Remaining families share a light bar that climbs 8 rows and starts again at the
                // bottom.
                _rect(x + 7, y + 26 - modPos(f, 8), 20, 1, QStringLiteral("rgba(120,220,255,.6)"));
            }
        }
        // Tested against zero and not against 1, because f % 2 is -1 for a negative odd f.
        _rect(x + 44, y + 30, 2, 2, !running ? QStringLiteral("#3a4a3e") : (f % 2 != 0) ? QStringLiteral("#5af27a") : QStringLiteral("#2fbf55"));
    } else if (k == QLatin1String("andon")) {
        _spr(QStringLiteral("andon"), x, y);
        const ORoom *st = o.stationRoom;
        const bool problem = count(st, "problem") > 0;
        const bool running = count(st, "running") > 0;
        // Amber gives way to both other lamps: paused work shows only when nothing has a problem
        // and nothing runs. Red and green can be lit together.
        const bool paused = !problem && count(st, "paused") > 0 && !running;
        const int b = floorInt(2.4 * t);
        _rect(x + 3, y + 1, 4, 3, !problem ? QStringLiteral("#4a2a2a") : (b % 2 != 0) ? QStringLiteral("#ff4d4d") : QStringLiteral("#a83232"));
        _rect(x + 3, y + 5, 4, 3, paused ? QStringLiteral("#ffc23d") : QStringLiteral("#4a3f22"));
        _rect(x + 3, y + 9, 4, 3, running ? QStringLiteral("#5af27a") : QStringLiteral("#24402c"));
    } else if (k == QLatin1String("wip")) {
        _rect(x, y + 14, 32, 3, QStringLiteral("#a0773f"));
        const ORoom *st = o.stationRoom;
        // More than six waiting or paused pieces look like six, the two rows of three that fit.
        const int n = std::min(int(count(st, "waiting") + count(st, "paused")), 6);
        QString colour = st && st->station ? jsonText(member(*st->station, "color")) : QString();
        if (colour.isEmpty())
            colour = QStringLiteral("#9aa3b0");
        QString crate = QStringLiteral("wip:") + colour;
        // The colour comes from the station's document and may have no crate drawn for it; the
        // grey one then takes its place.
        if (!hasSprite(crate))
            crate = QStringLiteral("wip:#9aa3b0");
        for (int i = 0; i < n; ++i)
            _spr(crate, x + 1 + 10 * (i % 3), y + 6 - 8 * (i / 3));
    } else if (k == QLatin1String("arcade")) {
        const Json *game = nullptr;
        if (o.room) {
            const auto it = sim.games.find(o.room->key);
            if (it != sim.games.end())
                game = &it->second;
        }
        bool on = false;
        if (game) {
            const Json &players = member(*game, "players");
            const Json &fw = member(*game, "fireworks");
            // Players keep the cabinet lit steadily. Fireworks alone make it blink, half a second
            // on and half a second off. A value of the wrong type counts as off.
            on = (players.is_number() && players.get<double>() > 0) ||
                 (fw.is_boolean() && fw.get<bool>() && modPos(floorInt(2 * t), 2) == 0);
        }
        _spr(QStringLiteral("arcade:%1:%2").arg(bakeName(o.color)).arg(on ? 1 : 0), x, y);
        if (on)
            _rect(x + 7 + modPos(floorInt(6 * t), 6), y + 14, 2, 2, QStringLiteral("#ffffff"));
        else if (modPos(floorInt(0.5 * t + x), 7) == 0)
            _rect(x + 7, y + 18, 10, 1, 0x59788CC8);
    }
}

// Fills a wall screen from the live document according to show. Missing figures read as 0, so the
// layout stays the same before data arrives. A value without its own branch is taken as the key of
// a room, whose report counts are shown.
void OfficePainter::_screen(const OWallDecor &d, const OSim &sim, double t) {
    const double x = d.x, y = d.y;
    const double W = d.ww.value_or(48), H = d.hh.value_or(22);
    _rect(x + 2, y + 2, W - 4, H - 5, QStringLiteral("#0e1424"));
    const Json &live = sim.live;
    const Json &m = member(live, "metrics");
    const auto bar = [&](double bx, double by, double bw, double v, const QString &c) {
        _rect(bx, by, bw, 3, QStringLiteral("#26304a"));
        // The share is capped at 100 percent and the bar is at least one pixel wide, so zero stays
        // visible. With bw = 26, 50 percent gives 13 pixels.
        _rect(bx, by, std::max<double>(officeRound(bw * std::min(v / 100, 1.0)), 1), 3, c);
    };
    const QString show = d.show.value_or(QString());
    const quint32 label = officeColour(QStringLiteral("#cfe6ff"));
    if (show == QLatin1String("server")) {
        const double load = number(m, {"load_percent"});
        _text(QStringLiteral("CPU"), x + 4, y + 4, label);
        bar(x + 17, y + 5, W - 22, load, load > 85 ? QStringLiteral("#ff5e5e") : QStringLiteral("#5af27a"));
        _text(QStringLiteral("MEM"), x + 4, y + 10, label);
        bar(x + 17, y + 11, W - 22, number(m, {"memory_percent"}), QStringLiteral("#57b8ff"));
        // On a low screen the third row moves up to stay inside: with H = 22 the label goes to y +
        // 14 instead of y + 16.
        _text(QStringLiteral("DSK"), x + 4, std::min(y + 16, y + H - 8), label);
        bar(x + 17, std::min(y + 17, y + H - 7), W - 22, number(m, {"disk_percent"}), QStringLiteral("#f2c14e"));
    } else if (show == QLatin1String("hub")) {
        // A set, so an agent with several entries in the list is counted once.
        QSet<QString> working;
        const Json &list = member(live, "working");
        if (list.is_array())
            for (const Json &e : list)
                if (e.is_object() && e.contains("agent_uid"))
                    working.insert(jsonText(e["agent_uid"]));
        const Json &agents = member(live, "agents");
        const int agentCount = agents.is_array() ? int(agents.size()) : 0;
        _text(QStringLiteral("AI %1/%2").arg(working.size()).arg(agentCount), x + 5, y + 5, QStringLiteral("#5af2d6"));
        _text(QStringLiteral("Q %1").arg(number(live, {"processing", "resolver", "total"})), x + 5, y + 13, QStringLiteral("#f2c14e"));
        int people = 0;
        // Counts actors of kind person whether or not they are off the clock; the head-up
        // display's onsite figure leaves those out.
        for (const OActorPtr &a : sim.actors)
            if (a->kind == QLatin1String("person"))
                ++people;
        const QString on = QStringLiteral("ON %1").arg(people);
        // Aligned to the right at 4 pixels per character: four characters start 16 pixels before
        // the margin.
        _text(on, x + W - 4 - 4 * on.size(), y + 5, label);
        const QString hm = QStringLiteral("%1:%2").arg(sim.clock.hour, 2, 10, QLatin1Char('0')).arg(sim.clock.minute, 2, 10, QLatin1Char('0'));
        _text(hm, x + W - 4 - 4 * hm.size(), y + 13, QStringLiteral("#ffd08a"));
        const double load = number(m, {"load_percent"});
        bar(x + 4, y + H - 7, W - 8, load, load > 85 ? QStringLiteral("#ff5e5e") : QStringLiteral("#36c2a4"));
    } else if (show == QLatin1String("cascade")) {
        const Json &engines = member(member(live, "ai_usage"), "engines");
        const int n = engines.is_array() ? int(engines.size()) : 0;
        // Starts at 1 so that the division below is defined when no engine has had a call.
        double peak = 1;
        for (int i = 0; i < n; ++i)
            peak = std::max(peak, number(engines[std::size_t(i)], {"calls_24h"}));
        // The columns share the width equally, and max() covers an empty list. Four engines on a
        // screen 48 wide get 10 pixels each, of which 2 are the gap.
        const int cw = floorInt((W - 8) / std::max(n, 1));
        const double B = H - 13;
        for (int i = 0; i < n; ++i) {
            const Json &e = engines[std::size_t(i)];
            // Heights are relative to the busiest engine, and an engine without calls still shows
            // one pixel.
            const double hb = std::max<double>(officeRound(B * number(e, {"calls_24h"}) / peak), 1);
            const Json &activeV = member(e, "active");
            const bool active = activeV.is_boolean() && activeV.get<bool>();
            const bool tivra = jsonText(member(e, "group")) == QLatin1String("tivra");
            _rect(x + 4 + cw * i, y + H - 5 - hb, cw - 2, hb, active ? (tivra ? QStringLiteral("#7a5cff") : QStringLiteral("#57b8ff")) : QStringLiteral("#4a4f5c"));
            _rect(x + 4 + cw * i, y + H - 4, cw - 2, 1, active ? QStringLiteral("#5af27a") : QStringLiteral("#ff5e5e"));
        }
    } else if (show == QLatin1String("tivra")) {
        const Json &c = member(member(member(member(live, "ai_usage"), "groups"), "tivra"), "calls_1h");
        const double calls = c.is_number() ? c.get<double>() : 0;
        _text(QStringLiteral("TIVRA"), x + 4, y + 4, QStringLiteral("#b9a6ff"));
        _text(figure(member(member(member(live, "ai_usage"), "groups"), "tivra"), "calls_1h"), x + 4, y + 11, QStringLiteral("#ffffff"));
        _rect(x + W - 10, y + 5, 6, 6, mix(QStringLiteral("#2a2f3d"), QStringLiteral("#7a5cff"), calls > 0 ? (std::sin(4 * t) + 1) / 2 : 0));
    } else {
        // The dx screen reads room 15 and adds a second row for its tasks.
        const QString key = show == QLatin1String("dx") ? QStringLiteral("15") : show;
        // The temporary byte array lives until the end of this statement, which is long enough for
        // the lookup; the reference kept points into the live document.
        const Json &room = member(member(member(live, "room_operations"), "rooms"), key.toUtf8().constData());
        const Json &reports = member(room, "reports");
        _text(QStringLiteral("R"), x + 4, y + 4, QStringLiteral("#ff9f43"));
        // Four digits of 4 pixels fit between here and the next text at x + 28.
        _text(figure(reports, "open"), x + 12, y + 4, QStringLiteral("#ffffff"));
        _text(QStringLiteral("OK ") + figure(reports, "done"), x + 28, y + 4, QStringLiteral("#5af27a"));
        if (show == QLatin1String("dx")) {
            const Json &tasks = member(room, "tasks");
            _text(QStringLiteral("T"), x + 4, y + 11, QStringLiteral("#57b8ff"));
            _text(figure(tasks, "open"), x + 12, y + 11, QStringLiteral("#ffffff"));
            _text(QStringLiteral("OK ") + figure(tasks, "done"), x + 28, y + 11, QStringLiteral("#5af27a"));
        }
    }
}

} // namespace orvane_sales_design_tv
