// The factory machines, one drawing per machine family, and the other
// factory props.

#include "orvane_sales_design_tv/office/office_art_factory.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace orvane_sales_design_tv {

namespace {

using FabDrawing = std::function<void(Px &)>;

// Paints the factory floor's sprites from fixed coordinates and colours. For a family machine,
// fabMachine makes a 48 x 44 buffer, finds the drawing for the family name in the map from
// fabDrawings, lets it paint into the buffer and then outlines the result. The fab drawings
// therefore neither size nor outline the buffer, while the painters after fabMachine do their
// whole job alone. Later calls paint over earlier ones, so the order of calls is the order of
// layers. The drawing map is the one piece of state kept between calls, with one copy per thread.
void fabGeneric(Px &px) {
    R(px, 2, 8, 44, 32, "#d6dbe2"), R(px, 2, 8, 44, 2, "#f1f3f6");
    R(px, 5, 13, 24, 18, "#2b303c"), R(px, 6, 14, 22, 16, "#3a4a5c"), R(px, 7, 15, 9, 3, "rgba(255,255,255,.25)");
    R(px, 32, 13, 11, 10, "#3a3f4c");
    P1(px, 34, 15, "#5af27a"), P1(px, 36, 15, "#f2c14e"), P1(px, 38, 15, "#ff5e5e");
    R(px, 33, 18, 9, 3, "#1b2236");
    R(px, 2, 36, 44, 4, "#7d8592");
    _hazard(px, 2, 33, 44);
    _feet(px, {4, 40});
}

void fabKago(Px &px) {
    // The translucent panel goes down first; painted later, it would tint the wires and the load
    // as well.
    R(px, 4, 12, 40, 26, "rgba(120,130,140,.18)");
    // Eleven uprights stand at x = 4, 8 and so on to 44. The crossbars are 41 wide because that is
    // what it takes to cover columns 4 to 44 inclusive.
    for (int x = 4; x <= 44; x += 4)
        R(px, x, 12, 1, 26, "#8d97a3");
    for (int y = 12; y <= 36; y += 4)
        R(px, 4, y, 41, 1, "#8d97a3");
    R(px, 4, 12, 41, 2, "#c6d0da");
    R(px, 4, 37, 41, 2, "#5f6b78");
    // The load comes after the wires and hides them where they overlap, so it shows whole instead
    // of striped.
    R(px, 8, 26, 14, 10, "#b98d58"), R(px, 8, 26, 14, 1, "#d9b47e");
    R(px, 24, 22, 16, 4, "#8a95a3"), R(px, 24, 22, 16, 1, "#c6d0da");
    R(px, 26, 28, 10, 8, "#6b7787");
    R(px, 12, 20, 6, 6, "#c96f4a");
    px.disc(8, 41, 2.5, "#1b1d22"), px.disc(38, 41, 2.5, "#1b1d22");
}

void fabSaw(Px &px) {
    R(px, 0, 26, 48, 4, "#5f6b78");
    for (int x = 1; x <= 46; x += 5)
        R(px, x, 27, 3, 2, "#c6d0da");
    R(px, 0, 24, 48, 2, "#b0763e"), R(px, 0, 24, 48, 1, "#d29a5a");
    // The body fills rows 10 to 29 and so hides the middle of the roller bed and the board.
    // Painted earlier, it would have both running across it.
    R(px, 14, 10, 22, 20, "#3f7fb5"), R(px, 14, 10, 22, 2, "#6aa3d6");
    R(px, 16, 14, 18, 3, "#2b2f3b");
    R(px, 12, 6, 26, 6, "#2f5f8a"), R(px, 12, 6, 26, 1, "#5a8fc2");
    R(px, 13, 12, 24, 1, "#e8eef4");
    R(px, 16, 30, 18, 10, "#2f5f8a");
    R(px, 18, 32, 6, 4, "#1b2236");
    P1(px, 30, 33, "#5af27a");
    _hazard(px, 16, 38, 18);
    _feet(px, {2, 42});
}

void fabDrill(Px &px) {
    R(px, 14, 4, 4, 34, "#5f6b78"), R(px, 15, 4, 1, 34, "#c6d0da");
    // The head here, and the table and base below, are painted over the column, which then shows
    // only between them.
    R(px, 8, 4, 20, 9, "#d64545"), R(px, 8, 4, 20, 2, "#f07a6a");
    R(px, 25, 6, 5, 3, "#2b2f3b");
    R(px, 16, 13, 3, 7, "#c9ced8");
    R(px, 17, 20, 1, 4, "#e8eef4");
    R(px, 8, 25, 22, 3, "#9aa6b2"), R(px, 8, 25, 22, 1, "#c6d0da");
    R(px, 10, 23, 14, 2, "#7a5a3a");
    R(px, 6, 36, 26, 4, "#5f6b78");
    R(px, 33, 26, 12, 12, "#3f6fb5"), R(px, 33, 26, 12, 2, "#6aa3d6");
    // Slats at x = 35, 37, 39 and 41 leave a one pixel gap between neighbours.
    for (int i = 0; i <= 3; ++i)
        R(px, 2 * i + 35, 29, 1, 6, "#c9ced8");
    _feet(px, {8, 26, 34, 41});
}

void fabBrake(Px &px) {
    R(px, 0, 4, 6, 36, "#3f9a5a"), R(px, 42, 4, 6, 36, "#3f9a5a");
    R(px, 0, 4, 6, 2, "#6cc487"), R(px, 42, 4, 6, 2, "#6cc487");
    R(px, 4, 8, 40, 9, "#2f7a48"), R(px, 4, 8, 40, 2, "#5aab73");
    R(px, 6, 17, 36, 2, "#c9ced8"), R(px, 6, 24, 36, 3, "#c9ced8");
    R(px, 4, 27, 40, 9, "#2f7a48"), R(px, 4, 27, 40, 1, "#5aab73");
    // The workpiece ends on row 23, directly above the lower bar that starts on row 24. Moving one
    // means moving the other.
    R(px, 10, 21, 28, 3, "#9aa6b2");
    _hazard(px, 4, 36, 40);
    R(px, 20, 10, 8, 4, "#2b2f3b");
    P1(px, 22, 11, "#5af27a"), P1(px, 24, 11, "#f2c14e");
    _feet(px, {1, 43});
}

void fabWeld(Px &px) {
    R(px, 0, 4, 2, 34, "#5f6b78"), R(px, 0, 4, 18, 2, "#5f6b78");
    // Six strips, each 3 wide and 3 apart, join into one unbroken curtain over columns 2 to 19.
    for (int x : {2, 5, 8, 11, 14, 17})
        R(px, x, 6, 3, 22, "#c0504d");
    R(px, 10, 22, 30, 4, "#5d636e"), R(px, 10, 22, 30, 1, "#8a909c");
    for (int x = 12; x <= 36; x += 4)
        P1(px, x, 24, "#3a3f4c");
    R(px, 12, 26, 2, 12, "#5f6b78"), R(px, 36, 26, 2, 12, "#5f6b78");
    R(px, 16, 18, 16, 4, "#8a6a4a");
    R(px, 38, 14, 10, 14, "#3a6ea5"), R(px, 38, 14, 10, 2, "#6aa3d6");
    P1(px, 41, 18, "#5af27a");
    R(px, 40, 21, 6, 2, "#1b2236");
    R(px, 34, 28, 1, 10, "#2b2f3b"), R(px, 30, 37, 6, 1, "#2b2f3b");
    _feet(px, {10, 36});
}

void fabPress(Px &px) {
    R(px, 6, 2, 6, 38, "#a16207"), R(px, 36, 2, 6, 38, "#a16207");
    R(px, 6, 2, 36, 7, "#b8790f"), R(px, 6, 2, 36, 2, "#e0a84a");
    // The ram is stacked downward, rows 9 to 14 and then 15 to 18, which leaves rows 19 to 24 open
    // above the plate at row 25.
    R(px, 20, 9, 8, 6, "#c9ced8"), R(px, 21, 15, 6, 4, "#5f6b78");
    R(px, 4, 28, 40, 8, "#6b4a1a"), R(px, 4, 28, 40, 2, "#a07434");
    R(px, 12, 25, 24, 3, "#8a95a3"), R(px, 12, 25, 24, 1, "#c6d0da");
    R(px, 40, 12, 6, 8, "#2b2f3b");
    P1(px, 42, 14, "#5af27a");
    _hazard(px, 4, 36, 40);
    _feet(px, {6, 38});
}

void fabGrind(Px &px) {
    R(px, 2, 18, 44, 6, "#8b9aa8"), R(px, 2, 18, 44, 1, "#b5c2ce"), R(px, 2, 24, 44, 2, "#5e6b78");
    R(px, 4, 26, 2, 12, "#4a5561"), R(px, 42, 26, 2, 12, "#4a5561"), R(px, 6, 32, 36, 1, "#4a5561");
    R(px, 6, 12, 8, 6, "#3f6fb5"), R(px, 4, 14, 12, 2, "#2f5f8a"), R(px, 9, 16, 2, 2, "#2b2f3b");
    R(px, 26, 10, 14, 8, "#3a3f4c");
    // The wheels are centred on the housing's two side edges and painted after it, so each shows
    // as a full disc instead of being cut in half.
    px.disc(26, 13, 4, "#9aa0ac"), px.disc(40, 13, 4, "#9aa0ac");
    P1(px, 33, 12, "#5af27a");
    R(px, 18, 15, 6, 3, "#c96f4a");
    R(px, 6, 34, 10, 4, "#d64545");
}

void fabPaint(Px &px) {
    R(px, 0, 2, 48, 36, "#cfd6dc"), R(px, 0, 2, 48, 2, "#eef2f5");
    R(px, 3, 6, 42, 28, "#e6ebef");
    // Ten columns by four rows of 3 x 3 cells on a pitch of 4 leave one pixel lines of the panel
    // between them. The disc and the hanging part come afterwards and cover some of the cells.
    for (int x = 5; x <= 41; x += 4)
        for (int y : {8, 12, 16, 20})
            R(px, x, y, 3, 3, "#b8c2cc");
    px.disc(40, 10, 4, "#5d636e");
    R(px, 39, 9, 2, 2, "#9aa0ac");
    R(px, 22, 4, 1, 14, "#2b2f3b");
    R(px, 16, 18, 14, 10, "#3730a3"), R(px, 16, 18, 14, 1, "#6d68d8");
    R(px, 3, 34, 42, 2, "#9aa6b2");
    R(px, 0, 38, 48, 2, "#5f6b78");
    R(px, 6, 30, 6, 4, "#c9ced8");
}

void fabAssy(Px &px) {
    R(px, 2, 22, 44, 5, "#6b7787"), R(px, 2, 22, 44, 1, "#9aa6b2");
    R(px, 4, 27, 2, 11, "#5f6b78"), R(px, 42, 27, 2, 11, "#5f6b78"), R(px, 4, 33, 40, 1, "#5f6b78");
    R(px, 10, 8, 2, 14, "#0369a1"), R(px, 30, 8, 2, 14, "#0369a1"), R(px, 10, 8, 22, 2, "#0369a1");
    R(px, 10, 15, 22, 2, "#0e7ab8");
    R(px, 10, 8, 22, 1, "#4aa8de");
    R(px, 34, 16, 10, 6, "#d64545"), R(px, 34, 16, 10, 1, "#f07a6a"), R(px, 37, 14, 4, 2, "#2b2f3b");
    R(px, 16, 19, 3, 3, "#c9ced8"), R(px, 22, 19, 3, 3, "#c9ced8");
    _feet(px, {4, 42});
}

void fabInspect(Px &px) {
    R(px, 4, 18, 40, 9, "#3a3f4c"), R(px, 4, 18, 40, 2, "#5d6474"), R(px, 6, 20, 36, 1, "#4a505c");
    R(px, 8, 27, 4, 11, "#5d636e"), R(px, 36, 27, 4, 11, "#5d636e"), R(px, 8, 33, 32, 2, "#5d636e");
    R(px, 30, 6, 2, 12, "#c9ced8"), R(px, 28, 16, 6, 2, "#9aa6b2"), R(px, 31, 10, 4, 2, "#e8eef4");
    R(px, 10, 14, 12, 4, "#8a6a4a"), R(px, 10, 14, 12, 1, "#b08a64");
    R(px, 6, 2, 2, 16, "#5f6b78"), R(px, 6, 2, 12, 2, "#5f6b78");
    R(px, 14, 4, 6, 2, "#f2c14e");
    R(px, 38, 14, 5, 4, "#f6f2e8"), R(px, 39, 15, 3, 1, "#6b7280");
}

void fabShip(Px &px) {
    R(px, 6, 34, 36, 4, "#a0773f");
    R(px, 6, 38, 4, 3, "#7a5a2e"), R(px, 22, 38, 4, 3, "#7a5a2e"), R(px, 38, 38, 4, 3, "#7a5a2e");
    R(px, 8, 12, 32, 22, "#c9a06a"), R(px, 8, 12, 32, 1, "#e2c28e"), R(px, 8, 22, 32, 1, "#a8794a");
    // The translucent wrap must follow the box and precede the label: it tints what is already
    // painted, and the label is meant to keep its own colours. It reaches one column beyond the
    // box on both sides.
    R(px, 7, 10, 34, 25, "rgba(220,235,250,.45)"), R(px, 7, 10, 34, 1, "rgba(255,255,255,.7)");
    R(px, 12, 16, 10, 4, "#f6f2e8"), R(px, 13, 17, 6, 1, "#2b2f3b");
}

// The drawings by family, made on first use in each thread.
const std::map<QString, FabDrawing> &fabDrawings() {
    // The keys are the family names that fabMachine accepts, so a new drawing needs an entry here
    // to be reachable. The "generic" entry must stay, because fabMachine falls back on it without
    // checking that it exists.
    thread_local const std::map<QString, FabDrawing> draw = {
        {QStringLiteral("generic"), fabGeneric}, {QStringLiteral("kago"), fabKago},
        {QStringLiteral("saw"), fabSaw},         {QStringLiteral("drill"), fabDrill},
        {QStringLiteral("brake"), fabBrake},     {QStringLiteral("weld"), fabWeld},
        {QStringLiteral("press"), fabPress},     {QStringLiteral("grind"), fabGrind},
        {QStringLiteral("paint"), fabPaint},     {QStringLiteral("assy"), fabAssy},
        {QStringLiteral("inspect"), fabInspect}, {QStringLiteral("ship"), fabShip},
    };
    return draw;
}

} // namespace

void _hazard(Px &px, int x, int y, int length) {
    // The integer division numbers the marks, and even ones are yellow. A length of 18 gives t =
    // 0, 4, 8, 12 and 16, that is five marks starting and ending in yellow, the last filling
    // pixels 16 and 17. A length of zero or less paints nothing.
    for (int t = 0; t < length; t += 4)
        px.rect(x + t, y, 2, 2, (t / 4) % 2 == 0 ? "#f2c14e" : "#2b2f3b");
}

Px fabMachine(const QString &family) {
    Px px(48, 44);
    const auto &draw = fabDrawings();
    // The match is exact and case sensitive, so "Saw" does not find "saw" and ends up with the
    // generic machine.
    auto it = draw.find(family);
    if (it == draw.end())
        it = draw.find(QStringLiteral("generic"));
    it->second(px);
    // The outline has to wait until the drawing is complete, since it works from what has been
    // painted so far.
    px.outline(0.5);
    return px;
}

Px machine() {
    Px px(32, 34);
    R(px, 0, 6, 32, 26, "#d6dbe2"), R(px, 0, 6, 32, 2, "#f1f3f6");
    R(px, 3, 10, 18, 14, "#2b303c"), R(px, 4, 11, 16, 12, "#3a4a5c");
    R(px, 23, 10, 7, 8, "#3a3f4c");
    P1(px, 24, 11, "#5af27a"), P1(px, 26, 11, "#f2c14e"), P1(px, 28, 11, "#ff5e5e");
    R(px, 23, 20, 7, 3, "#f2c14e");
    R(px, 0, 30, 32, 2, "#7d8592");
    R(px, 2, 0, 6, 6, "#c3c9d2"), P1(px, 4, 1, "#ff5e5e");
    // This stripe is painted by hand instead of through _hazard: its marks are 3 tall, and it
    // starts dark at x = 0 where _hazard starts yellow.
    for (int x = 0; x <= 28; x += 4)
        R(px, x, 26, 2, 3, x % 8 == 0 ? "#2b2f3b" : "#f2c14e");
    px.outline(0.5);
    return px;
}

Px workbench() {
    Px px(32, 22);
    R(px, 0, 3, 32, 8, "#8b9aa8"), R(px, 0, 3, 32, 1, "#b5c2ce"), R(px, 0, 11, 32, 2, "#5e6b78");
    R(px, 1, 13, 2, 9, "#4a5561"), R(px, 29, 13, 2, 9, "#4a5561"), R(px, 2, 17, 28, 1, "#4a5561");
    R(px, 4, 4, 6, 4, "#c96f4a"), R(px, 13, 5, 8, 2, "#d8dce4"), R(px, 23, 4, 3, 5, "#f2c14e");
    R(px, 26, 6, 4, 2, "#3a3f4c");
    px.outline(0.5);
    return px;
}

Px shelfRack() {
    Px px(32, 36);
    // The fixed seed is what makes each call give the same cartons. A carton takes three draws,
    // for width, height and colour in that order, so adding, dropping or reordering a draw changes
    // every carton after it.
    Arng r = arng(ahash(QStringLiteral("rack")));
    R(px, 0, 0, 2, 36, "#3f6fb5"), R(px, 30, 0, 2, 36, "#3f6fb5");
    static const char *const kCartons[4] = {"#c9a06a", "#b98d58", "#d9b47e", "#a8794a"};
    for (int i = 0; i < 3; ++i) {
        R(px, 0, 11 * i + 12, 32, 2, "#f08a24");
        for (int x = 3; x < 28;) {
            const int a = static_cast<int>(std::floor(r() * 5));
            const int n = static_cast<int>(std::floor(r() * 3));
            const QString colour = QString::fromLatin1(kCartons[static_cast<int>(std::floor(r() * 4))]);
            // Cartons are 6 to 10 wide, cut so that none passes column 28 and touches the right
            // post at 30. At x = 27 the width is still 2, so it never reaches zero.
            const int w = std::min(a + 6, 29 - x);
            // The extra height n is taken off the top and added to the height, so the carton
            // always ends on the beam. With i = 1 and n = 2 it starts at row 16, is 7 tall and
            // fills rows 16 to 22, and the beam is at row 23.
            R(px, x, 11 * i - n + 7, w, n + 5, colour);
            R(px, x, 11 * i - n + 7, w, 1, shade(colour, 0.2));
            R(px, x + 2, 11 * i - n + 9, 2, 1, "#6a4e30");
            // The step is one more than the uncut width, which leaves a one pixel gap between
            // cartons.
            x += a + 7;
        }
    }
    px.outline(0.5);
    return px;
}

Px pallet() {
    Px px(20, 18);
    R(px, 0, 13, 20, 3, "#a0773f");
    R(px, 0, 16, 3, 2, "#7a5a2e"), R(px, 8, 16, 4, 2, "#7a5a2e"), R(px, 17, 16, 3, 2, "#7a5a2e");
    R(px, 1, 3, 9, 10, "#c9a06a"), R(px, 10, 5, 9, 8, "#b98d58");
    // The third carton is painted over the two below it, hiding their upper corners, so it appears
    // stacked on both.
    R(px, 4, 0, 10, 6, "#d9b47e"), R(px, 4, 0, 10, 1, "#ead1a5");
    R(px, 1, 3, 9, 1, "#ddb985");
    R(px, 6, 7, 3, 1, "#6a4e30");
    px.outline(0.5);
    return px;
}

// Belt lines run the full width and no outline is added, so pieces laid end to end show no dark
// edge between them. Each piece brings its own pair of feet, the right one placed from w.
Px conveyor(int w) {
    Px px(w, 12);
    R(px, 0, 2, w, 7, "#3a3f4c"), R(px, 0, 2, w, 1, "#5d6474"), R(px, 0, 9, w, 1, "#1f2229");
    R(px, 0, 10, 2, 2, "#2b2f3b"), R(px, w - 2, 10, 2, 2, "#2b2f3b");
    return px;
}

Px wipBox(const QString &c) {
    Px px(12, 9);
    R(px, 0, 1, 12, 8, "#c9a06a"), R(px, 0, 1, 12, 1, "#e2c28e"), R(px, 0, 8, 12, 1, "#8a6a3a");
    // Only the label takes the caller's colour. The white line across it is fixed, so a white or
    // very pale label loses it.
    R(px, 3, 3, 6, 3, c), R(px, 4, 4, 4, 1, "#ffffff");
    px.outline(0.4);
    return px;
}

Px forklift(int d) {
    Px px(26, 22);
    R(px, 6, 8, 14, 9, "#f2c14e"), R(px, 6, 8, 14, 1, "#ffe08a");
    R(px, 8, 2, 9, 7, "rgba(160,210,232,.55)");
    R(px, 8, 2, 9, 1, "#2b2f3b"), R(px, 16, 2, 1, 7, "#2b2f3b"), R(px, 8, 2, 1, 7, "#2b2f3b");
    R(px, 20, 1, 2, 16, "#3a3f4c");
    R(px, 22, 15, 4, 2, "#5d636e");
    R(px, 3, 10, 3, 6, "#3a3f4c");
    R(px, 10, 11, 4, 2, "#2b2f3b");
    px.disc(9, 18, 3, "#1b1d22"), px.disc(18, 18, 3, "#1b1d22");
    R(px, 8, 17, 2, 2, "#888"), R(px, 17, 17, 2, 2, "#888");
    px.outline(0.5);
    // The truck is painted with its forks to the right, so only a negative d needs mirroring, and
    // zero counts as right. The outline is already on, which makes the two facings exact mirror
    // images.
    return d < 0 ? px.flipX() : px;
}

Px toolCart() {
    Px px(16, 20);
    R(px, 1, 3, 14, 13, "#d64545"), R(px, 1, 3, 14, 1, "#f07a6a");
    // Each pass paints a drawer's bottom line at y and its handle two rows higher, giving handles
    // at rows 4, 8 and 12.
    for (int y : {6, 10, 14})
        R(px, 2, y, 12, 1, "#8a2f2f"), R(px, 6, y - 2, 4, 1, "#e8eef4");
    px.disc(4, 18, 1.6, "#1b1d22"), px.disc(12, 18, 1.6, "#1b1d22");
    px.outline(0.5);
    return px;
}

Px locker() {
    Px px(32, 36);
    R(px, 0, 2, 32, 34, "#7d8fa3"), R(px, 0, 2, 32, 2, "#a9b8c8");
    // Four doors, 6 wide on a pitch of 8, leave 2 pixel strips of the case between them. Vents and
    // handle are placed relative to x, so a door moves as one unit.
    for (int x : {1, 9, 17, 25}) {
        R(px, x, 5, 6, 29, "#8fa1b5"), R(px, x, 5, 6, 1, "#b8c6d4");
        for (int j = 0; j <= 2; ++j)
            R(px, x + 1, 2 * j + 8, 4, 1, "#6a7b8e");
        R(px, x + 4, 20, 1, 3, "#2b2f3b");
    }
    R(px, 0, 34, 32, 2, "#55657a");
    px.outline(0.5);
    return px;
}

// Only the pole, foot and dark housing are painted; the sprite holds no lamp colours.
Px andonPole() {
    Px px(10, 26);
    R(px, 4, 12, 2, 12, "#5f6b78");
    R(px, 2, 23, 6, 3, "#3a3f4c");
    R(px, 2, 0, 6, 13, "#2b2f3b"), R(px, 2, 0, 6, 1, "#5d6474");
    return px;
}

Px dockDoor(double open) {
    Px px(40, 30);
    R(px, 0, 0, 40, 30, "#5d636e");
    R(px, 2, 2, 36, 28, "#27324a");
    // Turns the opening into the number of rows the shutter hangs down: 26 when open is 0, 13 at
    // 0.5 and none at 1.
    const int n = static_cast<int>(pxRound((1 - open) * 26));
    // Slats are painted whole, 3 rows each from the top, so the shutter moves in steps. With n =
    // 13, t takes 0, 3, 6, 9 and 12, and five slats cover rows 2 to 16. Above 1, open makes n
    // negative or zero and no slat is painted.
    for (int t = 0; t < n; t += 3)
        R(px, 2, t + 2, 36, 2, "#aab4c3"), R(px, 2, t + 4, 36, 1, "#7d8798");
    R(px, 0, 0, 40, 2, "#f2c14e");
    for (int t = 0; t <= 36; t += 6)
        R(px, t, 0, 3, 2, "#2b2f3b");
    return px;
}

Px planter() {
    Px px(32, 14);
    R(px, 0, 6, 32, 8, "#7d8592"), R(px, 0, 6, 32, 1, "#a7afbc");
    static const char *const kShrubs[3] = {"#4f9a52", "#3f7f45", "#6bb460"};
    // The remainder i % 3 picks both colour and height, so each shade always sits at the same
    // level. The shrubs start at rows 1 to 3 and are 6 tall, which brings their lower ends down to
    // the box or over its rim.
    for (int i = 0; i <= 8; ++i)
        R(px, 1 + 3.4 * i, (i % 3) + 1, 4, 6, kShrubs[i % 3]);
    px.outline(0.5);
    return px;
}

} // namespace orvane_sales_design_tv
