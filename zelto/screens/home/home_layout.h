#pragma once
// Pieces of the home shell's two layouts: the divider between the list
// column and the panels, the widths of the list column, the back guard of
// the page host. Widths and colours that change over a short animation use
// framework::Tween.
//
// Children for widget tests: "pane-divider" (PaneDivider).

#include "framework/clock.h"
#include "framework/tween.h"

#include <QColor>
#include <QWidget>

#include <functional>

namespace zelto {

using framework::Tween;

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
