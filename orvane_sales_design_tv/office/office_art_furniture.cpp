// Furniture, appliances, plants, vehicles and outdoor props. Each painter
// paints a fresh sprite lit from above and finishes it with a dark outline
// (flat wall and opening items get none).

#include "orvane_sales_design_tv/office/office_art.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvane_sales_design_tv {

namespace {

// Paints office furniture, appliances, plants, vehicles and outdoor props, each call building new
// buffers and keeping nothing between calls. A painter lays down large shapes first, then details
// over them, and usually outlines last. Colours passed in are turned into lighter and darker tones
// with shade, so one argument recolours the whole piece. Moving things come as a list of frames,
// or take a frame number that shifts part of the sprite. Where contents look random, the sequence
// is seeded from a fixed text, with the width added for the long table, so repeated calls agree.
constexpr double kArtPi = std::numbers::pi;

// The sideways sway of foliage for frame f: 0, 1, 0, -1.
int foliageSway(int f) { return static_cast<int>(std::round(std::sin(f * kArtPi / 2))); }

// The minimum guards the top end: if r() returned exactly 1, the floor alone would give n, one
// past the last entry.
int pickIndex(Arng &r, int n) { return std::min(n - 1, static_cast<int>(std::floor(r() * n))); }

} // namespace

// Valid indices are 0 to 6.
const char *const kCarColours[7] = {"#d64545", "#3a7bd5", "#f2f2f2", "#2b2f3b", "#f2c14e", "#3fbf7f", "#8a5cd6"};

Px desk(const QString &c) {
    Px px(32, 22);
    // The front panel and legs use these two darker tones of c, so desk top, front and legs stay
    // matched for whatever colour is passed.
    const QString d1 = shade(c, -0.22), d2 = shade(c, -0.42);
    px.rect(0, 2, 32, 10, c);
    px.rect(0, 2, 32, 1, shade(c, 0.2));
    px.rect(0, 11, 32, 1, d1);
    px.rect(1, 12, 30, 7, d1);
    px.rect(1, 18, 30, 1, d2);
    px.rect(2, 13, 12, 5, shade(d1, -0.08));
    px.rect(7, 15, 3, 1, shade(c, 0.1));
    px.rect(1, 19, 2, 3, d2), px.rect(29, 19, 2, 3, d2);
    px.rect(11, 8, 10, 3, "#d8dce4"), px.rect(11, 10, 10, 1, "#9aa0ac");
    // Five keys on every second column, kept to the middle row of the keyboard painted just
    // before.
    for (int x = 12; x <= 20; x += 2)
        P1(px, x, 9, "#b6bcc7");
    px.rect(23, 7, 3, 2, "#e4e4e4"), px.rect(24, 8, 3, 2, "#f4f4f0");
    px.rect(4, 9, 4, 3, "#f4f4f0"), px.rect(5, 9, 2, 1, "#cdd3dd");
    px.outline(0.5);
    return px;
}

std::vector<Px> chairFrames(const QString &c) {
    const QString light = shade(c, 0.2), dark = shade(c, -0.25);
    std::vector<Px> frames;
    frames.reserve(8);
    // Each frame turns the chair by 45 degrees. Frame 0 has the backrest at the far side, frame 2
    // at the right and frame 4 nearest the viewer.
    for (int i = 0; i < 8; ++i) {
        Px px(16, 20);
        px.rect(7, 13, 2, 3, "#4a4f5c"), px.rect(3, 16, 10, 1, "#4a4f5c");
        for (auto [x, y] : {std::pair{2, 17}, {13, 17}, {7, 18}, {5, 17}, {10, 17}})
            P1(px, x, y, "#1f2128");
        const double a = i / 8.0 * 2 * kArtPi;
        // The backrest travels on a flattened circle, 5 pixels sideways and 3 up or down. Frame 1
        // gives dx = 4 and dy = -2.
        const int dx = static_cast<int>(std::round(std::sin(a) * 5));
        const int dy = static_cast<int>(std::round(-std::cos(a) * 3));
        // The backrest narrows as it moves to the side, from 8 pixels at dx = 0 to 5 at dx = 5,
        // which makes it look turned.
        const double bw = 8 - std::abs(dx) * 0.6;
        auto back = [&] {
            const int x = dx + 4, y = dy + 5;
            px.rect(x, y, bw, 8, c), px.rect(x, y, bw, 1, light), px.rect(x, dy + 12, bw, 1, dark);
        };
        auto seat = [&] { px.rect(3, 10, 10, 4, c), px.rect(3, 10, 10, 1, light), px.rect(3, 13, 10, 1, dark); };
        // Whichever part is nearer the viewer must be painted last. With dy of 0 or less the
        // backrest is behind or beside the seat, so the seat covers it; from 1 up it covers the
        // seat.
        if (dy < 1)
            back(), seat();
        else
            seat(), back();
        px.outline(0.45);
        frames.push_back(std::move(px));
    }
    return frames;
}

Px monitorFrame() {
    Px px(16, 14);
    px.rect(0, 0, 16, 11, "#262a36"), px.rect(0, 0, 16, 1, "#3a4052");
    px.rect(6, 11, 4, 2, "#3a4052");
    px.rect(4, 13, 8, 1, "#262a36");
    // Empties the screen area and leaves a one pixel bezel. It has to come after the painting,
    // because the first rectangle fills that area too.
    px.clear(1, 1, 14, 9);
    return px;
}

Px bookshelf() {
    Px px(32, 34);
    // The fixed seed gives the same books on each call. A book takes four draws, for width,
    // height, colour and gap, so a change in their number or order alters all the books that
    // follow.
    Arng r = arng(ahash(QStringLiteral("shelf32")));
    static const char *const books[] = {"#c0504d", "#4f81bd", "#9bbb59", "#f2c14e", "#8064a2", "#e8e1d0", "#4bacc6"};
    px.rect(0, 0, 32, 34, "#7a5236"), px.rect(0, 0, 32, 2, shade(QStringLiteral("#7a5236"), 0.2));
    px.rect(2, 2, 28, 30, "#3d2a1e");
    for (int i = 0; i < 3; ++i) {
        int x = 3;
        while (x < 28) {
            const int k = pickIndex(r, 3);
            const int t = pickIndex(r, 3);
            const QString colour = QString::fromLatin1(books[pickIndex(r, 7)]);
            // A taller book starts higher by as much as it grows, so all of them stand on the
            // shelf board. With i = 1 and t = 2 the book starts at row 13, is 8 tall and ends just
            // above the board at row 21.
            const int top = 10 * i - t + 5;
            // Width is 2 to 4, cut so that no book passes column 27. The loop stops at x = 28, so
            // at least one pixel is left.
            px.rect(x, top, std::min(k + 2, 28 - x), t + 6, colour);
            P1(px, x, top, shade(colour, 0.3));
            x += k + 2;
            // About one book in seven is followed by a 2 pixel gap, where the dark back panel
            // shows.
            if (r() < 0.15)
                x += 2;
        }
        px.rect(2, 10 * i + 11, 28, 2, "#7a5236");
    }
    px.outline(0.5);
    return px;
}

Px cabinet() {
    Px px(16, 24);
    px.rect(0, 0, 16, 24, "#9aa5b5"), px.rect(0, 0, 16, 2, "#c3ccd8");
    for (int i = 0; i < 3; ++i) {
        // Drawers are 6 tall on a pitch of 7, starting at rows 3, 10 and 17, so one row of the
        // case separates them.
        const int y = 7 * i + 3;
        px.rect(1, y, 14, 6, "#aab4c3"), px.rect(6, y + 2, 4, 1, "#5d6676"), px.rect(1, y + 5, 14, 1, "#7d8798");
    }
    px.outline(0.5);
    return px;
}

Px printer() {
    Px px(24, 24);
    px.rect(1, 8, 22, 14, "#d9dde5"), px.rect(1, 8, 22, 1, "#f2f4f8"), px.rect(1, 21, 22, 1, "#9ba3b2");
    px.rect(2, 22, 3, 2, "#5c6370"), px.rect(19, 22, 3, 2, "#5c6370");
    px.rect(3, 3, 18, 6, "#c5cad5"), px.rect(3, 3, 18, 1, "#e6e9ef");
    px.rect(4, 11, 16, 2, "#3a3f4c");
    px.rect(15, 15, 6, 4, "#2b303c"), P1(px, 16, 16, "#5af27a"), P1(px, 18, 16, "#f2c14e");
    px.rect(3, 15, 9, 1, "#b3bac7"), px.rect(3, 17, 9, 1, "#b3bac7");
    px.outline(0.5);
    return px;
}

Px rack() {
    Px px(16, 36);
    px.rect(0, 0, 16, 36, "#1e222d"), px.rect(0, 0, 16, 2, "#3a4152"), px.rect(1, 2, 14, 32, "#272c39");
    // Seven units, 3 tall on a pitch of 4, begin at rows 3 to 27. Only the dark slot is painted on
    // each; the sprite has no status lights.
    for (int i = 0; i < 7; ++i) {
        const int y = 4 * i + 3;
        px.rect(2, y, 12, 3, "#323949"), px.rect(2, y, 12, 1, "#3f4759"), px.rect(9, y + 1, 4, 1, "#151821");
    }
    px.rect(0, 34, 16, 2, "#14161d");
    px.outline(0.6);
    return px;
}

Px gpuBox() {
    Px px(24, 30);
    px.rect(0, 2, 24, 26, "#14161d"), px.rect(0, 2, 24, 2, "#2a2f3d"), px.rect(2, 6, 20, 18, "#1c1f29");
    for (int i = 0; i < 3; ++i)
        px.disc(12, 6 * i + 10, 2.5, QStringLiteral("#2a2f3d"));
    px.rect(2, 25, 20, 1, "#7a5cff");
    px.rect(0, 28, 24, 2, "#0c0d12");
    px.outline(0.6);
    return px;
}

Px roundTable() {
    Px px(20, 18);
    const QString top = QStringLiteral("#e6d2b0");
    // A wide low rectangle and a narrow tall one overlap, and the corners neither covers make the
    // top look round.
    px.rect(2, 3, 16, 8, top), px.rect(4, 2, 12, 10, top);
    px.rect(2, 10, 16, 1, shade(top, -0.25)), px.rect(4, 2, 12, 1, shade(top, 0.2));
    px.rect(9, 11, 2, 5, "#5a5048");
    px.rect(6, 16, 8, 1, "#3d3632");
    px.outline(0.5);
    return px;
}

Px meetingTable(int w, int h) {
    // The six extra rows below h hold the legs, so the sprite is taller than the table top asked
    // for.
    Px px(w, h + 6);
    // Three overlapping rectangles step the corners in: row 0 starts at column 3, rows 1 and 2 at
    // column 1 and row 3 at column 0. Both w and h must be above 6, or some of the sizes drop to
    // zero or below.
    px.rect(3, 0, w - 6, h, "#e8e3da"), px.rect(0, 3, w, h - 6, "#e8e3da"), px.rect(1, 1, w - 2, h - 2, "#e8e3da");
    px.rect(3, 0, w - 6, 1, "#ffffff");
    px.rect(1, h - 2, w - 2, 2, "#b8b0a2");
    px.rect(6, h, 2, 6, "#5a5048"), px.rect(w - 8, h, 2, 6, "#5a5048");
    // The halves are taken as doubles, so an odd w gives a fractional position: 33 gives 10.5.
    px.rect(w / 2.0 - 6, 4, 12, 6, "#3a3f4c"), px.rect(w / 2.0 - 5, 5, 10, 4, "#57b8ff");
    px.outline(0.5);
    return px;
}

Px longTable(int w) {
    Px px(w, 22);
    const QString top = QStringLiteral("#d7b98e");
    px.rect(0, 4, w, 10, top), px.rect(0, 4, w, 1, shade(top, 0.2)), px.rect(0, 13, w, 2, shade(top, -0.25));
    px.rect(2, 15, 2, 6, "#6a5340"), px.rect(w - 4, 15, 2, 6, "#6a5340");
    px.rect(0, 8, w, 2, "#c0504d"), px.rect(0, 8, w, 1, "#d9706a");
    static const char *const food[] = {"#e0a84a", "#8bd450", "#c0504d"};
    // The width is part of the seed: tables of equal width are laid alike, and different widths
    // get their own sequence.
    Arng r = arng(ahash(QStringLiteral("lt") + QString::number(w)));
    // Place settings repeat every 16 pixels and stop short of the right end. For w = 48, x takes
    // 5, 21 and 37, which makes three settings.
    for (int x = 5; x < w - 6; x += 16) {
        px.rect(x, 5, 6, 2, "#f6f2e8"), P1(px, x + 2, 5, food[pickIndex(r, 3)]);
        px.rect(x + 7, 11, 6, 2, "#f6f2e8"), P1(px, x + 9, 11, food[pickIndex(r, 3)]);
        // The draw is made for each setting whether or not a glass appears, so the food that
        // follows does not depend on how this one is painted.
        if (r() < 0.5)
            px.rect(x + 12, 4, 2, 3, "#bfe3f2");
    }
    px.outline(0.5);
    return px;
}

Px counter(int w) {
    Px px(w, 24);
    px.rect(0, 4, w, 6, "#efe9df"), px.rect(0, 4, w, 1, "#ffffff");
    px.rect(0, 10, w, 12, "#6f5544"), px.rect(0, 10, w, 1, "#55402f");
    // Panels are 8 wide with 4 between them. A width of 48 puts them at 4, 16, 28 and 40, the last
    // ending flush with the right edge.
    for (int x = 4; x < w; x += 12)
        px.rect(x, 12, 8, 8, "#7d6150");
    px.rect(0, 22, w, 2, "#3a2c22");
    px.outline(0.5);
    return px;
}

Px bench(int w) {
    Px px(w, 10);
    px.rect(0, 2, w, 4, "#8a6a4a"), px.rect(0, 2, w, 1, "#a88866"), px.rect(0, 5, w, 1, "#5e4630");
    px.rect(2, 6, 2, 4, "#4a3a2a"), px.rect(w - 4, 6, 2, 4, "#4a3a2a");
    px.outline(0.5);
    return px;
}

Px sofa(const std::optional<QString> &colour, int w) {
    Px px(w, 20);
    const QString c = colour.value_or(QStringLiteral("#6b5b95"));
    const QString dark = shade(c, -0.25), light = shade(c, 0.2);
    px.rect(0, 4, w, 12, c), px.rect(0, 4, w, 1, light);
    px.rect(2, 9, w - 4, 6, shade(c, 0.08)), px.rect(2, 9, w - 4, 1, light);
    px.rect(0, 6, 3, 11, dark), px.rect(w - 3, 6, 3, 11, dark), px.rect(0, 15, w, 2, dark);
    px.rect(1, 17, 2, 2, "#3a2f2a"), px.rect(w - 3, 17, 2, 2, "#3a2f2a");
    // One cushion is allowed for each started 14 pixels, and the seams then divide the width
    // evenly. For w = 32, n is 3 and the seams fall at 11 and 21; for w = 14 or less there is no
    // seam.
    const double n = std::ceil(w / 14.0);
    for (int i = 1; i < w / 14.0; ++i)
        px.rect(std::round(w * i / n), 9, 1, 6, dark);
    px.outline(0.5);
    return px;
}

Px coffeeMachine() {
    Px px(16, 22);
    px.rect(2, 2, 12, 16, "#2f3340"), px.rect(2, 2, 12, 2, "#555c70");
    px.rect(4, 5, 8, 4, "#1a1d26"), P1(px, 5, 6, "#ff5e5e"), P1(px, 7, 6, "#5af27a");
    px.rect(5, 11, 6, 2, "#888fa0"), px.rect(6, 13, 4, 1, "#1a1d26");
    px.rect(6, 15, 4, 3, "#f6f2e8");
    px.rect(2, 18, 12, 2, "#555c70");
    px.outline(0.5);
    return px;
}

Px fridge() {
    Px px(16, 32);
    px.rect(1, 0, 14, 32, "#e7ecf2"), px.rect(1, 0, 14, 1, "#ffffff");
    px.rect(1, 12, 14, 1, "#aeb6c2");
    px.rect(12, 4, 1, 6, "#8a93a3"), px.rect(12, 15, 1, 10, "#8a93a3");
    px.rect(13, 0, 2, 32, "#cfd6df");
    P1(px, 4, 4, "#f2c14e"), P1(px, 5, 5, "#ff7a59");
    px.outline(0.5);
    return px;
}

Px vending() {
    Px px(18, 32);
    static const char *const cans[] = {"#f2c14e", "#5ad1e6", "#ff7a59", "#8bd450", "#ffffff"};
    px.rect(0, 0, 18, 32, "#c0392b"), px.rect(0, 0, 18, 2, "#e74c3c");
    px.rect(2, 3, 10, 22, "#1d2836");
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 3; ++j)
            px.rect(3 * j + 3, 4 * i + 4, 2, 3, cans[(i + j) % 5]);
    px.rect(13, 6, 4, 6, "#2b2f3b");
    px.rect(13, 14, 4, 2, "#f6f2e8");
    px.rect(2, 27, 10, 3, "#151821");
    px.outline(0.5);
    return px;
}

Px cooler() {
    Px px(12, 26);
    px.rect(3, 0, 6, 9, "#8fd3f4"), px.rect(4, 1, 2, 6, "#c7ecfb");
    px.rect(2, 9, 8, 15, "#e8edf3"), px.rect(2, 9, 8, 1, "#ffffff");
    px.rect(4, 13, 1, 2, "#3a7bd5"), px.rect(7, 13, 1, 2, "#e74c3c");
    px.rect(2, 24, 8, 2, "#9aa3b0");
    px.outline(0.5);
    return px;
}

Px arcade(const QString &c, bool lit) {
    Px px(24, 36);
    px.rect(3, 2, 18, 34, "#23262f");
    px.rect(3, 2, 3, 34, c), px.rect(18, 2, 3, 34, c);
    px.rect(3, 2, 18, 6, c);
    px.rect(5, 3, 14, 4, shade(c, 0.25));
    // The lit flag changes only the screen, rows 10 to 19; the cabinet is the same either way, so
    // the two versions can be swapped in place.
    if (lit)
        px.rect(6, 10, 12, 10, mix(c, QStringLiteral("#ffffff"), 0.25));
    else
        px.rect(6, 10, 12, 10, "#0d1020");
    const QString deep = shade(c, -0.35);
    px.rect(5, 9, 14, 1, deep), px.rect(5, 20, 14, 1, deep);
    px.rect(4, 22, 16, 4, "#3a3f52");
    px.rect(7, 22, 1, 2, "#c9ced8"), px.rect(6, 21, 3, 1, "#d64545");
    px.rect(13, 23, 2, 1, "#ffcf5a"), px.rect(16, 23, 2, 1, "#57b8ff");
    px.rect(5, 27, 14, 8, deep);
    px.rect(10, 29, 4, 2, "#11141b");
    px.outline(0.5);
    return px;
}

Px clientDesk() {
    Px px(32, 22);
    px.rect(0, 6, 32, 7, "#e8e3da"), px.rect(0, 6, 32, 1, "#ffffff"), px.rect(0, 12, 32, 2, "#b8b0a2");
    px.rect(2, 14, 2, 8, "#6b6458"), px.rect(28, 14, 2, 8, "#6b6458");
    px.rect(10, 1, 12, 7, "#2b2f3b"), px.rect(11, 2, 10, 5, "#1b2236");
    px.rect(9, 8, 14, 2, "#8a919d");
    px.outline(0.5);
    return px;
}

Px booth() {
    Px px(48, 40);
    px.rect(0, 6, 48, 34, "#d6dbe2"), px.rect(0, 6, 48, 2, "#f1f3f6");
    px.rect(0, 0, 48, 7, "#3e5878"), px.rect(0, 6, 48, 1, "#2b3a50");
    px.rect(6, 14, 14, 10, "#9fd0f0"), px.rect(28, 14, 14, 10, "#9fd0f0");
    px.rect(20, 26, 8, 14, "#5b6b7d");
    px.outline(0.5);
    return px;
}

Px plant(const QString &kind, int f) {
    Px px(16, 26);
    // The offset is 0, 1, 0, -1 over four frames. It goes only to upper foliage, so pot and roots
    // hold still while the leaves move.
    const int s = foliageSway(f);
    static const char *const L[] = {"#3f8f4a", "#56a85a", "#76c46a"};
    px.rect(4, 19, 8, 6, "#c96f4a"), px.rect(3, 18, 10, 2, "#e0855e"), px.rect(5, 24, 6, 1, "#8f4a32");
    px.rect(4, 19, 1, 5, "#e89b74"), px.rect(4, 18, 8, 1, "#4a3324");
    if (kind == QLatin1String("monstera")) {
        px.rect(s + 2, 6, 5, 4, "#56a85a"), px.rect(s + 9, 4, 5, 5, "#3f8f4a"), px.rect(s + 5, 1, 6, 5, "#76c46a");
        px.rect(1, 11, 5, 4, "#3f8f4a"), px.rect(10, 10, 5, 4, "#56a85a"), px.rect(6, 9, 4, 5, "#2f6e3c");
        // The stem is split at row 10: above it follows the leaves, below it stays at column 7 to
        // meet the pot.
        for (int y = 6; y <= 17; ++y)
            P1(px, y < 10 ? s + 7 : 7, y, "#2f6e3c");
        P1(px, s + 4, 7, "#2f6e3c"), P1(px, s + 11, 6, "#2f6e3c"), P1(px, s + 8, 3, "#2f6e3c");
    } else if (kind == QLatin1String("tall")) {
        for (int i = 0; i <= 8; ++i) {
            const int o = static_cast<int>(std::round(std::sin(1.7 * i) * 4));
            // Leaves zigzag by up to 4 columns around the trunk, and only the upper five sway. For
            // i = 1 the shift is 4, so the leaf starts at column 9 plus s.
            const int x = o + 5 + (i <= 4 ? s : 0);
            px.rect(x, 2 * i, 4, 3, L[i % 3]);
            P1(px, x, 2 * i + 2, "#2f6e3c");
        }
        px.rect(7, 10, 2, 8, "#5a4030");
    } else {
        // Any other kind gets this fan of seven stems, spread from -1.2 to 1.2 radians. The
        // outermost has o = -5 and l = 2, the middle one o = 0 and l = 6.
        for (int i = 0; i <= 6; ++i) {
            const double t = 0.4 * i - 1.2;
            const int o = static_cast<int>(std::round(std::sin(t) * 5));
            const int l = static_cast<int>(std::round(std::cos(t) * 6));
            // Only the tips with odd i sway, so neighbouring leaves move against each other
            // instead of as a block.
            px.rect(o + 7 + (i % 2 == 1 ? s : 0), 10 - l, 3, 3, L[i % 3]);
            // Height grows by as much as the top rises, so each stem ends on row 16 whatever l is.
            px.rect(7, 12 - l, 2, l + 5, "#2f6e3c");
        }
    }
    px.outline(0.45);
    return px;
}

Px tree(int f) {
    Px px(28, 40);
    const int s = foliageSway(f);
    px.rect(12, 24, 4, 14, "#6b4a33"), px.rect(13, 24, 1, 14, "#8a6446");
    // The crown is layered from a large dark disc to smaller, mostly lighter ones. All share s
    // while the trunk stays put. The largest has radius 11 around column 14, which leaves room in
    // the 28 columns for a shift of one either way.
    px.disc(14 + s, 16, 11, QStringLiteral("#2f5f38"));
    px.disc(10 + s, 13, 8, QStringLiteral("#3f7f45"));
    px.disc(18 + s, 12, 8, QStringLiteral("#4f9a52"));
    px.disc(14 + s, 8, 7, QStringLiteral("#6bb460"));
    px.disc(12 + s, 18, 6, QStringLiteral("#4f9a52"));
    px.rect(10 + s, 6, 2, 2, "#8fd07a"), px.rect(17 + s, 10, 2, 1, "#8fd07a");
    px.outline(0.45);
    return px;
}

Px streetLamp() {
    Px px(12, 40);
    px.rect(5, 6, 2, 34, "#3a3f4c");
    px.rect(2, 2, 8, 4, "#2b2f3b");
    px.rect(3, 5, 6, 2, "#fff3b0");
    px.rect(3, 38, 6, 2, "#2b2f3b");
    px.outline(0.5);
    return px;
}

Px ashtray() {
    Px px(8, 16);
    px.rect(3, 4, 2, 10, "#5d6474");
    px.rect(1, 2, 6, 3, "#8a919d");
    px.rect(2, 2, 4, 1, "#3a3f4c");
    px.rect(1, 14, 6, 2, "#3a3f4c");
    px.outline(0.5);
    return px;
}

Px car(const QString &c, int d) {
    Px px(36, 18);
    px.rect(2, 7, 32, 7, c), px.rect(2, 7, 32, 1, shade(c, 0.25));
    px.rect(9, 2, 16, 6, c);
    px.rect(10, 3, 6, 4, "#9fd0f0"), px.rect(18, 3, 6, 4, "#9fd0f0");
    px.rect(2, 12, 32, 2, shade(c, -0.3));
    px.disc(9, 14, 3, QStringLiteral("#1b1d22")), px.disc(27, 14, 3, QStringLiteral("#1b1d22"));
    px.rect(8, 13, 2, 2, "#888"), px.rect(26, 13, 2, 2, "#888");
    px.rect(33, 8, 2, 2, "#fff3b0");
    px.rect(1, 8, 2, 2, "#ff4d4d");
    px.outline(0.5);
    // The car is painted with its headlight on the right, so a negative d mirrors it; zero keeps
    // it facing right.
    return d < 0 ? px.flipX() : px;
}

std::vector<Px> robot() {
    std::vector<Px> frames;
    for (int i = 0; i < 2; ++i) {
        Px px(14, 10);
        px.ellipse(7, 6, 7, 4, "#2b2f3b");
        px.ellipse(7, 5, 6, 3.5, "#d8dde6");
        px.rect(5, 3, 4, 1, "#aab3c2");
        // The two frames differ in this one pixel, so playing them in turn makes the light blink.
        P1(px, 7, 5, i == 0 ? "#2a8f7e" : "#5af2d6");
        frames.push_back(std::move(px));
    }
    return frames;
}

std::vector<Px> flagFrames() {
    std::vector<Px> frames;
    for (int i = 0; i < 4; ++i) {
        Px px(26, 44);
        px.rect(2, 2, 2, 42, "#c9ced8"), px.rect(2, 2, 1, 42, "#ffffff");
        px.rect(1, 0, 4, 3, "#f2c14e");
        for (int j = 0; j < 20; ++j) {
            // The wave moves a quarter turn per frame, so four frames loop smoothly. Multiplying
            // by j / 20 holds the cloth still at the pole and lets it swing up to 2 rows at the
            // free end. Frame 1 at column 10 gives -1, one row up.
            const int o = static_cast<int>(std::round(std::sin(j / 20.0 * 2 * kArtPi + i * kArtPi / 2) * (j / 20.0) * 2));
            px.rect(j + 4, o + 4, 1, 12, j <= 1 ? "#e9eef6" : "#ffffff");
            // The emblem uses the same offset as its column of cloth, so it bends with the flag
            // and stays 4 rows from the upper and lower edges.
            if (j > 6 && j < 13)
                px.rect(j + 4, o + 8, 1, 4, "#d64545");
        }
        frames.push_back(std::move(px));
    }
    return frames;
}

Px elevatorFrame() {
    Px px(36, 32);
    px.rect(0, 0, 36, 32, "#7e8796"), px.rect(0, 0, 36, 2, "#a7afbc");
    // The dark opening runs down to the last row, and no doors are painted in it.
    px.rect(2, 6, 32, 26, "#2b2f3b");
    px.rect(13, 1, 10, 4, "#1a1d26");
    return px;
}

} // namespace orvane_sales_design_tv
