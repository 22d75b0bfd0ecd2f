#pragma once
// The overlay's effects on the office picture: the ring and marker on the
// selected figure (world coordinates), the speech balloons of task figures
// (screen coordinates), the name plates of the build benches, and the
// celebrations (a sale flash in a room, confetti at a point, fireworks over a
// game room) made of "bit" particles of the simulation. The celebrations keep
// no state of their own: the simulation and the feed layer run their
// particles, poses and balloons down.
//
// Every random draw goes through an OfficeRandom, so tests can script it.

#include "orvane_sales_design_tv/office/office_sim.h"
#include "orvane_sales_design_tv/office/office_world.h"

#include <QSizeF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;

namespace orvane_sales_design_tv {

class AiLabelCache;
class AiOfficeV2View;
class OfficePainter;
class OV3Layer;

// A uniform draw in [0, 1).
using OfficeRandom = std::function<double()>;
// A fresh generator seeded by the system, as every effect call uses.
OfficeRandom officeRandom();

// The fireworks palette; particle j of burst b takes (b + j) mod 6.
extern const char *const kOfficeFireworks[6];

// A sales amount rounded to a whole number, with thousands commas and " ¥".
QString officeYen(double amount);

// Confetti of `count` bits at the world point (x, y).
void officeConfetti(OSim &sim, double x, double y, int count, const OfficeRandom &rnd);
// The bits and cheers of a sale in `room` (its feed line is the caller's).
void officeSaleFlash(OSim &sim, const ORoom &room, const OfficeRandom &rnd);
// Three bursts of bits in the sky above `room`, and every figure standing in
// the room away from a desk cheers until the clock's `t` + 2.6 s.
void officeFireworks(OSim &sim, const ORoom &room, double t, const OfficeRandom &rnd);

// The pulsing ring and bobbing marker on the selected figure (world pixels);
// nothing without a visible one.
void officeWorldOverlay(QPainter &p, const OActor *selected, double t);
// The speech balloons of the task figures, in logical pixels; nothing below
// zoom 0.9.
void officeScreenOverlay(QPainter &p, QSizeF size, const OSim &sim, AiLabelCache &labels, double left, double top,
                         double zoom);
// The scale of the balloons for a view height.
double officeBalloonScale(double height);
// Queues the name plate of the bench whose first rack is `rack`.
void officeBenchPlate(OfficePainter &painter, const OV3Layer *layer, const OObj &rack);

// Hooks the world and screen overlays and the bench plates of `view` into
// its painter.
void officeInstallEffects(OfficePainter &painter, AiOfficeV2View &view);

} // namespace orvane_sales_design_tv
