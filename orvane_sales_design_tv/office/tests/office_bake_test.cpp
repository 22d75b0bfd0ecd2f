// The bake: the shelf packer, the byte form of pixels, the background's
// layers over a hand-made world and over the demo world, the skylines, and
// whole bakes on the test thread and in the worker pool.

#include "orvane_sales_design_tv/office/office_bake.h"

#include "orvane_sales_design_tv/office/office_art_wall.h"
#include "testing/build_paths.h"
#include "testing/fixtures.h"

#include <QFile>

#include <gtest/gtest.h>

#include <array>
#include <random>

namespace orvane_sales_design_tv {
namespace {

Json bakeDemoLayout() {
    QFile f(testing_support::fixturePath(QStringLiteral("office/demo_layout.json")));
    if (!f.open(QIODevice::ReadOnly))
        return Json();
    return Json::parse(f.readAll().toStdString())["layout"];
}

OCharReq bakeReq(const char *id, const char *kind = "person") {
    OCharReq r;
    r.id = QString::fromLatin1(id);
    r.kind = QString::fromLatin1(kind);
    r.seed = r.id;
    return r;
}

// No two rectangles overlap, and each lies inside the atlas with the gap on its right.
void bakeExpectPacked(const std::map<QString, BakeRect> &rects, int atlasH) {
    // Sorting by top edge lets the inner loop stop at the first rectangle that starts at or below
    // the bottom of the current one, as none after it can overlap. Rectangles that only touch
    // count as apart.
    std::vector<std::pair<QString, BakeRect>> byRow(rects.begin(), rects.end());
    std::sort(byRow.begin(), byRow.end(), [](auto &a, auto &b) { return a.second.y < b.second.y; });
    for (std::size_t i = 0; i < byRow.size(); ++i) {
        const auto &[name, r] = byRow[i];
        ASSERT_GE(r.x, 0) << name.toStdString();
        ASSERT_LE(r.x + r.w + 1, kAtlasWidth) << name.toStdString();
        ASSERT_LE(r.y + r.h, atlasH) << name.toStdString();
        for (std::size_t j = i + 1; j < byRow.size() && byRow[j].second.y < r.y + r.h; ++j) {
            const BakeRect &o = byRow[j].second;
            const bool apart = o.x >= r.x + r.w || r.x >= o.x + o.w || o.y >= r.y + r.h || r.y >= o.y + o.h;
            ASSERT_TRUE(apart) << name.toStdString() << " overlaps " << byRow[j].first.toStdString();
        }
    }
}

// A shelf advances by width + 1: 64 takes the next sprite to 65, then to 130, and 10 more plus the
// gap to 141. After the desk the cursor is at 141 + 33 = 174, and the repeated name, though its
// sprite has another size, must not move it.
TEST(OfficeBakeAtlas, PacksShelvesWithAOnePixelGap) {
    Atlas a;
    a.add("white", Px(64, 64));
    a.add("glow", Px(64, 64));
    a.add("shadow", Px(10, 4));
    a.add("desk", Px(32, 22));
    EXPECT_EQ(a.rects().at("white"), (BakeRect{0, 0, 64, 64}));
    EXPECT_EQ(a.rects().at("glow"), (BakeRect{65, 0, 64, 64}));
    EXPECT_EQ(a.rects().at("shadow"), (BakeRect{130, 0, 10, 4}));
    EXPECT_EQ(a.rects().at("desk"), (BakeRect{141, 0, 32, 22}));

    Px red(5, 5);
    red.rect(0, 0, 5, 5, 0xFFFF0000u);
    a.add("desk", red);
    EXPECT_EQ(a.rects().at("desk"), (BakeRect{141, 0, 32, 22})) << "a taken name changes nothing";
    EXPECT_EQ(a.entries().size(), 4u);
    a.add("next", Px(1, 1));
    EXPECT_EQ(a.rects().at("next").x, 174) << "the cursor did not move for the repeated name";

    // Up to column 2031 a 16-pixel frame still fits; one more column starts a new shelf.
    Atlas b;
    // The first sprite leaves the cursor at 2031, and 2031 + 16 + 1 is exactly 2048, so the frame
    // fits. The next sprite has no room and opens a shelf at 26 + 1 = 27, below the tallest sprite
    // of the old one. The built height adds the new shelf's own height and gap.
    b.add("a", Px(2030, 3));
    b.add("f", Px(16, 26));
    EXPECT_EQ(b.rects().at("f"), (BakeRect{2031, 0, 16, 26}));
    b.add("g", Px(1, 1));
    EXPECT_EQ(b.rects().at("g"), (BakeRect{0, 27, 1, 1}));
    EXPECT_EQ(b.build().height(), 27 + 1 + 1);

    // A first sprite wider than the whole row starts a new shelf although the row is empty.
    Atlas c;
    // 2048 plus the gap is one more than the row holds, so the sprite moves to a new shelf. The
    // shelf it leaves has height 0, but its gap row still counts, which puts the sprite at y 1 and
    // not 0.
    c.add("wide", Px(2048, 2));
    EXPECT_EQ(c.rects().at("wide"), (BakeRect{0, 1, 2048, 2}));
}

TEST(OfficeBakeAtlas, BuildCopiesSpritesUnblended) {
    Atlas a;
    Px half(2, 1);
    half.setPixel(0, 0, 0x80FF0000u);
    half.setPixel(1, 0, 0xFF00FF00u);
    a.add("w", Px(3, 2));
    a.add("h", half);
    const Px img = a.build();
    EXPECT_EQ(img.width(), kAtlasWidth);
    EXPECT_EQ(img.height(), 3);
    // Sprite w is 3 wide, so h begins at column 4 and column 3 is the gap. The translucent red
    // keeps both its alpha and its full channel value, because pixels are copied as they are;
    // multiplying by alpha happens in the byte form.
    EXPECT_EQ(img.at(4, 0), 0x80FF0000u);
    EXPECT_EQ(img.at(5, 0), 0xFF00FF00u);
    EXPECT_EQ(img.at(3, 0), 0u);
}

TEST(OfficeBakeAtlas, RandomSpriteListsNeverOverlap) {
    std::mt19937 gen(12345);
    for (int round = 0; round < 30; ++round) {
        Atlas a;
        std::uniform_int_distribution<int> size(1, round % 2 ? 120 : 30), count(1, 300);
        const int n = count(gen);
        std::uniform_int_distribution<int> pick(0, 3);
        std::uniform_real_distribution<double> at(-0.2, 1);
        static constexpr std::array<quint32, 4> kInks = {0x00FFFFFF, 0x80336699, 0xFFC0FFEE, 0xFF102030};
        for (int i = 0; i < n; ++i) {
            // Clear with a translucent and an opaque patch, some not there at all.
            Px px(size(gen), size(gen));
            for (int k = 0; k < 2; ++k)
                px.rect(at(gen) * px.width(), at(gen) * px.height(), at(gen) * px.width(), at(gen) * px.height(),
                        kInks[static_cast<std::size_t>(pick(gen))]);
            // Names repeat after n / 2 + 1 sprites, so close to half the adds can meet a taken
            // name: with n = 10 the last four reuse s0 to s3. Those must add neither a rectangle
            // nor an entry.
            a.add(QStringLiteral("s%1").arg(i % (n / 2 + 1)), std::move(px));
        }
        const Px img = a.build();
        bakeExpectPacked(a.rects(), img.height());
        EXPECT_EQ(a.rects().size(), a.entries().size());
        if (round % 3 == 0)
            EXPECT_EQ(a.rgba(), _rgba(img)) << "the bytes written from the sprites are those of the built image";
    }
}

// Bytes run red, green, blue, alpha, while the pixel value holds alpha on top. Each channel is
// multiplied by alpha and divided by 255: 255 at alpha 128 gives 128, and white at alpha 0 gives
// four zeros.
TEST(OfficeBakeBytes, PremultipliesAndTruncates) {
    Px px(4, 1);
    px.setPixel(0, 0, 0x80FF0000u);
    px.setPixel(1, 0, 0x7F0000FFu);
    px.setPixel(2, 0, 0x00FFFFFFu);
    px.setPixel(3, 0, 0xFF102030u);
    const QByteArray b = _rgba(px);
    const std::vector<int> want = {128, 0, 0, 128, 0, 0, 127, 127, 0, 0, 0, 0, 0x10, 0x20, 0x30, 255};
    ASSERT_EQ(b.size(), 16);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(static_cast<uchar>(b[i]), want[static_cast<std::size_t>(i)]) << i;

    // Every channel value under every alpha: c * a / 255, rounded down.
    Px all(256, 256);
    // The row is the alpha and the column the channel value. Green gets 255 - c so that a mix-up
    // with red shows. With c = 200 and a = 100, 20000 / 255 = 78.4 must give 78.
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c)
            all.setPixel(c, a, quint32(a) << 24 | quint32(c) << 16 | quint32(255 - c) << 8 | quint32(c));
    const QByteArray every = _rgba(all);
    for (int a = 0; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            const uchar *p = reinterpret_cast<const uchar *>(every.constData()) + 4 * (a * 256 + c);
            ASSERT_EQ(p[0], c * a / 255) << c << " " << a;
            ASSERT_EQ(p[1], (255 - c) * a / 255) << c << " " << a;
            ASSERT_EQ(p[3], a);
        }

    // The image uses the bytes of b where they are, so b must outlive it. Reading a colour back
    // divides by alpha again, which turns the stored 128 into 255. A 5 by 1 image would need 20
    // bytes and b has 16.
    const QImage img = bakedImage(b, 4, 1);
    EXPECT_EQ(img.format(), QImage::Format_RGBA8888_Premultiplied);
    EXPECT_EQ(img.constBits(), reinterpret_cast<const uchar *>(b.constData())) << "no copy";
    EXPECT_EQ(img.pixelColor(0, 0).red(), 255);
    EXPECT_TRUE(bakedImage(b, 5, 1).isNull()) << "too few bytes";
}

TEST(OfficeBakeFrames, StrokeAndDashFramesStraddleTheEdge) {
    Px s(12, 8);
    // The line is two pixels thick, one on each side of the edge. For the left edge at x 2 it
    // fills columns 1 and 2, for the right edge at x 10 columns 9 and 10, so the frame reaches one
    // pixel outside its rectangle.
    _strokeRect(s, 2, 2, 8, 4, 0xFFFFFFFFu);
    auto mask = [](const Px &px) {
        QString out;
        for (int y = 0; y < px.height(); ++y, out += u'\n')
            for (int x = 0; x < px.width(); ++x)
                out += px.at(x, y) ? u'#' : u'.';
        return out;
    };
    EXPECT_EQ(mask(s), QStringLiteral("............\n"
                                      ".##########.\n"
                                      ".##########.\n"
                                      ".##......##.\n"
                                      ".##......##.\n"
                                      ".##########.\n"
                                      ".##########.\n"
                                      "............\n"));
    Px d(26, 6);
    // Dashes are six pixels on and four off, counted afresh on each side from one pixel before the
    // corner. The top runs over columns 0 to 23, so its third dash has four pixels, and the right
    // side in columns 24 and 25 completes it. At the bottom right no side follows, which leaves
    // two columns open.
    _dashRect(d, 1, 1, 24, 3, 0xFFFFFFFFu);
    EXPECT_EQ(mask(d), QStringLiteral("######....######....######\n"
                                      "######....######....######\n"
                                      "##......................##\n"
                                      "######....######....####..\n"
                                      "######....######....####..\n"
                                      "..........................\n"));
}

// A small world of ground tiles whose walls a test sets; the rooms the
// background needs are placed out of the way.
struct BakeTinyWorld {
    OWorld w;
    BakeTinyWorld() {
        w.W = 4;
        const std::size_t n = static_cast<std::size_t>(w.W) * kOWorldH;
        w.type.assign(n, kOTileGround);
        w.room.assign(n, nullptr);
        w.fkind.assign(n, std::nullopt);
        for (const char *key : {"dept:1", "garage", "dock"}) {
            ORoom &r = w.rooms.emplace_back();
            r.key = QString::fromLatin1(key);
            r.x = 3, r.y = 30, r.w = 1, r.h = 1;
            // byKey and the room grid keep pointers into w.rooms, and room() adds more rooms
            // later, so this needs a container whose emplace_back leaves the earlier rooms in
            // place.
            w.byKey[r.key] = &r;
        }
    }
    void set(int x, int y, int t) { w.type[static_cast<std::size_t>(w.idx(x, y))] = static_cast<std::uint8_t>(t); }
    ORoom *room(int x, int y, const char *wall) {
        ORoom &r = w.rooms.emplace_back();
        r.key = QStringLiteral("r%1").arg(w.rooms.size());
        r.wall = QString::fromLatin1(wall);
        w.room[static_cast<std::size_t>(w.idx(x, y))] = &r;
        return &r;
    }
};

TEST(OfficeBakeBackground, WallTopsAndFacesTakeTheirShading) {
    BakeTinyWorld t;
    // A lone wall block, a wall in the top row, three faces over three rooms
    // and the south facade.
    t.set(1, 5, kOTileWall);
    t.set(1, 0, kOTileWall);
    const char *base = "#c0b8a8";
    for (int x : {0, 1, 2}) {
        // A face takes its colours from the room on the tile below it, which is why the rooms are
        // set on row 11. A tile is 16 pixels, so the cap at row 9 begins at y 144 and the face at
        // row 10 ends at y 175.
        t.set(x, 9, kOTileWall);
        t.set(x, 10, kOTileFace);
        t.set(x, 11, kOTileFloor);
        t.set(x, 49, kOTileWall);
        t.set(x, 50, kOTileFace);
    }
    t.room(0, 11, base);
    t.room(1, 11, base)->dark = true;
    t.room(2, 11, base)->corridor = true;
    t.room(0, 51, base);
    const Px px = _bakeBackground(t.w);
    ASSERT_EQ(px.width(), 64);
    ASSERT_EQ(px.height(), 1152);

    // The lone block: highlight above and left, dark edge right and below, a dot.
    EXPECT_EQ(px.at(24, 80), pxColor("#4a4358"));
    EXPECT_EQ(px.at(16, 88), pxColor("#4a4358"));
    EXPECT_EQ(px.at(31, 88), pxColor("#221e2b"));
    EXPECT_EQ(px.at(24, 95), pxColor("#221e2b"));
    EXPECT_EQ(px.at(19, 86), pxColor("#3a3446"));
    EXPECT_EQ(px.at(24, 88), pxColor("#2f2a3a"));
    // Above the top row counts as wall: no highlight there.
    EXPECT_EQ(px.at(24, 0), pxColor("#2f2a3a"));

    const QString b = QString::fromLatin1(base);
    // The wall's gradient is measured from y 148 over 28 pixels, from hi at the top to lo. Pixel
    // 150 is 2 / 28 of the way down and pixel 168 is 20 / 28, which shows only where no wainscot
    // covers it.
    const QString hi = shade(b, 0.07), lo = shade(b, -0.14);
    for (int x : {0, 1, 2}) {
        const int X = 16 * x;
        EXPECT_EQ(px.at(X + 8, 144), pxColor("#4a4358")) << x << " cap top";
        EXPECT_EQ(px.at(X + 8, 148), pxColor(shade(b, -0.35))) << x;
        EXPECT_EQ(px.at(X + 8, 149), pxColor(shade(b, 0.18))) << x;
        EXPECT_EQ(px.at(X + 8, 150), pxColor(mix(hi, lo, 2.0 / 28))) << x << " gradient";
    }
    // An ordinary room: skirting and a panelled wainscot.
    EXPECT_EQ(px.at(8, 172), pxColor(shade(b, -0.15)));
    EXPECT_EQ(px.at(8, 175), pxColor(shade(b, -0.45)));
    EXPECT_EQ(px.at(8, 168), pxColor(shade(b, -0.08)));
    EXPECT_EQ(px.at(3, 168), pxColor(shade(b, -0.16)));
    EXPECT_EQ(px.at(8, 164), pxColor(shade(b, 0.2)));
    // A dark room: a glowing line and no wainscot.
    EXPECT_EQ(px.at(24, 172), pxColor("#5af2d6"));
    EXPECT_EQ(px.at(24, 175), pxColor(shade(b, -0.5)));
    EXPECT_EQ(px.at(24, 168), pxColor(mix(hi, lo, 20.0 / 28)));
    // A corridor: skirting, no wainscot.
    EXPECT_EQ(px.at(40, 175), pxColor(shade(b, -0.45)));
    EXPECT_EQ(px.at(40, 168), pxColor(mix(hi, lo, 20.0 / 28)));
    // The south facade is grey whatever room lies below, with a base and a line.
    const QString g = QStringLiteral("#8d93a0");
    // Only tile 0 has a room below this facade. Its colour must not show, and the faces on tiles 1
    // and 2 have to bake with no room at all.
    EXPECT_EQ(px.at(8, 813), pxColor("#5d636e"));
    EXPECT_EQ(px.at(8, 806), pxColor("#7a808c"));
    EXPECT_EQ(px.at(8, 808), pxColor(mix(shade(g, 0.07), shade(g, -0.14), 20.0 / 28)));
    EXPECT_EQ(px.at(8, 784), pxColor("#5a5f6c")) << "outer skin colours from row 49";
    // The floor below a face is shaded.
    EXPECT_NE(px.at(8, 177), 0u);
}

TEST(OfficeBakeBackground, MissingRoomFailsTheBake) {
    BakeTinyWorld t;
    // Only the key is removed; the room itself stays in w.rooms. The bake looks this room up by
    // key and must fail when it is absent, not leave a layer out without a word.
    t.w.byKey.erase(QStringLiteral("dock"));
    EXPECT_THROW(_bakeBackground(t.w), OfficeFormatError);
}

TEST(OfficeBakeBackground, DemoWorldLayers) {
    const Json layout = bakeDemoLayout();
    ASSERT_TRUE(layout.is_object());
    const auto world = buildWorld(layout);
    const Px px = _bakeBackground(*world);
    ASSERT_EQ(px.width(), 16 * world->W);
    ASSERT_EQ(px.height(), 1152);
    EXPECT_EQ(_bakeBackground(*buildWorld(layout)), px) << "two bakes are identical";

    // The top wall's panes are open, the south ones dark glass.
    int top = 0, south = 0;
    for (const OWindow &o : world->windows) {
        const int cx = static_cast<int>(o.x + 2), cy = static_cast<int>(o.y + 2);
        if (o.south) {
            EXPECT_EQ(px.at(cx, cy), pxColor("#27324a"));
            ++south;
        } else {
            EXPECT_EQ(px.at(cx, cy), 0u);
            EXPECT_EQ(px.at(static_cast<int>(o.x - 2), cy), pxColor("#f2efe8"));
            ++top;
        }
    }
    EXPECT_GT(top, 0);
    EXPECT_GT(south, 0);
    // The zebra crossing and a parking bay line.
    EXPECT_EQ(px.at(560, 873), pxColor("#e9e9e2"));
    EXPECT_EQ(px.at(16 * 3, 980), pxColor("#e9e9e2"));
    // Each placed station's dashed outline is in its process colour, and
    // numbered stations have their badge.
    int numbered = 0;
    for (const OFabStation &s : world->fab.stations) {
        const int X = 16 * s.room->x, Y = 16 * s.room->y, HP = 16 * s.room->h;
        // A station without a process keeps this grey, and a process that names no colour gets the
        // fixed one below. Alpha is set to FF on both sides of the check, so only the colour
        // channels are compared.
        QString colour = QStringLiteral("#c9ced8");
        if (s.proc)
            colour = s.proc->contains("color") ? jsonText((*s.proc)["color"]) : QStringLiteral("#e8c547");
        EXPECT_EQ(px.at(X + 4, Y + 1) | 0xFF000000u, pxColor(colour) | 0xFF000000u);
        if (s.proc) {
            EXPECT_EQ(px.at(X + 6, Y + HP - 6), pxColor(colour));
            ++numbered;
        }
    }
    EXPECT_GT(numbered, 0);
}

TEST(OfficeBakeBackground, SkylinesAreRepeatableAndTheDayIsHazed) {
    const auto world = buildWorld(bakeDemoLayout());
    const BakeSkyline sky = _skyline(*world);
    EXPECT_EQ(sky.width, 16 * world->W);
    EXPECT_EQ(sky.night.width(), sky.width);
    EXPECT_EQ(sky.night.height(), 48);
    EXPECT_EQ(sky.day.height(), 48);
    EXPECT_EQ(_skyline(*world).night, sky.night);
    int lit = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < sky.width; ++x) {
            const quint32 n = sky.night.at(x, y), d = sky.day.at(x, y);
            if (!(n >> 24)) {
                ASSERT_EQ(d, 0u);
                continue;
            }
            const auto ch = [](quint32 v, int s) { return static_cast<int>((v >> s) & 0xFF); };
            ASSERT_EQ(d >> 24, 0xFFu);
            // Day is a quarter of the night colour plus three quarters of (150, 170, 200). A lit
            // window FFE696 becomes 63.75 + 112.5 = 176, 57.5 + 127.5 = 185 and 37.5 + 150 = 188
            // after rounding.
            ASSERT_EQ(ch(d, 16), static_cast<int>(std::round(0.25 * ch(n, 16) + 112.5)));
            ASSERT_EQ(ch(d, 8), static_cast<int>(std::round(0.25 * ch(n, 8) + 127.5)));
            ASSERT_EQ(ch(d, 0), static_cast<int>(std::round(0.25 * ch(n, 0) + 150)));
            lit += n == 0xFFFFE696u;
        }
    EXPECT_GT(lit, 0) << "some windows are lit";
    // Every building stands on the bottom edge, so the bottom row is solid
    // except for the one-pixel gaps between buildings.
    int gaps = 0;
    for (int x = 0; x < sky.width; ++x)
        gaps += sky.night.at(x, 47) == 0;
    // With one clear column per gap, the limit means that a building and its gap together average
    // more than 14 pixels. A building that floated above the edge would add its whole width to the
    // count.
    EXPECT_LT(gaps, sky.width / 14);
}

TEST(OfficeBake, DemoBakeHoldsEveryNameAndPacksThem) {
    const Json layout = bakeDemoLayout();
    const OBaked empty = bakeOffice(layout, {});
    EXPECT_EQ(empty.atlasW, 2048);
    EXPECT_EQ(empty.bg.size(), static_cast<qsizetype>(empty.bgW) * empty.bgH * 4);
    EXPECT_EQ(empty.atlas.size(), static_cast<qsizetype>(empty.atlasW) * empty.atlasH * 4);
    EXPECT_EQ(empty.skyNight.size(), static_cast<qsizetype>(empty.skyW) * 48 * 4);
    EXPECT_EQ(empty.skyDay.size(), empty.skyNight.size());
    EXPECT_EQ(empty.rects.at("white"), (BakeRect{0, 0, 64, 64}));
    EXPECT_EQ(empty.rects.at("glow"), (BakeRect{65, 0, 64, 64}));
    EXPECT_EQ(empty.rects.at("shadow"), (BakeRect{130, 0, 10, 4}));
    EXPECT_EQ(empty.rects.at("desk"), (BakeRect{141, 0, 32, 22}));
    EXPECT_EQ(static_cast<uchar>(empty.atlas[0]), 255) << "white is opaque white";

    std::vector<QString> names = {"white", "glow", "shadow", "elevator", "wallclock", "bigclock", "robot:0",
                                  "robot:1", "forklift:1", "forklift:-1", "desk", "deskDark", "monitor",
                                  "bookshelf", "cabinet", "roundTable", "coffee", "fridge", "workbench",
                                  "shelfRack", "ashtray", "planter", "clientDesk", "locker", "toolCart", "printer",
                                  "rack", "vending", "cooler", "machine", "machineF", "pallet", "gpu", "lamp",
                                  "booth", "dockDoor:0", "dockDoor:4", "andon", "wip:#9aa3b0", "fab:generic",
                                  "fab:ship", "flag:3", "tree:3", "plant:bush:3", "chair:#3b4a6b:7",
                                  "chair:#d64545:0"};
    for (int i = 0; i <= 6; ++i)
        names.push_back(QStringLiteral("car:%1:1").arg(i)), names.push_back(QStringLiteral("car:%1:-1").arg(i));
    const auto world = buildWorld(layout);
    // Some names carry values of the world's objects, so they are built here from a world of the
    // same layout. An absent number or colour is written as null, as in sign:null:null.
    for (const OObj &o : world->objs)
        if (o.kind == u"conveyor")
            names.push_back(QStringLiteral("conv:") + (o.w ? QString::number(*o.w) : QStringLiteral("null")));
    for (const OWallDecor &d : world->wallDecor)
        if (d.kind == u"sign")
            names.push_back(QStringLiteral("sign:%1:%2")
                                .arg(d.ww ? QString::number(*d.ww) : QStringLiteral("null"),
                                     d.color.value_or(QStringLiteral("null"))));
    for (const QString &n : names)
        EXPECT_TRUE(empty.rects.count(n)) << n.toStdString();
    bakeExpectPacked(empty.rects, empty.atlasH);

    // Three characters add 324 frames; a repeated id adds nothing.
    const OBaked three = bakeOffice(layout, {bakeReq("a"), bakeReq("tk0", "agent"), bakeReq("a"), bakeReq("b")});
    // Three different ids add 108 frames each, numbered 0 to 107, which makes 324. The third
    // request repeats the id a and must not add its frames again.
    EXPECT_EQ(three.rects.size(), empty.rects.size() + 324);
    EXPECT_TRUE(three.rects.count("ch:tk0:107"));
    EXPECT_EQ(three.rects.at("ch:a:0").w, kCharWidth);
    bakeExpectPacked(three.rects, three.atlasH);
    EXPECT_EQ(three.bg, empty.bg) << "characters do not change the background";
}

TEST(OfficeBake, WorkerBakeMatchesAndFailuresEscapeWhole) {
    const Json layout = bakeDemoLayout();
    const std::vector<OCharReq> reqs = {bakeReq("p1"), bakeReq("ag", "agent")};
    const OBaked here = bakeOffice(layout, reqs);
    // The worker gets the same input and must return the same bytes, so nothing in the result may
    // depend on the thread or on what its caches already hold.
    const OBaked there = testing_support::await(bakeOfficeInWorker(layout, reqs), std::chrono::minutes(5));
    EXPECT_EQ(there.bg, here.bg);
    EXPECT_EQ(there.atlas, here.atlas);
    EXPECT_EQ(there.skyNight, here.skyNight);
    EXPECT_EQ(there.skyDay, here.skyDay);
    EXPECT_EQ(there.rects, here.rects);

    OCharReq bad = bakeReq("bad");
    // This tint starts with '#' but is not hex, so reading it throws. It sits in the second
    // request, after one that can be baked, so the failure has to discard finished work and reach
    // the caller.
    bad.tint = QStringLiteral("#zzzzzz");
    EXPECT_THROW(bakeOffice(layout, {bakeReq("ok"), bad}), OfficeFormatError);
    EXPECT_THROW(testing_support::await(bakeOfficeInWorker(layout, {bakeReq("ok"), bad}), std::chrono::minutes(5)),
                 OfficeFormatError);
    Json broken = layout;
    // Here the layout itself is wrong, so the worker fails with no characters involved, and the
    // waiting thread must still get the same error type.
    broken["factory"] = Json::array();
    EXPECT_THROW(testing_support::await(bakeOfficeInWorker(broken, {}), std::chrono::minutes(5)), OfficeFormatError);
}

} // namespace
} // namespace orvane_sales_design_tv
