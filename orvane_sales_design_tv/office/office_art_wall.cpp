// Wall items, rugs and the pixel font.

#include "orvane_sales_design_tv/office/office_art_wall.h"

#include <cmath>
#include <numbers>

namespace orvane_sales_design_tv {

namespace {

// Draws the wall items and rugs as small pixel buffers and writes text in a 3 x 5 pixel font.
// pixelText looks up each character with pixelGlyph and stamps the lit cells into a buffer the
// caller owns, while the other functions each build a new buffer and return it. Their rectangles
// go from back to front, so later calls cover earlier ones. The whiteboard and the poster take
// their variation from a generator seeded by their argument, so equal arguments give equal
// pictures.
struct WallGlyph {
    char16_t ch;
    const char *rows; // five rows of three pixels, top row first
};

// Letters appear in upper case only, so callers convert first. Each string needs 15 characters,
// because pixelText reads that many without a length check, and the "?" entry must stay, as it is
// the fallback for all other characters.
constexpr WallGlyph kWallFont[] = {
    {u'0', "111101101101111"}, {u'1', "010110010010111"}, {u'2', "111001111100111"}, {u'3', "111001111001111"},
    {u'4', "101101111001001"}, {u'5', "111100111001111"}, {u'6', "111100111101111"}, {u'7', "111001010010010"},
    {u'8', "111101111101111"}, {u'9', "111101111001111"}, {u'A', "010101111101101"}, {u'B', "110101110101110"},
    {u'C', "011100100100011"}, {u'D', "110101101101110"}, {u'E', "111100110100111"}, {u'F', "111100110100100"},
    {u'G', "011100101101011"}, {u'H', "101101111101101"}, {u'I', "111010010010111"}, {u'J', "001001001101010"},
    {u'K', "101101110101101"}, {u'L', "100100100100111"}, {u'M', "101111111101101"}, {u'N', "110101101101101"},
    {u'O', "010101101101010"}, {u'P', "110101110100100"}, {u'Q', "010101101110011"}, {u'R', "110101110101101"},
    {u'S', "011100010001110"}, {u'T', "111010010010010"}, {u'U', "101101101101111"}, {u'V', "101101101101010"},
    {u'W', "101101111111101"}, {u'X', "101101010101101"}, {u'Y', "101101010010010"}, {u'Z', "111001010100111"},
    {u':', "000010000010000"}, {u'.', "000000000000010"}, {u'-', "000000111000000"}, {u'%', "101001010100101"},
    {u'/', "001001010100100"}, {u'#', "101111101111101"}, {u'+', "000010111010000"}, {u'>', "100010001010100"},
    {u'!', "010010010000010"}, {u'?', "110001010000010"}, {u' ', "000000000000000"}, {u'\u00b7', "000000010000000"},
};

} // namespace

const char *pixelGlyph(QChar c) {
    const char *unknown = nullptr;
    for (const WallGlyph &g : kWallFont) {
        if (g.ch == c.unicode())
            return g.rows;
        // Remembered in passing, so a miss needs no second search. The loop goes on because the
        // space and the middle dot come after "?" in the table.
        if (g.ch == u'?')
            unknown = g.rows;
    }
    return unknown;
}

int pixelText(Px &px, const QString &text, int x, int y, PxInk colour) {
    int cursor = x;
    for (const QChar ch : text.toUpper()) {
        const char *rows = pixelGlyph(ch);
        // Cell j lies in column j % 3 and row j / 3: j = 7 is column 1, row 2, the centre of the
        // glyph.
        for (int j = 0; j < 15; ++j)
            if (rows[j] == '1')
                px.rect(cursor + j % 3, y + j / 3, 1, 1, colour);
        // Three pixels of glyph and one of gap. The last gap counts too, so "AB" returns 8
        // although its cells span 7.
        cursor += 4;
    }
    return cursor - x;
}

Px sign(int w, const QString &c) {
    Px px(w, 12);
    R(px, 0, 0, w, 12, "#2b2f3b");
    R(px, 1, 1, w - 2, 10, "#f6f2e8");
    R(px, 1, 1, 3, 10, c);
    R(px, 1, 10, w - 2, 1, shade(QStringLiteral("#f6f2e8"), -0.2));
    return px;
}

Px wallClock() {
    Px px(12, 12);
    px.disc(6, 6, 6, "#2b2f3b");
    px.disc(6, 6, 5, "#f7f4ec");
    return px;
}

Px bigClock() {
    Px px(28, 28);
    px.disc(14, 14, 13, "#2b2f3b");
    px.disc(14, 14, 11, "#f7f4ec");
    for (int i = 0; i < 12; ++i) {
        const double a = i / 12.0 * 2 * std::numbers::pi;
        // Hour i sits on a circle of radius 9, clockwise from the top: i = 0 gives (14, 5) and i =
        // 3 gives (23, 14).
        P1(px, pxRound(std::sin(a) * 9 + 14), pxRound(14 - std::cos(a) * 9), "#2b2f3b");
    }
    return px;
}

Px timeClock() {
    Px px(18, 20);
    R(px, 0, 0, 18, 20, "#3a3f4c");
    R(px, 1, 1, 16, 18, "#e8e3da");
    R(px, 3, 3, 12, 6, "#1b2236");
    R(px, 4, 5, 2, 2, "#5af27a"), R(px, 7, 5, 2, 2, "#5af27a"), R(px, 10, 5, 2, 2, "#5af27a");
    R(px, 4, 12, 10, 2, "#5d636e");
    R(px, 6, 15, 6, 3, "#c0504d");
    return px;
}

Px wallScreen(int w, int h) {
    Px px(w, h);
    R(px, 0, 0, w, h, "#1b1e27");
    R(px, 0, 0, w, 1, "#3a4152");
    // Cuts the screen out of the filled case, so it has to follow the fills. A frame of 2 pixels
    // stays at the top and sides and 3 at the bottom.
    px.clear(2, 2, w - 4, h - 5);
    R(px, w / 2.0 - 3, h - 2, 6, 2, "#3a4152");
    return px;
}

Px whiteboard(int w) {
    Px px(w, 18);
    R(px, 0, 0, w, 16, "#b8bec9");
    R(px, 1, 1, w - 2, 14, "#fbfcfd");
    Arng r = arng(ahash(QStringLiteral("wb") + QString::number(w)));
    static const char *const kMarkers[4] = {"#3a7bd5", "#e74c3c", "#2ecc71", "#2b2f3b"};
    for (int i = 0; i < 4; ++i) {
        // Offset and length are drawn in separate statements to keep the order of random numbers
        // fixed; swapping them would change the scribbles of every width.
        const double o = std::floor(r() * 5);
        const double n = std::floor(r() * (w - 16));
        R(px, o + 3, 3 * i + 3, n + 6, 1, kMarkers[i]);
    }
    R(px, 2, 16, w - 4, 2, "#8a919d");
    R(px, w - 9, 15, 4, 1, "#e74c3c");
    return px;
}

Px poster(const QString &seed) {
    static const char *const kPosterColours[5] = {"#f2c14e", "#57b8ff", "#ff7a59", "#8bd450", "#c47dff"};
    Arng r = arng(ahash(seed));
    // The index stays within 0 to 4 as long as r() is below 1; a draw of 0.5 picks entry 2.
    const QString colour = QString::fromLatin1(kPosterColours[static_cast<int>(std::floor(r() * 5))]);
    Px px(12, 14);
    R(px, 0, 0, 12, 14, "#2b2f3b");
    R(px, 1, 1, 10, 12, colour);
    R(px, 3, 3, 6, 5, shade(colour, -0.3));
    R(px, 2, 10, 8, 1, "#ffffff");
    R(px, 2, 12, 5, 1, shade(colour, 0.5));
    return px;
}

Px rug(int w, int h, const std::optional<QString> &colour) {
    const QString c = colour.value_or(QStringLiteral("#a84a4a"));
    Px px(w, h);
    R(px, 0, 0, w, h, shade(c, -0.2));
    R(px, 2, 2, w - 4, h - 4, c);
    R(px, 4, 4, w - 8, h - 8, shade(c, 0.12));
    R(px, 6, 6, w - 12, h - 12, c);
    // The fringe, on the first and last row: a width of 10 puts threads at x = 0, 3, 6 and 9.
    for (int x = 0; x < w; x += 3)
        P1(px, x, 0, "#e8dcc0"), P1(px, x, h - 1, "#e8dcc0");
    return px;
}

} // namespace orvane_sales_design_tv
