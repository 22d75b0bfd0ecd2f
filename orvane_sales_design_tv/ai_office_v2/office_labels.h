#pragma once
// The screen-space marks over the office: a label at the corner of every
// named room (with the feed layer's live suffix, on two lines where the room
// has presence data) and a tag under every person shown (a dot in the
// person's colours with the initial, and a pill with the first word of the
// name where it fits). Tags are placed greedily, busy people first, so that
// they never overlap. Every label and tag is drawn once into the overlay's
// image cache and then only copied.

#include "orvane_sales_design_tv/ai_kit/ai_label_cache.h"
#include "orvane_sales_design_tv/office/office_bake.h"
#include "orvane_sales_design_tv/office/office_sim.h"

#include <QRectF>
#include <QSizeF>

#include <vector>

class QPainter;

namespace orvane_sales_design_tv {

class OfficeTexts;
class OV3Layer;
struct V3State;

struct OfficeLabelScene {
    const OWorld *world = nullptr;
    const OSim *sim = nullptr;
    const OV3Layer *v3 = nullptr;
    V3State *v3State = nullptr;
    AiLabelCache *labels = nullptr;
    const OfficeTexts *texts = nullptr;
    double dpr = 1;
};

// A tag as placed: its person, where, and whether it shows the name pill.
struct OfficeTag {
    const OActor *actor = nullptr;
    QRectF rect;
    bool pill = false;
    QString label;
    QString initial;
};

// The label and tag scale of a view height.
double officeLabelScale(double height);
// The first word of a name for its tag: at most 9 characters, else 8 and "…".
QString officeTagWord(const QString &name);

// Room labels, then the tags; `left`, `top` and `zoom` are the frame's.
void officeOverlayLabels(QPainter &p, QSizeF size, const OfficeLabelScene &scene, double left, double top, double zoom);
// The tags of a frame, placed (drawn when `p` is given).
std::vector<OfficeTag> officeTags(QPainter *p, QSizeF size, const OfficeLabelScene &scene, double left, double top,
                                  double zoom, double s);

// The head and shoulders of a character's atlas frame `entry` painted into
// `size` (for the round avatars, whose clip cuts what runs past the bottom),
// nearest neighbour.
void officeSpriteFace(QPainter &p, QSizeF size, const QImage &atlas, const BakeRect &entry);

} // namespace orvane_sales_design_tv
