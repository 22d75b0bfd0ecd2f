#pragma once
// The progress block: an assistant's longer task with an icon and a label in
// the user's language, a bar at the known percentage, a bar that follows an
// estimated duration, or a shimmer that moves while nothing is known, and up
// to eight steps. Its label and percentage are a live region for assistive
// technology. The shimmer and the estimate move on the clock while the block
// is shown, and keep still when the user asks for reduced motion.

#include "zelto/widgets/rich_blocks/rich_look.h"

#include <optional>

namespace zelto::rich {

struct RichProgressBlock {
    static constexpr int kMaxSteps = 8;
    static constexpr qint64 kShimmerPeriodMs = 1600;
    // "running" when empty.
    static QString state(const Json &block);
    // `pct` limited to 0..100, or none.
    static std::optional<double> pct(const Json &block);
    // No percentage, but a positive estimate and start.
    static bool etaMode(const Json &block);
    // Running, no percentage, and motion allowed.
    static bool animating(const Json &block);
    // The shimmer's value (0..1) `elapsedMs` after it started.
    static double shimmerValue(qint64 elapsedMs);
    // The band of the shimmer at value t over a bar `width` wide: its left edge and its width.
    static std::pair<qreal, qreal> shimmerBand(double t, qreal width);
    // "{label} {pct}%" or "{label} ".
    static QString announcement(const Json &block);
    static RichLook layout(const RichContext &ctx, const Json &block);
};

char32_t progressIcon(const QString &kind);
QString progressLabel(const Json &block);
QString progressDefaultLabel(const QString &kind);

// The bar at a fraction and the shimmer at a value, painted into `rect`.
void paintProgressBar(QPainter &p, const QRectF &rect, double fraction, const RichPalette &pal);
void paintShimmer(QPainter &p, const QRectF &rect, double t, const RichPalette &pal);

} // namespace zelto::rich
