#pragma once
// Waveform bars: the painter shared by the voice views (levels 0..1 as bars
// 3 px wide at a 5 px pitch, the played part in its own colour) and the
// widget that draws a message's bars with its progress and, when given a
// seek callback, answers a click or the end of a horizontal drag with the
// fraction of its width.

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace zelto {

// Paints `levels` in `box` (clipped to it): each bar max(3, level × height)
// high, vertically centred, corner radius 1.5; bar i in `played` when
// (i + 0.5) / count <= progress, else in `rest`; nothing for no levels.
void paintWaveBars(QPainter &painter, const QRectF &box, const std::vector<double> &levels, double progress,
                   const QColor &played, const QColor &rest);
// The same from a kept stamp, for bars that stay the same between frames (a
// message's); painted as paintWaveBars paints them.
void paintKeptWaveBars(QPainter &painter, const QRectF &box, const std::vector<double> &levels, double progress,
                       const QColor &played, const QColor &rest);

class WaveformBars : public QWidget {
    Q_OBJECT
public:
    explicit WaveformBars(QWidget *parent = nullptr);

    void setBars(const QList<int> &bars);
    void setProgress(double progress);
    void setColors(const QColor &played, const QColor &rest);
    // With a callback the bars are seekable; an empty one makes them still.
    void setOnSeek(std::function<void(double)> onSeek);
    void setBarsHeight(int height);

    bool seekable() const { return static_cast<bool>(onSeek_); }
    // The progress drawn now (the dragged fraction during a drag).
    double shownProgress() const { return drag_.value_or(progress_); }
    // The levels drawn at the current width.
    const std::vector<double> &levels() const { return levels_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    double fractionAt(double x) const;
    void resample();

    QList<int> bars_;
    std::vector<double> levels_;
    double progress_ = 0;
    std::optional<double> drag_;
    bool pressed_ = false;
    QColor played_{0x0D, 0x6E, 0xFD};
    QColor rest_{0xCB, 0xD5, 0xE1};
    std::function<void(double)> onSeek_;
    int barsHeight_ = 26;
};

} // namespace zelto
