#pragma once
// Pieces of the home shell's two layouts: the divider between the list
// column and the panels, the widths of the list column, the back guard of
// the page host, and a small tween on the app's clock for the widths and
// colours that change over a short animation.
//
// Children for widget tests: "pane-divider" (PaneDivider).

#include "framework/clock.h"

#include <QColor>
#include <QWidget>

#include <functional>

namespace zelto {

// Moves a value from where it stands to a target over a duration, in steps
// on the app's clock (so a test's FakeClock drives it too).
class Tween {
public:
    static constexpr framework::Duration kStep{16};
    explicit Tween(std::function<void(double)> onValue) : onValue_(std::move(onValue)) {}
    void animateTo(double target, framework::Duration duration);
    // Jumps to `value` at once.
    void jumpTo(double value);
    double value() const { return value_; }
    double target() const { return to_; }
    bool running() const { return timer_.isActive(); }

private:
    void step();

    std::function<void(double)> onValue_;
    double value_ = 0;
    double from_ = 0;
    double to_ = 0;
    framework::TimePoint start_{};
    framework::Duration duration_{0};
    framework::Timer timer_;
};

// The list column's width: `listWidth` kept within 300 … half of `available`
// (itself kept within 300 … 600).
int listColumnWidth(int listWidth, double available);

// The 7-pixel strip between list and panels: a centred line, 3 px #60A5FA
// while hovered or dragged, else 1 px #E2E8F0 (120 ms). Dragging reports the
// horizontal movement; a double click resets.
class PaneDivider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 7;
    static constexpr framework::Duration kAnimation{120};

    PaneDivider(std::function<void(double dx)> onDrag, std::function<void()> onReset, QWidget *parent = nullptr);
    bool hovered() const { return hover_; }
    bool dragging() const { return dragging_; }
    // The line as drawn now, and where it is heading.
    double lineWidth() const { return tween_.value(); }
    double targetLineWidth() const { return tween_.target(); }
    QColor lineColor() const;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void restyle();

    std::function<void(double)> onDrag_;
    std::function<void()> onReset_;
    bool hover_ = false;
    bool dragging_ = false;
    double lastX_ = 0;
    Tween tween_;
};

// The page host's answer to a system back request: with a page shown, its
// own navigator goes back a step, or else the page closes; true then (the
// request was handled here). Without a page, false: the screen may be left.
bool pageHostBack();

} // namespace zelto
