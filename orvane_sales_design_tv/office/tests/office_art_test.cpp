// The pixel buffer's shapes and blend rule, colour texts, the generator and
// the two text hashes.

#include "orvane_sales_design_tv/office/office_art.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

namespace orvane_sales_design_tv {
namespace {

// The columns and rows a buffer has painted (alpha not 0), as a text of '#'
// and '.' per row, for comparing small shapes at a glance.
QString artMask(const Px &px) {
    QString out;
    for (int y = 0; y < px.height(); ++y) {
        for (int x = 0; x < px.width(); ++x)
            out += (px.at(x, y) >> 24) ? u'#' : u'.';
        out += u'\n';
    }
    return out;
}

// A '#' text of three digits doubles each digit. The other hex texts here are read as one number
// whose low 24 bits count, with alpha set to FF, so #12345678 keeps 345678 and #12 becomes 000012.
TEST(OfficeColour, ReadsColourTexts) {
    struct Case {
        const char *text;
        quint32 argb;
    };
    // In the rgb forms a channel is rounded and held to 0..255: 300 gives FF, -5 gives 00 and 12.5
    // gives 13, which is 0D. An alpha of 0.5 is 127.5, rounded up to 80 hex. A fifth value is
    // ignored. A colour name, capital RGB, an unclosed bracket or an empty text falls back to the
    // grey FF999999.
    const Case cases[] = {
        {"#abc", 0xFFAABBCC},
        {"#ABCDEF", 0xFFABCDEF},
        {"#12345678", 0xFF345678},
        {"#12", 0xFF000012},
        {" rgba(10, 20, 30, 0.5) ", 0x800A141E},
        {"rgb(300,-5,12.5)", 0xFFFF000D},
        {"rgba(0,0,0,.5)", 0x80000000},
        {"rgba(1,2,3,0.5,99)", 0x80010203},
        {"shadow rgb(4,5,6) here", 0xFF040506},
        {"navy", 0xFF999999},
        {"RGB(1,2,3)", 0xFF999999},
        {"rgb(1,2,3", 0xFF999999},
        {"", 0xFF999999},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pxColor(QString::fromLatin1(c.text)), c.argb) << c.text;
}

// These texts begin like a known form, a '#' or a closed rgb(...), and then break it. That is an
// error, unlike an unknown text, which falls back to grey.
TEST(OfficeColour, BadColourTextsFailAndAreNotCached) {
    for (const char *text : {"rgb(1,2)", "rgb(1,x,3)", "rgb(1,,3)", "#", "#12g", "#-12", "# abc"}) {
        const int before = pxColorCacheSize();
        EXPECT_THROW(pxColor(QString::fromLatin1(text)), OfficeFormatError) << text;
        EXPECT_THROW(_c(QString::fromLatin1(text)), OfficeFormatError) << text;
        EXPECT_EQ(pxColorCacheSize(), before) << text;
    }
    // A painter meeting such a colour fails instead of painting grey.
    Px px(2, 2);
    EXPECT_THROW(px.rect(0, 0, 2, 2, QStringLiteral("#zz")), OfficeFormatError);
}

// Positive shades move towards white and negative ones towards black. From 0 by 0.5 gives 127.5,
// rounded to 80 hex. Darkening takes more from blue: 128 by -0.5 gives 64 for red and green but 61
// for blue, hence the 3d.
TEST(OfficeColour, ShadeMixAndHex) {
    EXPECT_EQ(shade(QStringLiteral("#808080"), -0.5), QStringLiteral("#40403d"));
    EXPECT_EQ(shade(QStringLiteral("#000000"), 0.5), QStringLiteral("#808080"));
    EXPECT_EQ(shade(QStringLiteral("#abc"), 0), QStringLiteral("#aabbcc"));
    EXPECT_EQ(shade(QStringLiteral("#ffffff"), -1), QStringLiteral("#000000"));
    EXPECT_EQ(mix(QStringLiteral("#000000"), QStringLiteral("#ffffff"), 0.5), QStringLiteral("#808080"));
    // t is not limited; the channels are.
    EXPECT_EQ(mix(QStringLiteral("#000000"), QStringLiteral("#ffffff"), 2), QStringLiteral("#ffffff"));
    EXPECT_EQ(mix(QStringLiteral("#808080"), QStringLiteral("#ffffff"), -1), QStringLiteral("#010101"));
    EXPECT_EQ(_hex(-3, 255.6, 10.5), QStringLiteral("#00ff0b"));
    const Rgb c = _rgb(QStringLiteral("rgba(1,2,3,0)"));
    EXPECT_EQ(c.r, 1);
    EXPECT_EQ(c.g, 2);
    EXPECT_EQ(c.b, 3);
    EXPECT_EQ(_cl(-0.5), 0);
    EXPECT_EQ(_cl(254.5), 255);
    EXPECT_EQ(_cl(2.5), 3);
    EXPECT_EQ(_cl(std::numeric_limits<double>::quiet_NaN()), 0);
}

// Channels are stored unmultiplied, so blending weighs both colours by alpha and divides by the
// resulting alpha. Half on half: alpha is 128 + 128 * 127 / 255 = 191.75, stored as C0; red is 128
// * 255 / 191.75 = 170 (AA) and blue is 63.75 * 255 / 191.75 = 85 (55).
TEST(OfficeColour, BlendRule) {
    struct Case {
        const char *name;
        quint32 under, over, result;
    };
    const Case cases[] = {
        {"half red on blue", 0xFF0000FF, 0x80FF0000, 0xFF80007F},
        {"transparent source changes nothing", 0xFF123456, 0x00FFFFFF, 0xFF123456},
        {"opaque source replaces", 0x80123456, 0xFFABCDEF, 0xFFABCDEF},
        {"half white on empty", 0x00000000, 0x80FFFFFF, 0x80FFFFFF},
        {"half on half", 0x800000FF, 0x80FF0000, 0xC0AA0055},
    };
    for (const Case &c : cases) {
        Px px(1, 1);
        px.setPixel(0, 0, c.under);
        px._blend(0, c.over);
        EXPECT_EQ(px.at(0, 0), c.result) << c.name;
    }
    // Indices outside the buffer are ignored.
    Px px(1, 1);
    px._blend(5, 0xFFFFFFFF);
    px._blend(-1, 0xFFFFFFFF);
    EXPECT_EQ(px.at(0, 0), 0u);
}

TEST(OfficePx, RectRoundsEdgesHalfAwayFromZeroAndClips) {
    struct Case {
        const char *name;
        double x, y, w, h;
        const char *mask;
    };
    // At x 0.5 with width 1 the edges 0.5 and 1.5 become 1 and 2, so column 1 is filled. At -0.5
    // they become -1 and 1, which leaves column 0 after clipping. At 0.4 with width 1.2 the edges
    // are 0 and 2, two columns, where rounding the width alone would give one.
    const Case cases[] = {
        {"half pixel right", 0.5, 0, 1, 1, ".#..\n....\n"},
        {"half pixel left", -0.5, 0, 1, 1, "#...\n....\n"},
        {"far edges from the sums", 0.4, 0, 1.2, 2, "##..\n##..\n"},
        {"partly outside", 2, -5, 10, 6, "..##\n....\n"},
        {"zero width", 1, 0, 0, 2, "....\n....\n"},
        {"negative height", 0, 2, 4, -2, "....\n....\n"},
        {"wholly outside", 9, 9, 3, 3, "....\n....\n"},
        {"huge", -1e12, -1e12, 2e12, 2e12, "####\n####\n"},
    };
    for (const Case &c : cases) {
        Px px(4, 2);
        px.rect(c.x, c.y, c.w, c.h, 0xFF112233u);
        EXPECT_EQ(artMask(px), QString::fromLatin1(c.mask)) << c.name;
    }
    Px px(4, 2);
    px.rect(0, 0, 1, 1, PxInk());
    EXPECT_EQ(px.at(0, 0), 0xFF999999u) << "an absent colour draws grey";
    P1(px, 3, 1, "#010203");
    EXPECT_EQ(px.at(3, 1), 0xFF010203u);
    R(px, 1, 0, 1, 1, QStringLiteral("rgba(255,255,255,0)"));
    EXPECT_EQ(px.at(1, 0), 0u) << "a transparent colour leaves the pixel";
}

// Infinity and NaN have no integer edge, and casting them to int is undefined in C++, so these
// calls must throw, and do so before they paint: the mask below is still clear.
TEST(OfficePx, NonFiniteCoordinatesAreErrors) {
    Px px(4, 4);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(px.rect(nan, 0, 1, 1, 0xFFFFFFFFu), OfficeFormatError);
    EXPECT_THROW(px.rect(0, 0, inf, 1, 0xFFFFFFFFu), OfficeFormatError);
    EXPECT_THROW(px.clear(0, nan, 1, 1), OfficeFormatError);
    EXPECT_THROW(px.disc(inf, 0, 1, QStringLiteral("#fff")), OfficeFormatError);
    EXPECT_THROW(px.ellipse(0, 0, nan, 1, 0xFFFFFFFFu), OfficeFormatError);
    EXPECT_THROW(px.draw(Px(1, 1), inf, 0), OfficeFormatError);
    EXPECT_EQ(artMask(px), QStringLiteral("....\n....\n....\n....\n"));
    // A negative size is an empty buffer that takes every shape.
    Px empty(-3, 5);
    EXPECT_EQ(empty.width(), 0);
    empty.rect(0, 0, 9, 9, 0xFFFFFFFFu);
    empty.disc(1, 1, 4, QStringLiteral("#fff"));
    empty.outline();
    EXPECT_TRUE(empty.pixels().empty());
}

TEST(OfficePx, ClearEllipseAndDisc) {
    Px px(5, 5);
    px.rect(0, 0, 5, 5, 0xFF000000u);
    px.clear(0.5, 1, 2, 3);
    EXPECT_EQ(artMask(px), QStringLiteral("#####\n#..##\n#..##\n#..##\n#####\n"));

    Px disc(5, 5);
    // A pixel belongs to the disc when its centre lies within the radius, the rim included. Pixel
    // (0, 2) has its centre at (0.5, 2.5), exactly 2 away, and is filled. Pixel (1, 0) lies 1
    // across and 2 up, and 1 + 4 is more than 4, so it stays clear.
    disc.disc(2.5, 2.5, 2, QStringLiteral("#ff0000"));
    EXPECT_EQ(artMask(disc), QStringLiteral("..#..\n.###.\n#####\n.###.\n..#..\n"));
    EXPECT_EQ(disc.at(2, 2), 0xFFFF0000u);

    Px wide(7, 3);
    wide.ellipse(3.5, 1.5, 3.5, 1.5, 0xFF00FF00u);
    EXPECT_EQ(artMask(wide), QStringLiteral(".#####.\n#######\n.#####.\n"));
    Px flat(3, 3);
    flat.ellipse(1.5, 1.5, 0, 1, 0xFF00FF00u);
    EXPECT_EQ(artMask(flat), QStringLiteral("...\n...\n...\n")) << "a zero radius draws nothing";
    Px edge(4, 4);
    edge.disc(0, 0, 1.5, QStringLiteral("#fff"));
    EXPECT_EQ(artMask(edge), QStringLiteral("#...\n....\n....\n....\n")) << "clipped at the corner";
}

TEST(OfficePx, DrawFlipAndOutline) {
    Px src(2, 2);
    src.setPixel(0, 0, 0xFFFF0000u);
    src.setPixel(1, 1, 0x80FFFFFFu);
    Px dst(3, 3);
    dst.rect(0, 0, 3, 3, 0xFF0000FFu);
    dst.draw(src, 1.5, 0.4);  // lands at (2, 0)
    EXPECT_EQ(dst.at(2, 0), 0xFFFF0000u);
    EXPECT_EQ(dst.at(2, 1), 0xFF0000FFu) << "outside columns are dropped";
    EXPECT_EQ(dst.at(1, 0), 0xFF0000FFu);
    dst.draw(src, -1, -1);
    EXPECT_EQ(dst.at(0, 0), 0xFF8080FFu) << "the half-white pixel blends";

    Px row(3, 1);
    row.setPixel(0, 0, 1u);
    row.setPixel(2, 0, 0xFF000003u);
    const Px flipped = row.flipX();
    EXPECT_EQ(flipped.at(0, 0), 0xFF000003u);
    EXPECT_EQ(flipped.at(2, 0), 1u);
    EXPECT_EQ(row.at(0, 0), 1u) << "flipX leaves the source alone";

    Px centre(3, 3);
    centre.setPixel(1, 1, 0xFF808080u);
    Px soft = centre;
    centre.outline();
    for (auto [x, y] : {std::pair{1, 0}, {0, 1}, {2, 1}, {1, 2}})
        EXPECT_EQ(centre.at(x, y), 0xFF373046u) << x << "," << y;
    for (auto [x, y] : {std::pair{0, 0}, {2, 0}, {0, 2}, {2, 2}})
        EXPECT_EQ(centre.at(x, y), 0u) << "corners stay clear";
    // The factor scales the neighbour's colour before fixed weights and offsets apply. For 128 and
    // 0.5: red 64 * 0.8 + 12 = 63 (3F), green 64 * 0.75 + 8 = 56 (38), blue 64 * 0.9 + 22 = 80
    // (50), each rounded.
    soft.outline(0.5);
    EXPECT_EQ(soft.at(1, 0), 0xFF3F3850u);

    // Priority: above, below, right, left; pixels of alpha 200 or less do
    // not count, and half-transparent pixels never change.
    Px pr(3, 3);
    pr.setPixel(0, 1, 0xFF000000u);  // left of the centre
    pr.setPixel(2, 1, 0xFFFF0000u);  // right
    pr.setPixel(1, 2, 0xFF00FF00u);  // below
    pr.setPixel(0, 0, 0xC8FFFFFFu);  // alpha 200
    pr.setPixel(2, 0, 0x10FFFFFFu);
    Px below = pr;
    below.outline(1);
    EXPECT_EQ(below.at(1, 1), 0xFF0CC716u) << "below wins over the sides";
    Px sides = pr;
    // Clearing the lower pixel leaves the centre with a black left and a red right neighbour. Red
    // then gives 255 * 0.8 + 12 = 216 and black would give 12, so the red channel alone tells
    // which one won.
    sides.setPixel(1, 2, 0);
    sides.outline(1);
    EXPECT_EQ((sides.at(1, 1) >> 16) & 0xFF, static_cast<quint32>(std::round(255 * 0.8 + 12))) << "right beats left";
    EXPECT_EQ(sides.at(2, 0), 0x10FFFFFFu);
    EXPECT_EQ(sides.at(1, 0), 0u) << "a new outline pixel and an alpha of 200 cause no outline";
}

// The shapes pixel by pixel through the blend rule, as their contracts read:
// what the buffer's faster runs, copies and outline must match.
namespace ref {

// std::round takes halves away from zero. The clamp comes before the cast so that huge values fit
// an int, with room left to add a column or row. The value must not be NaN, which would pass
// through the clamp.
int edge(double v) { return static_cast<int>(std::clamp(std::round(v), -1e9, 1e9)); }

void rect(Px &px, double x, double y, double w, double h, quint32 c) {
    for (int row = std::max(0, edge(y)); row < std::min(px.height(), edge(y + h)); ++row)
        for (int col = std::max(0, edge(x)); col < std::min(px.width(), edge(x + w)); ++col)
            px._blend(row * px.width() + col, c);
}

void draw(Px &dst, const Px &src, double x, double y) {
    for (int i = 0; i < src.height(); ++i)
        for (int j = 0; j < src.width(); ++j) {
            const int tx = edge(x) + j, ty = edge(y) + i;
            // The column test cannot be left to _blend: a target column past the width still makes
            // a valid index, that of a pixel in the next row.
            if ((src.at(j, i) >> 24) != 0 && tx >= 0 && ty >= 0 && tx < dst.width() && ty < dst.height())
                dst._blend(ty * dst.width() + tx, src.at(j, i));
        }
}

void ellipse(Px &px, double cx, double cy, double rx, double ry, quint32 c) {
    const int x0 = std::max(0, edge(std::floor(cx - rx - 1))), x1 = std::min(px.width() - 1, edge(std::ceil(cx + rx + 1)));
    const int y0 = std::max(0, edge(std::floor(cy - ry - 1))), y1 = std::min(px.height() - 1, edge(std::ceil(cy + ry + 1)));
    for (int i = y0; i <= y1; ++i)
        for (int j = x0; j <= x1; ++j) {
            const double dx = j + 0.5 - cx, dy = i + 0.5 - cy;
            if ((dx / rx) * (dx / rx) + (dy / ry) * (dy / ry) <= 1)
                px._blend(i * px.width() + j, c);
        }
}

void outline(Px &px, double k) {
    // Neighbours are read from this copy and results are written to px. Reading px itself would
    // let a fresh outline pixel, which is opaque, cause another one beside it, and the outline
    // would spread.
    const Px in = px;
    const auto solid = [&in](int x, int y) {
        return x >= 0 && y >= 0 && x < in.width() && y < in.height() && (in.at(x, y) >> 24) > 200;
    };
    for (int y = 0; y < in.height(); ++y)
        for (int x = 0; x < in.width(); ++x) {
            if ((in.at(x, y) >> 24) != 0)
                continue;
            std::pair<int, int> n;
            if (solid(x, y - 1))
                n = {x, y - 1};
            else if (solid(x, y + 1))
                n = {x, y + 1};
            else if (solid(x + 1, y))
                n = {x + 1, y};
            else if (solid(x - 1, y))
                n = {x - 1, y};
            else
                continue;
            const quint32 c = in.at(n.first, n.second);
            const double r = (c >> 16) & 0xFF, g = (c >> 8) & 0xFF, b = c & 0xFF;
            px.setPixel(x, y, 0xFF000000u | quint32(_cl(r * k * 0.8 + 12)) << 16 | quint32(_cl(g * k * 0.75 + 8)) << 8 |
                                  quint32(_cl(b * k * 0.9 + 22)));
        }
}

} // namespace ref

TEST(OfficePx, RunsCopiesAndOutlinesMatchThePixelRule) {
    // Two equal buffers get the same random operations, one through the class and one through the
    // plain loops above, and must be equal after each step. The fixed seed makes a failing round
    // and operation repeatable.
    Arng r = arng(11);
    const auto pick = [&r](int n) { return static_cast<int>(r() * n); };
    // Pixels clear, faint, translucent or opaque, in a few colours, so runs
    // of one colour, their ends and every alpha case all occur.
    const auto pixel = [&]() -> quint32 {
        // C8 and C9 are 200 and 201, the two sides of the outline's alpha limit. FF stands twice,
        // so opaque pixels come up twice as often as each other alpha.
        static const quint32 alphas[] = {0, 0x10, 0x80, 0xC8, 0xC9, 0xFF, 0xFF};
        static const quint32 colours[] = {0x000000, 0xFFFFFF, 0x336699, 0xC0FFEE};
        return alphas[pick(7)] << 24 | colours[pick(4)];
    };
    for (int round = 0; round < 150; ++round) {
        const int w = 1 + pick(round % 3 == 0 ? 90 : 20), h = 1 + pick(12);  // past 64 wide too
        Px fast(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                fast.setPixel(x, y, pick(3) ? pixel() : 0);
        Px slow = fast;
        for (int op = 0; op < 4; ++op) {
            // Positions run from 4 before the buffer to 4 past its far side, so shapes hang over
            // the borders and clipping is tried as well.
            const double x = r() * (w + 8) - 4, y = r() * (h + 8) - 4;
            switch (pick(5)) {
            case 4: {
                const double rx = 0.5 + r() * w / 2, ry = 0.5 + r() * h / 2;
                const quint32 c = pixel();
                fast.ellipse(x, y, rx, ry, c);
                ref::ellipse(slow, x, y, rx, ry, c);
                break;
            }
            case 0: {
                const double rw = r() * w, rh = r() * h;
                const quint32 c = pixel();
                fast.rect(x, y, rw, rh, c);
                ref::rect(slow, x, y, rw, rh, c);
                break;
            }
            case 1: {
                Px src(1 + pick(8), 1 + pick(8));
                for (int i = 0; i < src.width() * src.height(); ++i)
                    src.setPixel(i % src.width(), i / src.width(), pixel());
                fast.draw(src, x, y);
                ref::draw(slow, src, x, y);
                break;
            }
            case 2: {
                const double k = 0.3 + r() * 0.4;
                fast.outline(k);
                ref::outline(slow, k);
                break;
            }
            default: {
                Px src(1 + pick(8), 1 + pick(8));
                src.rect(0, 0, src.width(), src.height(), 0xFF000000u | quint32(pick(0xFFFFFF)));
                const int ix = static_cast<int>(x), iy = static_cast<int>(y);
                // copy can stand in for draw only when each source pixel is opaque, because then
                // blending replaces the target pixel.
                ASSERT_TRUE(src.opaque());
                fast.copy(src, ix, iy);
                ref::draw(slow, src, ix, iy);  // an opaque source: the same as drawing it
                break;
            }
            }
            // The test has to stop at the first difference: later operations would start from
            // unequal buffers and hide which one caused it.
            ASSERT_EQ(fast, slow) << "round " << round << " op " << op;
        }
    }
    Px half(2, 1);
    half.setPixel(0, 0, 0xFF000000u);
    EXPECT_FALSE(half.opaque());
}

TEST(OfficeColour, RecentColoursFollowTextsThatChangeInPlace) {
    // Other characters at the same address read as the colour they are.
    char latin[] = "#445566";
    EXPECT_EQ(PxInk(latin).argb, 0xFF445566u);
    latin[1] = '9';
    EXPECT_EQ(PxInk(latin).argb, 0xFF945566u);
    EXPECT_EQ(PxInk(static_cast<const char *>(nullptr)).argb, 0xFF999999u) << "no text is the grey";
    QString text = QStringLiteral("#010101");
    // A literal's characters sit in constant data. Detaching first gives the text its own memory,
    // so the write below can change it where it stands instead of moving it to a new address.
    text.detach();
    EXPECT_EQ(_c(text), 0xFF010101u);
    text[6] = u'2';  // the only holder: changed where it is
    EXPECT_EQ(_c(text), 0xFF010102u);
}

TEST(OfficePx, Glow) {
    const Px g = glowPx();
    ASSERT_EQ(g.width(), 64);
    ASSERT_EQ(g.height(), 64);
    for (auto [x, y] : {std::pair{31, 31}, {32, 31}, {31, 32}, {32, 32}})
        EXPECT_EQ(g.at(x, y), 0xF9FFFFFFu);
    for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}})
        EXPECT_EQ(g.at(x, y), 0x00FFFFFFu);
    // d = 0.45 at 14.4 pixels from the centre: alpha near 140.
    const quint32 a = g.at(32 + 14, 31) >> 24;
    EXPECT_NEAR(static_cast<int>(a), 140, 3);
}

TEST(OfficeRandom, Mulberry32Sequence) {
    struct Case {
        qint64 seed;
        double first, second, third;
    };
    // The seed is 64 bits wide but only its low 32 bits count, so 0xFFFFFFFF, 0x1FFFFFFFF and -1
    // share one sequence. A change to these numbers would alter whatever is drawn from a seed.
    const Case cases[] = {
        {0, 0.26642920868471265, 0.0003297457005828619, 0.2232720274478197},
        {1, 0.6270739405881613, 0.002735721180215478, 0.5274470399599522},
        {12345, 0.9797282677609473, 0.3067522644996643, 0.484205421525985},
        {0xFFFFFFFFLL, 0.8964226141106337, 0.189478256739676, 0.7156526781618595},
        {0x1FFFFFFFFLL, 0.8964226141106337, 0.189478256739676, 0.7156526781618595},  // low 32 bits
        {-1, 0.8964226141106337, 0.189478256739676, 0.7156526781618595},
    };
    for (const Case &c : cases) {
        Arng r = arng(c.seed);
        EXPECT_DOUBLE_EQ(r(), c.first) << c.seed;
        EXPECT_DOUBLE_EQ(r(), c.second) << c.seed;
        EXPECT_DOUBLE_EQ(r(), c.third) << c.seed;
    }
    Arng a = arng(99), b = arng(99);
    for (int i = 0; i < 1000; ++i) {
        const double v = a();
        ASSERT_EQ(v, b());
        ASSERT_GE(v, 0.0);
        ASSERT_LT(v, 1.0);
    }
}

TEST(OfficeHash, Utf16AndUtf8Fnv) {
    struct Case {
        QString text;
        quint32 utf16, utf8;
    };
    // An empty text gives the FNV starting value. ASCII hashes alike both ways, as each character
    // is one UTF-16 unit and one UTF-8 byte of the same value. The é is one unit but two bytes,
    // and the emoji two units but four bytes, so there the results part.
    const Case cases[] = {
        {QString(), 0x811C9DC5, 0x811C9DC5},
        {QStringLiteral("a"), 0xE40C292C, 0xE40C292C},
        {QStringLiteral("foobar"), 0xBF9CF968, 0xBF9CF968},
        {QStringLiteral("café"), 0x3308BE7C, 0xA82B5049},
        {QStringLiteral("日本"), 0x5FFCBEA4, 0x9F26EE51},
        {QStringLiteral("😀"), 0xCB31C4B8, 0x33A29608},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(ahash(c.text), c.utf16) << c.text.toStdString();
        EXPECT_EQ(fnv1aUtf8(c.text), c.utf8) << c.text.toStdString();
    }
}

TEST(OfficeCaches, EachThreadFillsItsOwnColourAndFloorCache) {
    const quint32 here = _c(QStringLiteral("#102030"));
    const Px *hereTile = &floorPx(QStringLiteral("wood"), 2, std::nullopt);
    const Px expectedTile = *hereTile;
    struct Seen {
        int cacheBefore = -1, cacheAfter = -1;
        quint32 colour = 0;
        const Px *tile = nullptr;
        bool sameTile = false;
    };
    auto work = [&](Seen &seen) {
        seen.cacheBefore = pxColorCacheSize();
        // The XOR of two lookups of one colour cancels, so the last pass leaves plain #102030 if
        // the cache answers alike both times. The loop puts in 200 different reds, and with
        // #102030 that makes 201 entries, enough for the check for more than 200.
        for (int i = 0; i < 200; ++i)
            seen.colour = _c(QStringLiteral("#102030")) ^ _c(_hex(i, 0, 0)) ^ _c(_hex(i, 0, 0));
        seen.tile = &floorPx(QStringLiteral("wood"), 2, std::nullopt);
        for (int v = 0; v < 64; ++v)
            floorPx(QStringLiteral("carpet"), v, QStringLiteral("#334455"));
        // The tile is compared only after 64 more tiles were asked for, so the reference has to
        // stay valid while the cache grows.
        seen.sameTile = *seen.tile == expectedTile;
        seen.cacheAfter = pxColorCacheSize();
    };
    Seen one, two;
    std::thread a(work, std::ref(one));
    std::thread b(work, std::ref(two));
    a.join();
    b.join();
    for (const Seen *s : {&one, &two}) {
        EXPECT_EQ(s->cacheBefore, 0) << "a new thread starts with an empty cache";
        EXPECT_GT(s->cacheAfter, 200);
        EXPECT_EQ(s->colour, here);
        EXPECT_TRUE(s->sameTile) << "every thread paints the same tile";
        EXPECT_NE(s->tile, hereTile) << "but holds its own copy";
    }
    EXPECT_NE(one.tile, two.tile);
}

} // namespace
} // namespace orvane_sales_design_tv
