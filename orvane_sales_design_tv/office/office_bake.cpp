// The bake job: the world's background, the fixed and world-sized sprites,
// the character frames and the skyline, packed and turned into bytes.

#include "orvane_sales_design_tv/office/office_bake.h"

#include "framework/workers.h"
#include "orvane_sales_design_tv/office/office_art_factory.h"
#include "orvane_sales_design_tv/office/office_art_wall.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <set>

namespace orvane_sales_design_tv {

namespace {

// Turns a layout and a list of characters into the background, the sprite atlas and two skyline
// strips, all as premultiplied RGBA bytes. bakeOffice builds the world, paints the background,
// then runs the fixed, object, station and character passes over one Atlas. The atlas settles a
// sprite's place when it is added and keeps the first sprite of each name, but pixels are
// converted only in rgba(), after the last pass. bakeOfficeInWorker runs this on the pool and
// carries a failure back as text to throw in the awaiting coroutine. bakedImage later wraps such
// bytes as an image.
void bakeAddFrames(Atlas &atlas, const QString &prefix, std::vector<Px> frames) {
    for (std::size_t i = 0; i < frames.size(); ++i)
        atlas.add(prefix + QString::number(i), std::move(frames[i]));
}

void bakeFixedSprites(Atlas &a, const OWorld &w) {
    auto add = [&a](const char *name, Px px) { a.add(QString::fromLatin1(name), std::move(px)); };
    Px white(64, 64);
    white.rect(0, 0, 64, 64, 0xFFFFFFFFu);
    add("white", std::move(white));
    add("glow", glowPx());
    Px shadow(10, 4);
    shadow.ellipse(5, 2, 5, 2, 0xFFFFFFFFu);
    add("shadow", std::move(shadow));
    add("desk", desk());
    add("deskDark", desk(QStringLiteral("#6b4a3a")));
    add("monitor", monitorFrame());

    // Chair colours come from three sources: these presets, the tier colours and the coloured
    // chairs placed in the world.
    std::vector<QString> chairs = {QStringLiteral("#3b4a6b"), QStringLiteral("#2b2028"), QStringLiteral("#2b2f3b")};
    for (const OTierColour &t : tierColours)
        chairs.push_back(QString::fromLatin1(t.colour));
    for (const OObj &o : w.objs)
        if (o.kind == u"chair" && o.color)
            chairs.push_back(*o.color);
    // The atlas would drop a repeated name anyway; the set saves drawing all the frames of a
    // colour that was already handled.
    std::set<QString> seen;
    for (const QString &c : chairs)
        if (seen.insert(c).second)
            bakeAddFrames(a, QStringLiteral("chair:") + c + u':', chairFrames(c));

    for (const char *kind : {"monstera", "tall", "bush"})
        for (int j = 0; j < 4; ++j)
            a.add(QStringLiteral("plant:%1:%2").arg(QLatin1String(kind)).arg(j), plant(QString::fromLatin1(kind), j));

    add("bookshelf", bookshelf());
    add("cabinet", cabinet());
    add("printer", printer());
    add("rack", rack());
    add("roundTable", roundTable());
    add("coffee", coffeeMachine());
    add("fridge", fridge());
    add("vending", vending());
    add("cooler", cooler());
    add("workbench", workbench());
    Px m = machine();
    // The mirrored copy has to be made before m is moved into the atlas.
    Px mirrored = m.flipX();
    add("machine", std::move(m));
    add("machineF", std::move(mirrored));
    add("shelfRack", shelfRack());
    add("pallet", pallet());
    add("gpu", gpuBox());
    add("bigclock", bigClock());
    add("wallclock", wallClock());

    bakeAddFrames(a, QStringLiteral("robot:"), robot());
    add("lamp", streetLamp());
    add("ashtray", ashtray());
    for (int i = 0; i < 4; ++i)
        a.add(QStringLiteral("tree:%1").arg(i), tree(i));
    add("elevator", elevatorFrame());
    // kCarColours needs at least seven entries. The last part of the name is the direction passed
    // to car().
    for (int i = 0; i < 7; ++i) {
        const QString c = QString::fromLatin1(kCarColours[i]);
        a.add(QStringLiteral("car:%1:1").arg(i), car(c, 1));
        a.add(QStringLiteral("car:%1:-1").arg(i), car(c, -1));
    }
    bakeAddFrames(a, QStringLiteral("flag:"), flagFrames());
    add("clientDesk", clientDesk());
    add("booth", booth());
    // Five door states: 0, 0.25, 0.5, 0.75 and 1. Dividing by 4 instead of 4.0 would make the
    // first four all 0.
    for (int i = 0; i <= 4; ++i)
        a.add(QStringLiteral("dockDoor:%1").arg(i), dockDoor(i / 4.0));
    add("andon", andonPole());
    add("toolCart", toolCart());
    add("locker", locker());
    add("forklift:1", forklift(1));
    add("forklift:-1", forklift(-1));
    add("planter", planter());
    for (const char *family :
         {"generic", "kago", "saw", "drill", "brake", "weld", "press", "grind", "paint", "assy", "inspect", "ship"})
        a.add(QStringLiteral("fab:") + QLatin1String(family), fabMachine(QString::fromLatin1(family)));
}

// The sprites whose size or colour a world object sets.
void bakeObjectSprites(Atlas &a, const OWorld &w) {
    for (const OObj &o : w.objs) {
        // Names keep an absent value as "null", while the drawing below puts a default in its
        // place. A bench without a width is "bn:null" drawn 32 wide, and one with an explicit 32
        // is a second sprite, "bn:32".
        const QString c = bakeName(o.color), ow = bakeName(o.w);
        const int width = o.w.value_or(32);
        if (o.kind == u"sofa")
            a.add(QStringLiteral("sofa:") + c + u':' + ow, sofa(o.color, width));
        else if (o.kind == u"counter")
            a.add(QStringLiteral("counter:") + ow, counter(width));
        else if (o.kind == u"conveyor")
            a.add(QStringLiteral("conv:") + ow, conveyor(width));
        else if (o.kind == u"meetingTable")
            a.add(QStringLiteral("mt:") + ow + u':' + bakeName(o.h), meetingTable(width, o.h.value_or(26)));
        else if (o.kind == u"longTable")
            a.add(QStringLiteral("lt:") + ow, longTable(width));
        else if (o.kind == u"bench")
            a.add(QStringLiteral("bn:") + ow, bench(width));
        else if (o.kind == u"arcade") {
            // The default colour affects only the drawing; the name still uses c, so a machine
            // without a colour becomes "arcade:null:0" and "arcade:null:1".
            const QString colour = o.color.value_or(QStringLiteral("#57b8ff"));
            a.add(QStringLiteral("arcade:") + c + QStringLiteral(":0"), arcade(colour, false));
            a.add(QStringLiteral("arcade:") + c + QStringLiteral(":1"), arcade(colour, true));
        }
    }
}

void bakeStationSprites(Atlas &a, const OWorld &w) {
    const QString grey = QStringLiteral("#9aa3b0");
    for (const OFabStation &s : w.fab.stations) {
        QString c = grey;
        // Grey stays when the station has no process, the process is not an object, or its colour
        // is missing or null.
        if (s.proc && s.proc->is_object()) {
            const auto it = s.proc->find("color");
            if (it != s.proc->end() && !it->is_null())
                c = jsonText(*it);
        }
        a.add(QStringLiteral("wip:") + c, wipBox(c));
    }
    // Added even if no station is grey, so this name exists in every atlas; if a station already
    // brought it, the call changes nothing.
    a.add(QStringLiteral("wip:") + grey, wipBox(grey));
    for (const OWallDecor &d : w.wallDecor)
        if (d.kind == u"sign")
            a.add(QStringLiteral("sign:") + bakeName(d.ww) + u':' + bakeName(d.color),
                  sign(d.ww.value_or(30), d.color.value_or(QStringLiteral("#57b8ff"))));
}

void bakeCharacters(Atlas &a, const std::vector<OCharReq> &requests) {
    static const char *const kDirections[4] = {"down", "up", "left", "right"};
    std::set<QString> baked;
    for (const OCharReq &req : requests) {
        // The first request with an id wins; a later one with the same id is skipped even if it
        // describes another look.
        if (!baked.insert(req.id).second)
            continue;
        const CharSpec spec = charSpec(req);
        const QString prefix = QStringLiteral("ch:") + req.id + u':';
        std::vector<Px> left;  // "right" is "left" mirrored
        left.reserve(kCharPoseRows);
        for (int d = 0; d < 4; ++d) {
            const QString dir = QString::fromLatin1(kDirections[d]);
            for (int n = 0; n < kCharPoseRows; ++n) {
                const CharPose &p = charPoses[n];
                // Frames are numbered through all directions, kCharPoseRows to each: "down" starts
                // at 0, "up" at kCharPoseRows. Reordering kDirections would change what each
                // number shows.
                const QString name = prefix + QString::number(d * kCharPoseRows + n);
                // Relies on "left" coming just before "right" in kDirections: by now left holds
                // one frame for each pose, in pose order.
                if (d == 3) {
                    a.add(name, left[static_cast<std::size_t>(n)].flipX());
                    continue;
                }
                Px frame = drawCharFrame(spec, dir, QString::fromLatin1(p.pose), p.frame, p.phase);
                // A copy, since the frame itself is moved into the atlas on the next line.
                if (d == 2)
                    left.push_back(frame);
                a.add(name, std::move(frame));
            }
        }
    }
}

// A straight ARGB pixel as the little-endian word of its premultiplied RGBA
// bytes (red, green, blue, alpha in memory order). An opaque pixel keeps its
// colour exactly: c * 255 / 255 == c. (x + 1 + (x >> 8)) >> 8 is x / 255 for
// every product x of two bytes, without a division, so rows convert as
// vectors.
inline quint32 bakePremultiplied(quint32 p) {
    // Half-transparent red 0x80FF0000 has a = 128 and red 255: x = 32640, and (32640 + 1 + 127) >>
    // 8 = 128. The result is 0x80000080, with red in the lowest byte and alpha in the highest.
    const quint32 a = p >> 24;
    const auto times = [a](quint32 c) {
        const quint32 x = c * a;
        return (x + 1 + (x >> 8)) >> 8;
    };
    return times((p >> 16) & 0xFF) | times((p >> 8) & 0xFF) << 8 | times(p & 0xFF) << 16 | a << 24;
}

// A row of pixels as premultiplied RGBA bytes.
void bakeRow(const quint32 *src, std::size_t n, uchar *dst) {
    // Storing the word as little-endian puts red first in memory on hosts of either byte order.
    for (std::size_t i = 0; i < n; ++i)
        qToLittleEndian<quint32>(bakePremultiplied(src[i]), dst + 4 * i);
}

// What a worker hands back: the result, or the error that ended the job.
struct BakeOutcome {
    // Empty means the job failed, and error then holds the reason.
    std::optional<OBaked> baked;
    QString error;
};

} // namespace

void Atlas::add(const QString &name, Px px) {
    // One search serves both the test for a taken name and the insertion hint below.
    const auto at = rects_.lower_bound(name);
    if (at != rects_.end() && at->first == name)
        return;
    int x = cursorX_;
    // The gap to the right counts as well: at x = 2000 a sprite 47 wide still fits, one 48 wide
    // gives 2049 and starts a new shelf. A sprite too wide for any shelf is still placed, at x =
    // 0.
    if (x + px.width() + 1 > kAtlasWidth) {
        cursorX_ = 0;
        // Leaves one empty row between shelves: after a first shelf 64 high the next begins at y =
        // 65.
        shelfY_ += shelfH_ + 1;
        shelfH_ = 0;
        x = 0;
    }
    const BakeRect r{x, shelfY_, px.width(), px.height()};
    rects_.emplace_hint(at, name, r);
    // placed_ and entries_ must grow together, because rgba() pairs them by index.
    placed_.push_back(r);
    cursorX_ = x + px.width() + 1;
    shelfH_ = std::max(shelfH_, px.height());
    // Has to come last, since px is moved from here and its size is read above.
    entries_.emplace_back(name, std::move(px));
}

// Copies the straight ARGB pixels, without premultiplying. Fully zero pixels are skipped and any
// other value replaces what is there, so partly transparent pixels keep their alpha.
Px Atlas::build() const {
    Px out(kAtlasWidth, height());
    for (const auto &[name, px] : entries_) {
        const BakeRect &r = rects_.at(name);
        for (int y = 0; y < px.height(); ++y) {
            const quint32 *row = px.pixels().data() + static_cast<std::size_t>(y) * px.width();
            for (int x = 0; x < px.width(); ++x)
                if (row[x])
                    out.setPixel(r.x + x, r.y + y, row[x]);
        }
    }
    return out;
}

QByteArray Atlas::rgba() const {
    // The image starts as zero bytes, as build() does; each sprite's rows are
    // written whole over its own rectangle, which no other sprite shares, so
    // its transparent pixels write the zeros that were there.
    QByteArray out(static_cast<qsizetype>(kAtlasWidth) * height() * 4, '\0');
    uchar *d = reinterpret_cast<uchar *>(out.data());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Px &px = entries_[i].second;
        const BakeRect &r = placed_[i];
        // Cuts a sprite wider than the atlas at the right edge; otherwise its rows would run on
        // into the next image row. The source still advances by the full px.width().
        const int w = std::min(px.width(), kAtlasWidth - r.x);
        if (w <= 0)
            continue;
        for (int y = 0; y < px.height(); ++y)
            bakeRow(px.pixels().data() + static_cast<std::size_t>(y) * px.width(), static_cast<std::size_t>(w),
                    d + (static_cast<std::size_t>(r.y + y) * kAtlasWidth + static_cast<std::size_t>(r.x)) * 4);
    }
    return out;
}

QByteArray _rgba(const Px &px) {
    // Can start uninitialized because bakeRow writes four bytes for each pixel, which fills the
    // array.
    QByteArray out(static_cast<qsizetype>(px.pixels().size()) * 4, Qt::Uninitialized);
    bakeRow(px.pixels().data(), px.pixels().size(), reinterpret_cast<uchar *>(out.data()));
    return out;
}

OBaked bakeOffice(const Json &layout, const std::vector<OCharReq> &requests) {
    const std::unique_ptr<OWorld> world = buildWorld(layout);
    Px background;
    _bakeBackgroundInto(background, *world);
    Atlas atlas;
    bakeFixedSprites(atlas, *world);
    bakeObjectSprites(atlas, *world);
    bakeStationSprites(atlas, *world);
    bakeCharacters(atlas, requests);
    const BakeSkyline sky = _skyline(*world);

    OBaked out;
    out.bgW = background.width();
    out.bgH = background.height();
    out.bg = _rgba(background);
    out.atlasW = kAtlasWidth;
    // Height and bytes are taken only after all passes, as each added sprite can open a new shelf.
    out.atlasH = atlas.height();
    out.atlas = atlas.rgba();
    out.rects = atlas.rects();
    out.skyW = sky.width;
    out.skyNight = _rgba(sky.night);
    out.skyDay = _rgba(sky.day);
    return out;
}

// Both arguments are taken by value and moved into the job, so the worker owns its data and the
// caller's copies may go away while it runs.
QCoro::Task<OBaked> bakeOfficeInWorker(Json layout, std::vector<OCharReq> requests) {
    QFuture<BakeOutcome> job =
        QtConcurrent::run(framework::workers(), [layout = std::move(layout), requests = std::move(requests)]() {
            BakeOutcome out;
            // Every exception is caught here and kept as text; its original type does not reach
            // the awaiting side.
            try {
                out.baked = bakeOffice(layout, requests);
            } catch (const std::exception &e) {
                out.error = QString::fromUtf8(e.what());
            } catch (...) {
                out.error = QStringLiteral("the bake failed");
            }
            return out;
        });
    BakeOutcome outcome = co_await job;
    // Back in the coroutine, an empty result becomes an exception, so the caller gets either a
    // complete bake or a throw.
    if (!outcome.baked)
        throw OfficeFormatError(outcome.error.toStdString());
    co_return std::move(*outcome.baked);
}

QImage bakedImage(const QByteArray &bytes, int width, int height) {
    // Gives a null image for an empty size or too few bytes. The cast comes before the
    // multiplication so that a large size does not overflow int.
    if (width <= 0 || height <= 0 || bytes.size() < static_cast<qsizetype>(width) * height * 4)
        return {};
    auto *kept = new QByteArray(bytes);  // shares the bytes; freed with the image
    // The const pointer makes QImage treat the bytes as read-only: changing the image first gives
    // it its own copy. Rows are width * 4 bytes with no padding, and the cleanup function runs
    // when the last image sharing this buffer is gone.
    return QImage(reinterpret_cast<const uchar *>(kept->constData()), width, height, width * 4,
                  QImage::Format_RGBA8888_Premultiplied, [](void *p) { delete static_cast<QByteArray *>(p); }, kept);
}

} // namespace orvane_sales_design_tv
