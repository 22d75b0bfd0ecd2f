/*
 * Draws the typing pill from nothing but a phase and a position in the cycle. The widget adds a
 * timer whose ticks only ask for a repaint; the paint event reads the clock afresh through
 * value(), so a late tick delays a frame but does not shift the wave. The static paint() does all
 * the drawing and takes its sizes from pillSize(), for the widget and for other painters alike.
 */
#include "zelto/widgets/typing_dots.h"

#include "zelto/core/theme.h"
#include "zelto/widgets/icon_font.h"

#include <QPainter>

#include <cmath>

namespace zelto {

namespace {
constexpr char32_t kTdMicGlyph = 0xe118;  // Lucide "mic"
constexpr int kTdDotSize = 7;
constexpr int kTdDotGap = 3;
constexpr int kTdPillPad = 5;
constexpr int kTdMicSize = 11;
constexpr int kTdMicGap = 3;
} // namespace

TypingDots::TypingDots(QString phase, QWidget *parent) : QWidget(parent), phase_(std::move(phase)) {
    setObjectName(QStringLiteral("typing-dots"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    frame_.setCallback([this] { update(); });
}

void TypingDots::setPhase(const QString &phase) {
    if (phase == phase_) return;
    phase_ = phase;
    // The pill is 37 wide, or 51 with the microphone, so a new phase can change the size hint.
    updateGeometry();
    update();
}

double TypingDots::wave(double x) {
    // fmod keeps the sign of x, and dotWeight() passes negative positions early in a cycle: -0.133
    // becomes 0.867 here, which lies in the resting part.
    double m = std::fmod(x, 1.0);
    if (m < 0) m += 1.0;
    if (m > 0.6) return 0;
    // A triangle that peaks at 0.3: position 0.15 gives 0.5, 0.3 gives 1 and 0.6 is back at 0.
    return std::clamp(1.0 - std::abs(m - 0.3) / 0.3, 0.0, 1.0);
}

double TypingDots::valueAt(framework::TimePoint t) {
    const auto ms = std::chrono::duration_cast<framework::Duration>(t.time_since_epoch()).count();
    const auto cycle = kCycle.count();
    // Adding the cycle and taking the remainder again keeps the result in range even for a time
    // before the epoch; 2625 ms gives 525 / 1050 = 0.5.
    return static_cast<double>(((ms % cycle) + cycle) % cycle) / static_cast<double>(cycle);
}

double TypingDots::value() const { return valueAt(framework::Clock::I().steadyNow()); }

QSize TypingDots::pillSize(const QString &phase) {
    int w = 2 * kTdPillPad + 3 * kTdDotSize + 2 * kTdDotGap;
    if (phase == u"recording") w += kTdMicSize + kTdMicGap;
    return {std::max(30, w), kHeight};
}

void TypingDots::paint(QPainter &p, QPointF topLeft, const QString &phase, double t) {
    const QColor colour = Q::phaseColor(phase);
    const QSize size = pillSize(phase);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards, so the 1-wide outline stays inside the pill's size.
    const QRectF pill(topLeft + QPointF(0.5, 0.5), QSizeF(size) - QSizeF(1, 1));
    QColor fill = colour, line = colour;
    fill.setAlphaF(0.10);
    line.setAlphaF(0.14);
    p.setPen(QPen(line, 1));
    p.setBrush(fill);
    p.drawRoundedRect(pill, kHeight / 2.0, kHeight / 2.0);
    int content = 3 * kTdDotSize + 2 * kTdDotGap + (phase == u"recording" ? kTdMicSize + kTdMicGap : 0);
    double x = topLeft.x() + (size.width() - content) / 2.0;
    const double cy = topLeft.y() + kHeight / 2.0;
    if (phase == u"recording") {
        p.setPen(colour);
        p.setFont(lucideFont(kTdMicSize));
        p.drawText(QRectF(x, cy - kTdMicSize / 2.0 - 1, kTdMicSize, kTdMicSize + 2), Qt::AlignCenter, lucideGlyph(kTdMicGlyph));
        x += kTdMicSize + kTdMicGap;
    }
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        const double w = dotWeight(i, t);
        // At rest a dot is 72 % of its width, 38 % opaque and 2 below the middle; at full weight
        // it is 7 wide, opaque and 3 above it.
        const double scale = 0.72 + 0.28 * w;
        QColor dot = colour;
        dot.setAlphaF(0.38 + 0.62 * w);
        p.setBrush(dot);
        const QPointF centre(x + kTdDotSize / 2.0, cy + 2 - 5 * w);
        const double r = kTdDotSize * scale / 2.0;
        p.drawEllipse(centre, r, r);
        x += kTdDotSize + kTdDotGap;
    }
    p.restore();
}

void TypingDots::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paint(p, QPointF((width() - pillSize(phase_).width()) / 2.0, (height() - kHeight) / 2.0), phase_, value());
}

void TypingDots::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    frame_.start(kFrame, true);
}

void TypingDots::hideEvent(QHideEvent *event) {
    QWidget::hideEvent(event);
    frame_.stop();
}

} // namespace zelto
