#pragma once
// The office's pixel art: the ARGB pixel buffer every sprite, tile and
// character is painted into, the colour texts the art passes around, the
// seeded generator and the text hashes that make every procedural choice
// repeatable, and the painters of characters, floors and furniture.
//
// Everything here is plain C++ on plain buffers and may run on any thread.
// The colour and floor caches are per thread: the bake worker and the UI
// thread each fill their own, and neither is ever cleared.

#include "orvane_sales_design_tv/office/office_json.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvane_sales_design_tv {

// ---------------------------------------------------------------------------
// Colours

// The ARGB value of a colour text: "#rgb", "#rrggbb" (alpha always 255; of
// eight digits the first two are lost), or the first "rgb(...)"/"rgba(...)"
// in the text; any other text is the grey 0xFF999999. A "#" text that is not
// hexadecimal, or an rgb text with fewer than three pieces or a piece that is
// not a decimal number, is an OfficeFormatError.
quint32 pxColor(const QString &text);
// pxColor through this thread's colour cache.
quint32 _c(const QString &text);
quint32 _c(const char *text);
// A channel value held to 0..255 and rounded half away from zero.
int _cl(double n);
struct Rgb {
    int r = 0, g = 0, b = 0;
};
Rgb _rgb(const QString &text);
// The colours of shade and mix as numbers: _rgb(shade(colour, t)) is
// shadeRgb(_rgb(colour), t), and the same for mix.
Rgb shadeRgb(Rgb c, double t);
Rgb mixRgb(Rgb a, Rgb b, double t);
// The ARGB value of an opaque colour.
inline quint32 rgbArgb(Rgb c) {
    return 0xFF000000u | static_cast<quint32>(c.r) << 16 | static_cast<quint32>(c.g) << 8 | static_cast<quint32>(c.b);
}
// "#" and six lower-case hexadecimal digits.
QString _hex(double r, double g, double b);
// Lighter toward white for t >= 0, darker for t < 0 (blue a little more).
QString shade(const QString &colour, double t);
// The colour t of the way from a to b; t is not limited.
QString mix(const QString &a, const QString &b, double t);
// How many colour texts this thread's cache holds.
int pxColorCacheSize();

// A colour argument of the drawing operations: an ARGB number used as it
// stands, or a colour text read through the cache. An absent colour is the
// fallback grey.
struct PxInk {
    quint32 argb = 0xFF999999u;
    PxInk() = default;
    PxInk(quint32 v) : argb(v) {}
    PxInk(const QString &text) : argb(_c(text)) {}
    PxInk(const char *text) : argb(_c(text)) {}
    PxInk(const std::optional<QString> &text) : argb(text ? _c(*text) : 0xFF999999u) {}
};

// ---------------------------------------------------------------------------
// Pixel buffer

[[noreturn]] void _pxNotFinite();
// Round half away from zero; a value that is not finite is an OfficeFormatError.
inline double pxRound(double v) {
    if (!std::isfinite(v))
        _pxNotFinite();
    // std::round without the library call: below 2^52 the fraction
    // v - trunc(v) is exact, so comparing it with one half rounds the same.
    if (std::fabs(v) >= 4503599627370496.0)
        return v;
    const double t = static_cast<double>(static_cast<std::int64_t>(v));
    const double f = v - t;
    return f >= 0.5 ? t + 1 : f <= -0.5 ? t - 1 : t;
}
// A straight ARGB colour blended over a pixel (straight alpha "over").
quint32 pxOver(quint32 px, quint32 c);

// A buffer of straight (not premultiplied) ARGB pixels, row by row from the
// top. New buffers are fully transparent. Every shape is clipped to the
// buffer; coordinates outside it are never an error.
class Px {
public:
    Px() = default;
    // A negative size is taken as 0.
    Px(int width, int height);
    // Makes this a new, fully transparent buffer of the size, keeping the
    // memory it already holds when that is large enough.
    void reset(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<quint32> &pixels() const { return pixels_; }
    // The pixel at (x, y), 0 outside the buffer.
    quint32 at(int x, int y) const;
    // Sets the pixel at (x, y) without blending; nothing outside the buffer.
    void setPixel(int x, int y, quint32 v);
    bool operator==(const Px &o) const = default;

    // Blends the colour into the pixels from round(x), round(y) up to (not
    // including) round(x + w), round(y + h).
    void rect(double x, double y, double w, double h, PxInk colour);
    // The same rectangle set to 0.
    void clear(double x, double y, double w, double h);
    // Blends into the pixels whose centres lie in the axis-aligned ellipse.
    void ellipse(double cx, double cy, double rx, double ry, PxInk colour);
    // Blends into the pixels whose centres lie in the circle.
    void disc(double cx, double cy, double r, const QString &colour);
    // Blends the non-transparent pixels of src in at (round(x), round(y)).
    void draw(const Px &src, double x, double y);
    // Sets (does not blend) every pixel of src at (x, y), clipped: the same
    // as draw for a source without a transparent or translucent pixel.
    void copy(const Px &src, int x, int y);
    // Whether every pixel is fully opaque.
    bool opaque() const;
    // A dark one-pixel rim around every opaque shape; returns this buffer.
    Px &outline(double k = 0.42);
    // A new buffer mirrored left to right.
    Px flipX() const;
    // Blends one colour into the pixel at `index` (straight alpha "over").
    void _blend(int index, quint32 c);

private:
    struct Span {
        int x0, x1, y0, y1;
    };
    Span span(double x, double y, double w, double h) const;
    // Blends c into the pixels around (cx, cy) +- (rx + 1, ry + 1) whose
    // centre offsets `inside` accepts.
    template <typename Inside>
    void blendAround(double cx, double cy, double rx, double ry, quint32 c, Inside inside);

    int width_ = 0;
    int height_ = 0;
    std::vector<quint32> pixels_;
};

inline void R(Px &px, double x, double y, double w, double h, PxInk c) { px.rect(x, y, w, h, c); }
inline void P1(Px &px, double x, double y, PxInk c) { px.rect(x, y, 1, 1, c); }
// The 4 x 3 feet of the factory machines at (x, 41).
void _feet(Px &px, const std::vector<double> &xs);

// A 64 x 64 white glow, strongest at the centre.
Px glowPx();

// ---------------------------------------------------------------------------
// Repeatable randomness

// The mulberry32 generator: each call gives the next number in [0, 1).
class Arng {
public:
    explicit Arng(quint32 seed) : state_(seed) {}
    double operator()();

private:
    quint32 state_;
};
inline Arng arng(qint64 seed) { return Arng(static_cast<quint32>(seed)); }

// 32-bit FNV-1a over the text's UTF-16 code units.
quint32 ahash(const QString &text);
// 32-bit FNV-1a over the text's UTF-8 bytes: the same as ahash for ASCII,
// different beyond it (the feed and presence layers hash with this one).
quint32 fnv1aUtf8(const QString &text);

// ---------------------------------------------------------------------------
// Characters

// One character for the bake to paint.
struct OCharReq {
    QString id;                 // atlas names "ch:" + id + ":" + frame
    QString kind;               // "agent" or "person"
    QString seed;               // seed of every random choice
    std::optional<Json> look;   // look map of the art document
    std::optional<QString> tint;
    std::optional<QString> accent;
    std::optional<QString> uniformColour;
    bool uniform = false;
    std::optional<bool> jacket; // forces the jacket on or off
};

// Everything drawCharFrame needs to paint a character.
struct CharSpec {
    QString kind;
    QString skin, hair, shirt, trousers, shoes;
    int hairStyle = 0;
    bool glasses = false, tie = false, jacket = false, uniform = false, cap = false, headset = false,
         longHair = false;
    std::optional<QString> accent;
    QString shirtDark, shirtLight, trousersDark, skinShadow, hairDark, hairLight;
    QString beard;
    std::optional<QString> robot;
    std::optional<QString> dog, dogDark, dogLight;
    bool operator==(const CharSpec &o) const = default;
};

// The process-wide art document of the office (UI thread only): none until
// the overlay has loaded one.
const std::optional<Json> &officeArtDoc();
void setOfficeArtDoc(std::optional<Json> doc);

// A copy of the look map the art document gives the agent `key`, else the
// one of the key that "uid_key" gives the user `uid`; none when neither is a
// map. An "agents" or "uid_key" entry that is neither a map nor absent is an
// OfficeFormatError.
std::optional<Json> officeLook(const std::optional<Json> &doc, const std::optional<QString> &key, qint64 uid);

CharSpec charSpec(const QString &seed, const QString &kind, const std::optional<QString> &accent,
                  const std::optional<QString> &tint, std::optional<bool> jacket, const std::optional<Json> &look,
                  bool uniform, const std::optional<QString> &uniformColour);
inline CharSpec charSpec(const OCharReq &r) {
    return charSpec(r.seed, r.kind, r.accent, r.tint, r.jacket, r.look, r.uniform, r.uniformColour);
}

// One row of the pose table.
struct CharPose {
    const char *pose;
    int frame;
    int phase;
};
inline constexpr int kCharPoseRows = 27;
inline constexpr int kCharFrames = 4 * kCharPoseRows;
extern const CharPose charPoses[kCharPoseRows];
inline constexpr int kCharWidth = 16;
inline constexpr int kCharHeight = 26;

// The index 0..107 of the frame for a direction, pose, frame and phase; an
// unknown direction is "down", an unknown pose the standing frame.
int charPoseIndex(const QString &direction, const QString &pose, int frame, int phase);

// One 16 x 26 character frame.
Px drawCharFrame(const CharSpec &spec, const QString &direction, const QString &pose, int frame, int phase);
// The body-part painters drawCharFrame assembles a frame from; view is
// "down", "up" or "left".
void _drawLegs(Px &px, const CharSpec &s, const QString &view, int dy, const QString &pose, int frame);
void _drawTorso(Px &px, const CharSpec &s, const QString &view, int dy);
void _drawArms(Px &px, const CharSpec &s, const QString &view, int dy, const QString &pose, int frame, int phase);
void _drawHead(Px &px, const CharSpec &s, const QString &view, int oy);
void _drawHair(Px &px, const CharSpec &s, const QString &view, int oy);
void _drawBeard(Px &px, const CharSpec &s, const QString &view, int oy);
void _drawRobotHead(Px &px, const CharSpec &s, const QString &view, int oy);
Px _drawDogFrame(const CharSpec &s, const QString &direction, const QString &pose, int frame, int phase);

// ---------------------------------------------------------------------------
// Floors

// The 16 x 16 tile of a floor kind for pattern v & 7 in the colour (the
// kind's own colour when none), from this thread's cache. The tile is shared:
// never draw into it.
const Px &floorPx(const QString &kind, int v, const std::optional<QString> &colour);
// A newly painted tile of a floor kind, pattern and colour.
Px floorTile(const QString &kind, int pattern, const std::optional<QString> &colour);

// ---------------------------------------------------------------------------
// Furniture, machines and vehicles: each painter returns new buffers, of the
// width x height given beside it.

Px desk(const QString &c = QStringLiteral("#c9955e"));  // 32 x 22
std::vector<Px> chairFrames(const QString &c);          // 8 frames, 16 x 20
Px monitorFrame();                                      // 16 x 14, screen transparent
Px bookshelf();                                         // 32 x 34
Px cabinet();                                           // 16 x 24
Px printer();                                           // 24 x 24
Px rack();                                              // 16 x 36
Px gpuBox();                                            // 24 x 30
Px roundTable();                                        // 20 x 18
Px meetingTable(int w, int h);                          // w x (h + 6)
Px longTable(int w);                                    // w x 22
Px counter(int w);                                      // w x 24
Px bench(int w);                                        // w x 10
Px sofa(const std::optional<QString> &c, int w);        // w x 20
Px coffeeMachine();                                     // 16 x 22
Px fridge();                                            // 16 x 32
Px vending();                                           // 18 x 32
Px cooler();                                            // 12 x 26
Px arcade(const QString &c, bool lit);                  // 24 x 36
Px clientDesk();                                        // 32 x 22
Px booth();                                             // 48 x 40
Px plant(const QString &kind, int f);                   // 16 x 26, f = sway frame 0..3
Px tree(int f);                                         // 28 x 40
Px streetLamp();                                        // 12 x 40
Px ashtray();                                           // 8 x 16
Px car(const QString &c, int d);                        // 36 x 18, facing right; d < 0 faces left
std::vector<Px> robot();                                // 2 frames, 14 x 10
std::vector<Px> flagFrames();                           // 4 frames, 26 x 44
Px elevatorFrame();                                     // 36 x 32

// The seven car colours.
extern const char *const kCarColours[7];

} // namespace orvane_sales_design_tv
