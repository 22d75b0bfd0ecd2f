/*
 * Paints voice levels as rows of rounded bars and turns mouse input on them into seek fractions.
 * The widget keeps the raw bars and derives from them the levels that fit its width, again
 * whenever the bar count changes. Painting reads the levels and the shown progress, which is the
 * dragged fraction during a drag and the set progress otherwise. A press arms the drag, moves
 * change just the picture, and the release calls the seek callback once.
 */
#include "zelto/widgets/waveform_bars.h"

#include "zelto/core/voice_levels.h"
#include "zelto/widgets/paint_stamps.h"

#include <QByteArray>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zelto {

namespace {

void drawWaveBars(QPainter &painter, const QRectF &box, const std::vector<double> &levels, std::size_t played,
                  const QColor &playedColor, const QColor &rest) {
    painter.save();
    painter.setClipRect(box);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    const double h = box.height();
    for (std::size_t i = 0; i < levels.size(); ++i) {
        const double x = box.left() + 5.0 * static_cast<double>(i);
        // Bars start every 5 px and are 3 px wide; those starting beyond the box are skipped, and
        // the clip cuts one that crosses its edge.
        if (x > box.right()) break;
        // The 3 px floor keeps silence visible. In a 26 px box, level 0.5 gives 13 px with 6.5 px
        // above it, while level 0.05 would give 1.3 px and becomes 3.
        const double barH = std::max(3.0, std::clamp(levels[i], 0.0, 1.0) * h);
        const double y = box.top() + (h - barH) / 2;
        painter.setBrush(i < played ? playedColor : rest);
        painter.drawRoundedRect(QRectF(x, y, 3.0, barH), 1.5, 1.5);
    }
    painter.restore();
}

// Counts the bars whose middle the progress has reached. With 10 bars and progress 0.5, bar 4
// passes at 0.45 and bar 5 fails at 0.55, so the result is 5.
std::size_t playedBars(std::size_t count, double progress) {
    // The played bars come first: bar i is played while (i + 0.5) / count <= progress.
    std::size_t n = 0;
    while (n < count && (static_cast<double>(n) + 0.5) / static_cast<double>(count) <= progress) ++n;
    return n;
}

} // namespace

void paintWaveBars(QPainter &painter, const QRectF &box, const std::vector<double> &levels, double progress,
                   const QColor &played, const QColor &rest) {
    if (levels.empty()) return;
    drawWaveBars(painter, box, levels, playedBars(levels.size(), progress), played, rest);
}

void paintKeptWaveBars(QPainter &painter, const QRectF &box, const std::vector<double> &levels, double progress,
                       const QColor &played, const QColor &rest) {
    const std::size_t count = levels.size();
    if (count == 0) return;
    const std::size_t n = playedBars(count, progress);
    // Every voice row paints its bars on every frame, each bar an antialiased
    // path: drawn from a stamp of the levels, the played count and the colours.
    QByteArray key("wave-bars");
    // The extra 24 bytes are the three 8-byte values appended last: the played count and the two
    // colours. Whatever changes the bars' look has to be part of this key, or an old stamp could
    // be drawn.
    key.reserve(key.size() + qsizetype(count * sizeof(double)) + 24);
    key.append(reinterpret_cast<const char *>(levels.data()), qsizetype(count * sizeof(double)));
    const quint64 parts[] = {n, played.rgba64(), rest.rgba64()};
    key.append(reinterpret_cast<const char *>(parts), sizeof parts);
    paint_stamps::draw(painter, box, 1, key, [&](QPainter &sp) { drawWaveBars(sp, box, levels, n, played, rest); });
}

WaveformBars::WaveformBars(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("waveform-bars"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(barsHeight_);
    resample();
}

void WaveformBars::setBars(const QList<int> &bars) {
    bars_ = bars;
    resample();
    update();
}

void WaveformBars::setProgress(double progress) {
    progress = std::clamp(progress, 0.0, 1.0);
    // An unchanged value needs no repaint. During a drag the new value is stored but stays hidden
    // behind the dragged one.
    if (progress == progress_) return;
    progress_ = progress;
    update();
}

void WaveformBars::setColors(const QColor &played, const QColor &rest) {
    played_ = played;
    rest_ = rest;
    update();
}

void WaveformBars::setOnSeek(std::function<void(double)> onSeek) {
    onSeek_ = std::move(onSeek);
    setCursor(onSeek_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Without a callback no release would end the drag, so its state is cleared here; otherwise
    // the bars would keep showing the dragged fraction.
    if (!onSeek_) {
        drag_.reset();
        pressed_ = false;
    }
}

void WaveformBars::setBarsHeight(int height) {
    barsHeight_ = height;
    setFixedHeight(height);
    update();
}

QSize WaveformBars::sizeHint() const { return {static_cast<int>(kUnboundedWaveWidth), barsHeight_}; }

// Before the widget has a width, the unbounded width stands in, so that levels exist from the
// constructor on.
void WaveformBars::resample() { levels_ = resampleWave(bars_, waveformBarCount(width() > 0 ? width() : kUnboundedWaveWidth)); }

void WaveformBars::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    // Only a new bar count makes new levels; a resize within one keeps them.
    if (static_cast<int>(levels_.size()) != waveformBarCount(width() > 0 ? width() : kUnboundedWaveWidth)) resample();
}

void WaveformBars::paintEvent(QPaintEvent *) {
    QPainter p(this);
    paintKeptWaveBars(p, QRectF(rect()), levels_, shownProgress(), played_, rest_);
}

// The pointer can leave the widget during a drag, so x is clamped: in a 236 px width, x = 59 gives
// 0.25 and x = -10 gives 0.
double WaveformBars::fractionAt(double x) const {
    if (width() <= 0) return 0;
    return std::clamp(x / width(), 0.0, 1.0);
}

void WaveformBars::mousePressEvent(QMouseEvent *event) {
    if (!onSeek_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    event->accept();
}

void WaveformBars::mouseMoveEvent(QMouseEvent *event) {
    if (!onSeek_ || !pressed_) return QWidget::mouseMoveEvent(event);
    drag_ = fractionAt(event->position().x());
    update();
}

void WaveformBars::mouseReleaseEvent(QMouseEvent *event) {
    if (!onSeek_ || !pressed_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    pressed_ = false;
    // Ends the drag before the callback runs, so what is painted next is the progress the callback
    // sets.
    drag_.reset();
    const double f = fractionAt(event->position().x());
    update();
    auto seek = onSeek_;  // the callback may replace it
    seek(f);
}

} // namespace zelto
