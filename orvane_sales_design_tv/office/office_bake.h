#pragma once
// The office bake: from a layout document and the characters to show, one
// background image of the whole world, a night and a day skyline strip, and
// one sprite atlas holding every piece of furniture, machine, vehicle and
// character frame under a fixed name.
//
// `bakeOffice` builds its own world and fills only the calling thread's
// caches, so it runs in a worker and shares nothing with the UI thread.
// `bakeOfficeInWorker` runs it in framework::workers() and hands the result
// back whole, or fails with the job's error and no partial result.

#include "orvane_sales_design_tv/office/office_art.h"
#include "orvane_sales_design_tv/office/office_world.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace orvane_sales_design_tv {

// An object's optional value as both the bake and the view write it into a
// sprite's name: "null" when absent.
inline QString bakeName(const std::optional<QString> &v) { return v ? *v : QStringLiteral("null"); }
inline QString bakeName(const std::optional<int> &v) { return v ? QString::number(*v) : QStringLiteral("null"); }

// A sprite's place in the atlas, in atlas pixels.
struct BakeRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const BakeRect &o) const = default;
};

// What a bake gives the view. Pixel bytes run row by row from the top, four
// bytes a pixel (red, green, blue, alpha), the colours premultiplied by alpha:
// QImage::Format_RGBA8888_Premultiplied as it stands.
struct OBaked {
    int bgW = 0, bgH = 0;
    QByteArray bg;
    int atlasW = 0, atlasH = 0;
    QByteArray atlas;
    std::map<QString, BakeRect> rects;
    int skyW = 0;  // the strips are kSkylineHeight high
    QByteArray skyNight, skyDay;
};

inline constexpr int kAtlasWidth = 2048;
inline constexpr int kSkylineHeight = 48;

// The shelf packer of the atlas: sprites left to right with a one-pixel gap,
// a new shelf below the tallest sprite of the last one when a row is full.
class Atlas {
public:
    // Places the sprite unless the name is already taken.
    void add(const QString &name, Px px);
    // The atlas image: kAtlasWidth wide, every sprite copied (not blended) to its place.
    Px build() const;
    // The premultiplied RGBA bytes of build(), written straight from the
    // sprites; the image is kAtlasWidth wide and height() high.
    QByteArray rgba() const;
    int height() const { return shelfY_ + shelfH_ + 1; }
    const std::map<QString, BakeRect> &rects() const { return rects_; }
    const std::vector<std::pair<QString, Px>> &entries() const { return entries_; }

private:
    std::vector<std::pair<QString, Px>> entries_;
    std::vector<BakeRect> placed_;  // the place of each entry
    std::map<QString, BakeRect> rects_;
    int cursorX_ = 0;
    int shelfY_ = 0;
    int shelfH_ = 0;
};

// The premultiplied RGBA bytes of a buffer.
QByteArray _rgba(const Px &px);

// The whole world's fixed picture: floors, markings, rugs, walls, windows
// (the top wall's panes left transparent), doors, wall decorations and
// shadows. A world without the rooms "dept:1", "garage" or "dock", or with a
// station colour that is not a colour, is an OfficeFormatError.
Px _bakeBackground(const OWorld &world);
// The same picture painted into `px`, which takes the world's size and keeps
// its memory where it can.
void _bakeBackgroundInto(Px &px, const OWorld &world);

// The distant city behind the top wall, as wide as the world.
struct BakeSkyline {
    int width = 0;
    Px night, day;
};
BakeSkyline _skyline(const OWorld &world);

// A 2-pixel frame centred on the rectangle's edge, solid or in dashes of 6
// every 10 pixels.
void _strokeRect(Px &px, int x, int y, int w, int h, PxInk colour);
void _dashRect(Px &px, int x, int y, int w, int h, PxInk colour);

// The bake itself, on the calling thread. Any error (a layout, a look or a
// colour the office cannot read) is thrown; nothing is returned then.
OBaked bakeOffice(const Json &layout, const std::vector<OCharReq> &requests);

// bakeOffice in the client's worker pool. The task ends with the whole result
// or throws an OfficeFormatError carrying the job's error.
QCoro::Task<OBaked> bakeOfficeInWorker(Json layout, std::vector<OCharReq> requests);

// An image over baked bytes, sharing them (no conversion, no copy); the image
// keeps the bytes alive.
QImage bakedImage(const QByteArray &bytes, int width, int height);

} // namespace orvane_sales_design_tv
