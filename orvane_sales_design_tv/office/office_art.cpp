// The pixel buffer, colour texts, the generator and the hashes.

#include "orvane_sales_design_tv/office/office_art.h"

#include <QByteArray>
#include <QHash>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

namespace orvane_sales_design_tv {

namespace {

// Rounded coordinates are held to this range before they become ints, far
// outside any buffer, so clipping stays exact and no conversion overflows.
constexpr double kCoordLimit = 1e9;

// Callers round with pxRound first, which throws on NaN and infinity, so a value that no int can
// hold does not reach the cast.
int clampCoord(double v) { return static_cast<int>(std::clamp(v, -kCoordLimit, kCoordLimit)); }

// One colour blended over many pixels: the results of the pixels seen, in a
// small table by pixel value, as a shape over tiles meets few values.
class PxBlends {
public:
    explicit PxBlends(quint32 c) : c_(c) {}
    // The table is direct-mapped: a pixel value has one slot, and a different value landing there
    // replaces the former entry. A collision costs a repeated pxOver but cannot give a wrong
    // result, as the stored pixel value is compared in full.
    quint32 over(quint32 under) {
        if ((c_ >> 24) == 255)
            return c_;
        // The product wraps at 32 bits and the shift leaves its top six bits, so the slot is 0..63
        // and fits both arrays and the 64 bits of filled_.
        const std::size_t slot = (under * 0x9E3779B1u) >> 26;
        const std::uint64_t bit = std::uint64_t(1) << slot;
        // The bit has to be tested first, since under_ and over_ hold indeterminate values until
        // their slot has been written.
        if ((filled_ & bit) && under_[slot] == under)
            return over_[slot];
        filled_ |= bit;
        under_[slot] = under;
        return over_[slot] = pxOver(under, c_);
    }

private:
    quint32 c_;
    std::uint64_t filled_ = 0;
    // Not initialised: an entry means something once its bit in filled_ is set.
    quint32 under_[64];
    quint32 over_[64];
};

// The value of a hexadecimal digit, -1 for any other character.
int hexDigit(QChar ch) {
    const char16_t u = ch.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// A decimal number with an optional sign and fraction ("12", "-5", "0.5", ".5").
bool readDecimal(const QString &piece, double &out) {
    const QString s = piece.trimmed();
    int i = 0;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        ++i;
    int digits = 0;
    // isDigit also accepts the digits of other scripts; the test against 128 keeps this to 0..9.
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
        ++i;
        ++digits;
    }
    if (i < s.size() && s[i] == u'.') {
        ++i;
        while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
            ++i;
            ++digits;
        }
    }
    // This turns away "", "-" and ".", which have no digit, and "1e3" or "50%", where characters
    // are left over.
    if (digits == 0 || i != s.size())
        return false;
    bool ok = false;
    out = s.toDouble(&ok);
    return ok;
}

} // namespace

// Example: 0x80FFFFFF over 0xFF000000 has as = 128/255 and ao = 1, so each colour channel becomes
// 255 * 128/255 = 128 and the result is 0xFF808080.
quint32 pxOver(quint32 px, quint32 c) {
    const quint32 sa = c >> 24;
    if (sa == 0)
        return px;
    // Over nothing, or opaque: the colour as it stands (the formula below
    // gives the same then).
    if (sa == 255 || (px >> 24) == 0)
        return c;
    const double as = sa / 255.0;
    const double ad = (px >> 24) / 255.0;
    // Above zero here, because a colour with alpha 0 has already returned, so the division in
    // channel is defined. With both alphas at 128, ao is about 0.752 and the stored alpha 192.
    const double ao = as + ad * (1 - as);
    auto channel = [&](int shift) {
        const double s = (c >> shift) & 0xFF;
        const double d = (px >> shift) & 0xFF;
        return static_cast<quint32>(_cl((s * as + d * ad * (1 - as)) / ao));
    };
    return (static_cast<quint32>(_cl(255 * ao)) << 24) | (channel(16) << 16) | (channel(8) << 8) | channel(0);
}

namespace {

// The table is built at a thread's first call and belongs to that thread, so lookups and inserts
// need no lock.
QHash<QString, quint32> &colourCache() {
    thread_local QHash<QString, quint32> cc;
    return cc;
}

} // namespace

// The shapes and draw round their coordinates before they touch a pixel, so a call that ends here
// leaves the buffer as it was.
void _pxNotFinite() { throw OfficeFormatError("a coordinate or size is not a finite number"); }

quint32 pxColor(const QString &text) {
    const QString t = text.trimmed();
    if (t.startsWith(u'#')) {
        QString rest = t.mid(1);
        // Three digits are doubled one by one: "#1af" becomes "11aaff". Other lengths are read as
        // they stand, so "#ff" gives 0xFF0000FF.
        if (rest.size() == 3)
            rest = QString(rest[0]) + rest[0] + rest[1] + rest[1] + rest[2] + rest[2];
        if (rest.isEmpty())
            throw OfficeFormatError("not a colour: " + text.toStdString());
        // The low 32 bits of the number: with alpha forced to 255, only the
        // last six digits count.
        quint32 v = 0;
        // Earlier digits move up four bits for each new one and fall off the top after eight.
        // "#12345678" gives 0x12345678, and the forced alpha then makes it 0xFF345678.
        for (QChar ch : rest) {
            const int d = hexDigit(ch);
            if (d < 0)
                throw OfficeFormatError("not a colour: " + text.toStdString());
            v = (v << 4) | static_cast<quint32>(d);
        }
        return v | 0xFF000000u;
    }
    // The first "rgb(" or "rgba(" that a ")" closes.
    qsizetype open = -1;
    // The bracket must follow "rgb" or "rgba" directly, in lower case. A match without it is
    // passed over and the search goes on one character later.
    for (qsizetype from = t.indexOf(QLatin1String("rgb")); from >= 0; from = t.indexOf(QLatin1String("rgb"), from + 1)) {
        qsizetype p = from + 3;
        if (p < t.size() && t[p] == u'a')
            ++p;
        if (p < t.size() && t[p] == u'(' && t.indexOf(u')', p + 1) >= 0) {
            open = p;
            break;
        }
    }
    // Colour names such as "red" end here too: they get the grey and no exception.
    if (open < 0)
        return 0xFF999999u;
    // The search above accepted this bracket only with a ")" after it, so close is a valid index.
    const qsizetype close = t.indexOf(u')', open + 1);
    const QStringList pieces = t.mid(open + 1, close - open - 1).split(u',');
    if (pieces.size() < 3)
        throw OfficeFormatError("not a colour: " + text.toStdString());
    // The last entry is the alpha, a fraction that stays 1 when the text has three pieces.
    double v[4] = {0, 0, 0, 1};
    // Pieces past the fourth are ignored without being read, so they cannot cause an exception.
    const int used = std::min<int>(4, static_cast<int>(pieces.size()));
    for (int i = 0; i < used; ++i) {
        if (!readDecimal(pieces[i], v[i]))
            throw OfficeFormatError("not a colour: " + text.toStdString());
    }
    // Alpha is scaled from 0..1 while the colour channels are taken as 0..255: 0.5 becomes 127.5
    // and rounds to 128. Values out of range are clamped, so "rgb(300,-5,0.5)" gives the channels
    // 255, 0 and 1.
    const quint32 a = pieces.size() >= 4 ? static_cast<quint32>(_cl(v[3] * 255)) : 255u;
    return (a << 24) | (static_cast<quint32>(_cl(v[0])) << 16) | (static_cast<quint32>(_cl(v[1])) << 8) |
           static_cast<quint32>(_cl(v[2]));
}

// Looks in the small table, then in the thread's hash, and parses with pxColor when both miss. A
// bad text throws out of pxColor before anything is stored, so it is parsed again and throws again
// at the next call.
quint32 _c(const QString &text) {
    // Painters pass the same few texts many times over: a small table by
    // where the text's characters live answers most of them before the hash.
    // It keeps its own copy of the characters and compares them in full, as
    // the same address may hold other characters by now.
    struct Recent {
        // Compared as an address and not read through, since the text it came from may be gone.
        const QChar *at = nullptr;
        qsizetype size = 0;
        std::array<QChar, 24> chars{};
        quint32 argb = 0;
    };
    thread_local std::array<Recent, 64> recent;
    const QChar *at = text.constData();
    const qsizetype n = text.size();
    Recent &r = recent[(reinterpret_cast<std::uintptr_t>(at) >> 4) % recent.size()];
    // Empty texts and texts over 24 characters bypass the small table and go to the hash each
    // time.
    const bool fits = n > 0 && n <= static_cast<qsizetype>(r.chars.size());
    if (fits && r.at == at && r.size == n && std::equal(at, at + n, r.chars.begin()))
        return r.argb;
    auto &cc = colourCache();
    const auto it = cc.constFind(text);
    quint32 v;
    if (it != cc.constEnd()) {
        v = *it;
    } else {
        v = pxColor(text);
        cc.insert(text, v);
    }
    // Whatever held the slot is replaced; its value is still in the hash, so losing it costs one
    // lookup.
    if (fits) {
        r.at = at;
        r.size = n;
        std::copy(at, at + n, r.chars.begin());
        r.argb = v;
    }
    return v;
}

quint32 _c(const char *text) {
    // The same for colour literals, by their address and compared in full.
    struct Recent {
        const char *at = nullptr;
        QByteArray text;
        quint32 argb = 0;
    };
    thread_local std::array<Recent, 64> recent;
    Recent &r = recent[(reinterpret_cast<std::uintptr_t>(text) >> 3) % recent.size()];
    if (text && r.at == text && r.text == text)
        return r.argb;
    const quint32 v = _c(QString::fromLatin1(text));
    // Stored after the lookup has returned, so a literal that throws leaves the slot with its
    // former, still matching entry.
    r.at = text;
    r.text = QByteArray(text);
    r.argb = v;
    return v;
}

// Texts are counted as written: "#FFF" and "#fff" are two entries, though both give the same
// value.
int pxColorCacheSize() { return static_cast<int>(colourCache().size()); }

// NaN gives 0 and positive infinity 255, so the cast below sees a number in 0..255.
int _cl(double n) {
    if (std::isnan(n) || n < 0)
        return 0;
    if (n > 255)
        return 255;
    // std::round of a value in 0..255 without the library call: the
    // fraction n - trunc(n) is exact.
    const int t = static_cast<int>(n);
    // 127.5 gives 128 and 127.4 gives 127. The largest input is exactly 255, so t + 1 cannot pass
    // it.
    return n - t >= 0.5 ? t + 1 : t;
}

// The alpha is dropped, so shade and mix treat a translucent colour as if it were opaque.
Rgb _rgb(const QString &text) {
    const quint32 v = _c(text);
    return {static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF), static_cast<int>(v & 0xFF)};
}

QString _hex(double r, double g, double b) {
    static const char digits[] = "0123456789abcdef";
    // All seven characters start as "#"; the loop overwrites 1 to 6 and leaves the first.
    QString out(7, u'#');
    const int ch[3] = {_cl(r), _cl(g), _cl(b)};
    for (int i = 0; i < 3; ++i) {
        out[1 + 2 * i] = QLatin1Char(digits[ch[i] >> 4]);
        out[2 + 2 * i] = QLatin1Char(digits[ch[i] & 15]);
    }
    return out;
}

// At t = 0.5 a channel of 200 goes to 227.5 and rounds to 228. At t = -0.5 it goes to 100, but
// blue gets the further factor 0.95 and ends at 95.
Rgb shadeRgb(Rgb c, double t) {
    if (t >= 0)
        return {_cl(c.r + (255 - c.r) * t), _cl(c.g + (255 - c.g) * t), _cl(c.b + (255 - c.b) * t)};
    return {_cl(c.r * (1 + t)), _cl(c.g * (1 + t)), _cl(c.b * (1 + t) * (1 + 0.1 * t))};
}

// Outside 0..1 the line through a and b is followed further and then clamped: from 100 to 200, t =
// 1.5 gives 250 and t = 2 gives 255.
Rgb mixRgb(Rgb a, Rgb b, double t) {
    return {_cl(a.r + (b.r - a.r) * t), _cl(a.g + (b.g - a.g) * t), _cl(a.b + (b.b - a.b) * t)};
}

QString shade(const QString &colour, double t) {
    const Rgb c = shadeRgb(_rgb(colour), t);
    return _hex(c.r, c.g, c.b);
}

QString mix(const QString &a, const QString &b, double t) {
    const Rgb c = mixRgb(_rgb(a), _rgb(b), t);
    return _hex(c.r, c.g, c.b);
}

// ---------------------------------------------------------------------------

Px::Px(int width, int height)
    : width_(std::max(0, width)), height_(std::max(0, height)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0u) {}

void Px::reset(int width, int height) {
    width_ = std::max(0, width);
    height_ = std::max(0, height);
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), 0u);
}

quint32 Px::at(int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        return 0;
    return pixels_[static_cast<std::size_t>(y) * width_ + x];
}

void Px::setPixel(int x, int y, quint32 v) {
    if (x >= 0 && y >= 0 && x < width_ && y < height_)
        pixels_[static_cast<std::size_t>(y) * width_ + x] = v;
}

// The two edges are rounded, not the size, so rectangles that share an edge value meet without a
// gap or an overlap. A narrow one can vanish: x = 1.6 with w = 0.8 runs from 2 to 2 and covers
// nothing.
Px::Span Px::span(double x, double y, double w, double h) const {
    const int left = clampCoord(pxRound(x));
    const int top = clampCoord(pxRound(y));
    const int right = clampCoord(pxRound(x + w));
    const int bottom = clampCoord(pxRound(y + h));
    // Left of, right of or above and below the buffer, or with a negative size, a start may be at
    // or past its end; callers must treat that as empty.
    return {std::max(left, 0), std::min(right, width_), std::max(top, 0), std::min(bottom, height_)};
}

void Px::rect(double x, double y, double w, double h, PxInk colour) {
    const Span s = span(x, y, w, h);
    const quint32 c = colour.argb;
    // std::fill needs its start no later than its end, so an empty column range has to leave here.
    // An empty row range simply ends the loop.
    if ((c >> 24) == 0 || s.x0 >= s.x1)
        return;
    PxBlends blends(c);
    for (int row = s.y0; row < s.y1; ++row) {
        quint32 *p = pixels_.data() + static_cast<std::size_t>(row) * width_;
        if ((c >> 24) == 255) {
            std::fill(p + s.x0, p + s.x1, c);
            continue;
        }
        for (int col = s.x0; col < s.x1; ++col)
            p[col] = blends.over(p[col]);
    }
}

void Px::clear(double x, double y, double w, double h) {
    const Span s = span(x, y, w, h);
    if (s.x0 >= s.x1)
        return;
    for (int row = s.y0; row < s.y1; ++row)
        std::fill_n(pixels_.data() + static_cast<std::size_t>(row) * width_ + s.x0, s.x1 - s.x0, 0u);
}

// Tests every pixel of a clipped box against the shape. The box is one pixel wider than the radii
// on each side, so rounding its edges cannot cut the shape, and its last column and row are
// included.
template <typename Inside>
void Px::blendAround(double cx, double cy, double rx, double ry, quint32 c, Inside inside) {
    const double fx0 = std::floor(cx - rx - 1), fx1 = std::ceil(cx + rx + 1);
    const double fy0 = std::floor(cy - ry - 1), fy1 = std::ceil(cy + ry + 1);
    // The bounds are worked out before the alpha is looked at, so a coordinate that is not finite
    // throws even for an invisible colour.
    const int x0 = std::max(0, clampCoord(pxRound(fx0))), x1 = std::min(width_ - 1, clampCoord(pxRound(fx1)));
    const int y0 = std::max(0, clampCoord(pxRound(fy0))), y1 = std::min(height_ - 1, clampCoord(pxRound(fy1)));
    if ((c >> 24) == 0)
        return;
    PxBlends blends(c);
    // Offsets are taken from pixel centres. A disc of radius 1 at (8, 8) accepts columns and rows
    // 7 and 8, at 0.5 from the centre, and rejects 6, at 1.5: a 2 x 2 block.
    for (int i = y0; i <= y1; ++i)
        for (int j = x0; j <= x1; ++j)
            if (inside(j + 0.5 - cx, i + 0.5 - cy)) {
                quint32 &p = pixels_[static_cast<std::size_t>(i) * width_ + j];
                p = blends.over(p);
            }
}

// With a radius of 0 the division gives infinity or NaN, the comparison fails and nothing is
// painted.
void Px::ellipse(double cx, double cy, double rx, double ry, PxInk colour) {
    blendAround(cx, cy, rx, ry, colour.argb, [rx, ry](double dx, double dy) {
        return (dx / rx) * (dx / rx) + (dy / ry) * (dy / ry) <= 1;
    });
}

// Comparing squares needs no division, so unlike ellipse a radius of 0 still paints a pixel whose
// centre is exactly at (cx, cy).
void Px::disc(double cx, double cy, double r, const QString &colour) {
    blendAround(cx, cy, r, r, _c(colour), [r](double dx, double dy) { return dx * dx + dy * dy <= r * r; });
}

void Px::draw(const Px &src, double x, double y) {
    // Held in 64 bits so that the sums and differences with the buffer sizes below cannot
    // overflow.
    const qint64 ox = clampCoord(pxRound(x));
    const qint64 oy = clampCoord(pxRound(y));
    // The source rows and columns that land inside this buffer.
    const int i0 = static_cast<int>(std::clamp<qint64>(-oy, 0, src.height_));
    const int i1 = static_cast<int>(std::clamp<qint64>(height_ - oy, 0, src.height_));
    const int j0 = static_cast<int>(std::clamp<qint64>(-ox, 0, src.width_));
    // In a buffer 16 wide, a source 4 wide at x = 14 gives j1 = 2: its columns 0 and 1 land on 14
    // and 15. At x = -3, j0 is 3 and only its last column is drawn.
    const int j1 = static_cast<int>(std::clamp<qint64>(width_ - ox, 0, src.width_));
    for (int i = i0; i < i1; ++i) {
        const quint32 *from = src.pixels_.data() + static_cast<std::size_t>(i) * src.width_;
        // Shifted by ox, so the source column j indexes both rows.
        quint32 *to = pixels_.data() + static_cast<std::size_t>(oy + i) * width_ + ox;
        for (int j = j0; j < j1; ++j) {
            const quint32 c = from[j];
            const quint32 a = c >> 24;
            if (a == 255)
                to[j] = c;
            else if (a != 0)
                to[j] = pxOver(to[j], c);
        }
    }
}

// Takes whole coordinates, so there is no rounding and no exception for them. Transparent source
// pixels erase what they land on.
void Px::copy(const Px &src, int x, int y) {
    const qint64 ox = x, oy = y;
    const int i0 = static_cast<int>(std::clamp<qint64>(-oy, 0, src.height_));
    const int i1 = static_cast<int>(std::clamp<qint64>(height_ - oy, 0, src.height_));
    const int j0 = static_cast<int>(std::clamp<qint64>(-ox, 0, src.width_));
    const int j1 = static_cast<int>(std::clamp<qint64>(width_ - ox, 0, src.width_));
    if (j0 >= j1)
        return;
    for (int i = i0; i < i1; ++i)
        std::copy_n(src.pixels_.data() + static_cast<std::size_t>(i) * src.width_ + j0, j1 - j0,
                    pixels_.data() + static_cast<std::size_t>(oy + i) * width_ + ox + j0);
}

// An empty buffer counts as opaque.
bool Px::opaque() const {
    return std::all_of(pixels_.begin(), pixels_.end(), [](quint32 p) { return (p >> 24) == 255; });
}

// A rim pixel is a fully clear one with a solid neighbour above, below or beside it; diagonals do
// not count. Alpha 1 to 200 is neither clear nor solid, so such pixels keep their colour and cause
// no rim.
Px &Px::outline(double k) {
    if (width_ == 0 || height_ == 0)
        return *this;
    const auto solid = [](quint32 p) { return (p >> 24) > 200; };
    // The rim colours of the last neighbour, as most rims run along one colour.
    quint32 lastN = 0, lastRim = 0;
    bool haveLast = false;
    // The neighbour's colour darkened and tinted. White with k = 0.42 gives 97.68, 88.325 and
    // 118.39, so the rim is 0xFF625876.
    const auto rim = [&](quint32 n) {
        if (!haveLast || n != lastN) {
            const double r = (n >> 16) & 0xFF, g = (n >> 8) & 0xFF, b = n & 0xFF;
            lastRim = 0xFF000000u | (static_cast<quint32>(_cl(r * k * 0.8 + 12)) << 16) |
                      (static_cast<quint32>(_cl(g * k * 0.75 + 8)) << 8) | static_cast<quint32>(_cl(b * k * 0.9 + 22));
            lastN = n;
            haveLast = true;
        }
        return lastRim;
    };
    if (width_ > 64) {
        // Read the shapes from a copy while the rim is written in place; the
        // copy is this thread's, kept from one sprite to the next.
        thread_local std::vector<quint32> before;
        // Without the copy, a rim pixel just written would look solid to the next one and the rim
        // would spread across the clear area.
        before.assign(pixels_.begin(), pixels_.end());
        const quint32 *in = before.data();
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const quint32 *at = in + static_cast<std::size_t>(y) * width_ + x;
                if ((*at >> 24) != 0)
                    continue;
                // Above and below win over the sides, right over left.
                quint32 n;
                if (y > 0 && solid(at[-width_]))
                    n = at[-width_];
                else if (y + 1 < height_ && solid(at[width_]))
                    n = at[width_];
                else if (x + 1 < width_ && solid(at[1]))
                    n = at[1];
                else if (x > 0 && solid(at[-1]))
                    n = at[-1];
                else
                    continue;
                pixels_[static_cast<std::size_t>(y) * width_ + x] = rim(n);
            }
        return *this;
    }
    // Sprites up to 64 wide: a bit a pixel for the solid and the clear ones of
    // each row, so only the clear pixels beside a solid one are looked at. The
    // rim goes on clear pixels only, so the solid ones keep their colours and
    // are read in place.
    thread_local std::vector<std::uint64_t> solidRows, clearRows;
    // Row y is kept at y + 1, between two rows of zeros, so the first and last rows find no solid
    // neighbour outside the buffer and need no test of their own.
    solidRows.assign(static_cast<std::size_t>(height_) + 2, 0);
    clearRows.assign(static_cast<std::size_t>(height_), 0);
    for (int y = 0; y < height_; ++y) {
        const quint32 *row = pixels_.data() + static_cast<std::size_t>(y) * width_;
        std::uint64_t sb = 0, cb = 0;
        // Runs from right to left so that column 0 ends in bit 0 and column x in bit x.
        for (int x = width_ - 1; x >= 0; --x) {
            sb = sb << 1 | std::uint64_t(solid(row[x]));
            cb = cb << 1 | std::uint64_t((row[x] >> 24) == 0);
        }
        solidRows[static_cast<std::size_t>(y) + 1] = sb;
        clearRows[static_cast<std::size_t>(y)] = cb;
    }
    for (int y = 0; y < height_; ++y) {
        const std::uint64_t above = solidRows[static_cast<std::size_t>(y)];
        const std::uint64_t below = solidRows[static_cast<std::size_t>(y) + 2];
        const std::uint64_t here = solidRows[static_cast<std::size_t>(y) + 1];
        const std::uint64_t right = here >> 1, left = here << 1;
        std::uint64_t todo = clearRows[static_cast<std::size_t>(y)] & (above | below | right | left);
        quint32 *row = pixels_.data() + static_cast<std::size_t>(y) * width_;
        while (todo) {
            const int x = std::countr_zero(todo);
            const std::uint64_t bit = todo & (~todo + 1);
            todo &= todo - 1;
            // Above and below win over the sides, right over left.
            const quint32 n = above & bit ? row[x - width_] : below & bit ? row[x + width_] : right & bit ? row[x + 1] : row[x - 1];
            row[x] = rim(n);
        }
    }
    return *this;
}

Px Px::flipX() const {
    Px out(width_, height_);
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x)
            out.pixels_[static_cast<std::size_t>(y) * width_ + x] =
                pixels_[static_cast<std::size_t>(y) * width_ + (width_ - 1 - x)];
    return out;
}

// The index counts row by row, y * width + x. Only the buffer as a whole is checked, so a column
// past the end of a row lands in the next one.
void Px::_blend(int index, quint32 c) {
    if (index < 0 || static_cast<std::size_t>(index) >= pixels_.size())
        return;
    quint32 &px = pixels_[static_cast<std::size_t>(index)];
    px = pxOver(px, c);
}

void _feet(Px &px, const std::vector<double> &xs) {
    for (double x : xs)
        px.rect(x, 41, 4, 3, "#3a3f4c");
}

Px glowPx() {
    Px out(64, 64);
    for (int i = 0; i < 64; ++i) {
        for (int j = 0; j < 64; ++j) {
            // The distance from the centre in units of 32, so 1 is reached at the middle of each
            // side and the corners lie beyond it.
            const double d = std::sqrt((j + 0.5 - 32) * (j + 0.5 - 32) + (i + 0.5 - 32) * (i + 0.5 - 32)) / 32;
            double s = 0;
            // Both slopes meet at 0.55 where d is 0.45, so no ring shows there; the outer one
            // falls to 0 at d = 1.
            if (d < 0.45)
                s = 1 - (d / 0.45) * 0.45;
            else if (d < 1)
                s = (1 - (d - 0.45) / 0.55) * 0.55;
            // Pixels outside the circle keep white with alpha 0, so they are 0x00FFFFFF and not 0.
            // The four middle pixels reach alpha 249.
            out.setPixel(j, i, (static_cast<quint32>(_cl(255 * s)) << 24) | 0xFFFFFFu);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------

double Arng::operator()() {
    // The state moves by a fixed step and wraps at 32 bits, so a number depends on the seed and on
    // how many calls came before. An added or removed call changes every later choice drawn from
    // the same generator.
    state_ += 0x6D2B79F5u;
    quint32 t = (state_ ^ (state_ >> 15)) * (state_ | 1u);
    t ^= t + (t ^ (t >> 7)) * (t | 61u);
    // Dividing a 32-bit value by 2^32 keeps the result below 1.
    return static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
}

// A code unit is mixed in whole, not byte by byte, and a character beyond the 16-bit range takes
// two rounds. The product wraps at 32 bits.
quint32 ahash(const QString &text) {
    quint32 h = 0x811C9DC5u;
    const ushort *u = text.utf16();
    for (qsizetype i = 0; i < text.size(); ++i)
        h = (h ^ u[i]) * 0x01000193u;
    return h;
}

quint32 fnv1aUtf8(const QString &text) {
    quint32 h = 0x811C9DC5u;
    const QByteArray bytes = text.toUtf8();
    // Where char is signed, a byte from 128 up would become negative and flip the upper bits of h;
    // the cast prevents that. "é" takes two rounds here, for 0xC3 and 0xA9, and one in ahash.
    for (char b : bytes)
        h = (h ^ static_cast<unsigned char>(b)) * 0x01000193u;
    return h;
}

} // namespace orvane_sales_design_tv
