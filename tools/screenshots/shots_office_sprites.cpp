// The office sprite sheet: every furniture, machine and vehicle painter, the
// floor tiles of every kind and pattern, and one character of each kind
// (person, agent, robot, dog) in all 108 frames, scaled up with nearest
// neighbour so each pixel can be checked by eye.

#include "tools/screenshots/shots.h"

#include "orvane_sales_design_tv/office/office_art.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace shots {

namespace {

namespace sdtv = orvane_sales_design_tv;

// Collects the office sprites into titled rows, lays them out on one sheet 1600 px wide and shoots
// that sheet. officeSpriteRows calls the painters and pairs each result with a caption, sheetOf
// turns each Px into an image through spriteImage and places it, and shootOfficeSprites shows the
// finished sheet in a label. A new sprite only needs an entry in a row, because the sheet's height
// follows from the rows.
constexpr int kSpriteScale = 3;

// An empty Px gives a null image. sheetOf then counts it as 0 by 0, so only its caption takes up
// room.
QImage spriteImage(const sdtv::Px &px) {
    if (px.width() == 0 || px.height() == 0)
        return {};
    // Px holds straight ARGB, as QImage's ARGB32.
    const QImage wrapped(reinterpret_cast<const uchar *>(px.pixels().data()), px.width(), px.height(),
                         px.width() * 4, QImage::Format_ARGB32);
    // wrapped only borrows the pixels of px, so it must not leave this function. Scaling by 3
    // builds a new image with its own memory: 16 by 24 becomes 48 by 72.
    return wrapped.scaled(px.width() * kSpriteScale, px.height() * kSpriteScale, Qt::IgnoreAspectRatio,
                          Qt::FastTransformation);
}

// One titled block of the sheet: pairs of caption and pixels, drawn in the order they were added.
struct SpriteRow {
    QString title;
    std::vector<std::pair<QString, sdtv::Px>> sprites;
};

// Lays the rows out top to bottom, each sprite with its name under it,
// wrapping at `width`.
QImage sheetOf(const std::vector<SpriteRow> &rows, int width) {
    // gap is both the outer margin and the space between sprites; label and title are the heights
    // of the text strips.
    constexpr int gap = 10, label = 14, title = 22;
    QFont font;
    // The painter below gets this same font. With another one the measured caption widths, and so
    // the wrapping, would not match the drawn text.
    font.setPixelSize(11);
    const QFontMetrics metrics(font);
    // Runs twice: with a null painter it only measures, with a real one it also draws. Changes to
    // x, y and rowHeight must stay outside the `if (p)` blocks, or the measured height and the
    // drawing drift apart.
    auto layout = [&](QPainter *p) {
        int y = gap;
        for (const SpriteRow &row : rows) {
            if (p) {
                p->setPen(QColor(0x1d, 0x1a, 0x2a));
                p->drawText(QRect(gap, y, width - 2 * gap, title), Qt::AlignLeft | Qt::AlignVCenter, row.title);
            }
            y += title;
            int x = gap, rowHeight = 0;
            for (const auto &[name, px] : row.sprites) {
                const QImage img = spriteImage(px);
                // A cell is as wide as the wider of sprite and caption, so a long name under a
                // small sprite does not run into its neighbour.
                const int w = std::max(img.width(), metrics.horizontalAdvance(name)), h = img.height() + label;
                // At width 1600 the limit is 1590: a cell 96 px wide at x = 1500 would end at 1596
                // and wraps. The check on x > gap keeps a cell wider than the sheet from wrapping
                // off a line that is still empty.
                if (x + w > width - gap && x > gap) {
                    x = gap;
                    y += rowHeight + gap;
                    rowHeight = 0;
                }
                if (p) {
                    p->drawImage(x, y, img);
                    p->setPen(QColor(0x4a, 0x4f, 0x5c));
                    p->drawText(QRect(x, y + img.height(), w, label), Qt::AlignLeft | Qt::AlignVCenter, name);
                }
                x += w + gap;
                // The tallest cell of the current line sets how far the next wrap moves down.
                rowHeight = std::max(rowHeight, h);
            }
            // Closes the last line, which no wrap has added to y yet.
            y += rowHeight + 2 * gap;
        }
        return y;
    };
    // The measuring pass supplies the height. A new QImage has undefined pixels, hence the fill
    // before any drawing.
    QImage sheet(width, layout(nullptr), QImage::Format_ARGB32);
    sheet.fill(QColor(0xd9, 0xde, 0xe7));
    QPainter p(&sheet);
    p.setFont(font);
    layout(&p);
    return sheet;
}

std::vector<SpriteRow> officeSpriteRows() {
    std::vector<SpriteRow> rows;
    SpriteRow furniture{QStringLiteral("Furniture, machines and props"), {}};
    auto add = [](SpriteRow &row, QString name, sdtv::Px px) { row.sprites.emplace_back(std::move(name), std::move(px)); };
    add(furniture, "desk", sdtv::desk());
    add(furniture, "deskDark", sdtv::desk(QStringLiteral("#6b4a3a")));
    add(furniture, "monitor", sdtv::monitorFrame());
    add(furniture, "bookshelf", sdtv::bookshelf());
    add(furniture, "cabinet", sdtv::cabinet());
    add(furniture, "printer", sdtv::printer());
    add(furniture, "rack", sdtv::rack());
    add(furniture, "gpu", sdtv::gpuBox());
    add(furniture, "roundTable", sdtv::roundTable());
    // Captions with numbers repeat the painter's arguments: mt:32:26 is meetingTable(32, 26).
    add(furniture, "mt:32:26", sdtv::meetingTable(32, 26));
    add(furniture, "lt:48", sdtv::longTable(48));
    add(furniture, "counter:40", sdtv::counter(40));
    add(furniture, "bn:32", sdtv::bench(32));
    add(furniture, "sofa:32", sdtv::sofa(std::nullopt, 32));
    add(furniture, "coffee", sdtv::coffeeMachine());
    add(furniture, "fridge", sdtv::fridge());
    add(furniture, "vending", sdtv::vending());
    add(furniture, "cooler", sdtv::cooler());
    add(furniture, "arcade:0", sdtv::arcade(QStringLiteral("#57b8ff"), false));
    add(furniture, "arcade:1", sdtv::arcade(QStringLiteral("#57b8ff"), true));
    add(furniture, "clientDesk", sdtv::clientDesk());
    add(furniture, "booth", sdtv::booth());
    add(furniture, "lamp", sdtv::streetLamp());
    add(furniture, "ashtray", sdtv::ashtray());
    add(furniture, "elevator", sdtv::elevatorFrame());
    add(furniture, "glow", sdtv::glowPx());
    // furniture is moved from here on, so further sprites have to be added above.
    rows.push_back(std::move(furniture));

    SpriteRow frames{QStringLiteral("Frames: chair, robot, flag, plants, trees"), {}};
    const auto chairs = sdtv::chairFrames(QStringLiteral("#4f7cff"));
    for (std::size_t i = 0; i < chairs.size(); ++i)
        add(frames, QStringLiteral("chair:%1").arg(i), chairs[i]);
    const auto robots = sdtv::robot();
    for (std::size_t i = 0; i < robots.size(); ++i)
        add(frames, QStringLiteral("robot:%1").arg(i), robots[i]);
    const auto flags = sdtv::flagFrames();
    for (std::size_t i = 0; i < flags.size(); ++i)
        add(frames, QStringLiteral("flag:%1").arg(i), flags[i]);
    for (const char *kind : {"monstera", "tall", "bush"})
        for (int f = 0; f < 4; ++f)
            add(frames, QStringLiteral("%1:%2").arg(QLatin1String(kind)).arg(f), sdtv::plant(QLatin1String(kind), f));
    for (int f = 0; f < 4; ++f)
        add(frames, QStringLiteral("tree:%1").arg(f), sdtv::tree(f));
    rows.push_back(std::move(frames));

    SpriteRow cars{QStringLiteral("Cars, both directions"), {}};
    // i indexes kCarColours, which therefore needs at least seven entries. Each colour gives two
    // neighbouring sprites, 14 in all.
    for (int i = 0; i < 7; ++i)
        for (int d : {1, -1})
            add(cars, QStringLiteral("car:%1:%2").arg(i).arg(d), sdtv::car(QLatin1String(sdtv::kCarColours[i]), d));
    rows.push_back(std::move(cars));

    SpriteRow floors{QStringLiteral("Floor tiles, patterns 0 to 7"), {}};
    // Eleven kinds with eight patterns each give 88 tiles.
    for (const char *kind : {"wood", "carpet", "tile", "tech", "concrete", "epoxy", "marble", "deck", "pavement",
                             "asphalt", "grass"})
        for (int v = 0; v < 8; ++v)
            add(floors, QStringLiteral("%1 %2").arg(QLatin1String(kind)).arg(v),
                sdtv::floorTile(QLatin1String(kind), v, std::nullopt));
    rows.push_back(std::move(floors));

    // look is JSON text, or nullptr for a character without one.
    struct Who {
        const char *title, *seed, *kind, *look;
    };
    // Robot and dog are not kinds of their own: they pass as agent and person, and their look sets
    // them apart.
    const Who people[] = {
        {"Person", "p12", "person", nullptr},
        {"Agent", "a7", "agent", nullptr},
        {"Robot", "robot-1", "agent", R"({"robot": "#8899aa"})"},
        {"Dog", "dog-1", "person", R"({"dog": "#b07a4a"})"},
    };
    static const char *const directions[] = {"down", "up", "left", "right"};
    for (const Who &who : people) {
        std::optional<sdtv::Json> look;
        if (who.look)
            look = sdtv::Json::parse(who.look);
        const sdtv::CharSpec spec = sdtv::charSpec(QLatin1String(who.seed), QLatin1String(who.kind), std::nullopt,
                                                   std::nullopt, std::nullopt, look, false, std::nullopt);
        // Each direction gets its own row, so the four characters fill 16 rows.
        for (const char *direction : directions) {
            SpriteRow row{QStringLiteral("%1, %2").arg(QLatin1String(who.title), QLatin1String(direction)), {}};
            // The caption number is the sum of both values: frame 1 with phase 2 reads 3.
            for (const sdtv::CharPose &pose : sdtv::charPoses)
                add(row, QStringLiteral("%1 %2").arg(QLatin1String(pose.pose)).arg(pose.frame + pose.phase),
                    sdtv::drawCharFrame(spec, QLatin1String(direction), QLatin1String(pose.pose), pose.frame, pose.phase));
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

} // namespace

void shootOfficeSprites(Shooter &shots) {
    const QImage sheet = sheetOf(officeSpriteRows(), 1600);
    QLabel label;
    label.setPixmap(QPixmap::fromImage(sheet));
    label.setFixedSize(sheet.size());
    label.show();
    shots.shoot(&label, Size{"sheet", sheet.width(), sheet.height()}, QStringLiteral("office-sprites"));
}

} // namespace shots
