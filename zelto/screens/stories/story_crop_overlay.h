#pragma once
// The crop tool's layer over the whole turned picture: what falls outside
// the crop is dimmed, with a thirds grid, a border and corner marks; a drag
// near a corner resizes the crop, a drag inside moves it. The crop is free
// (no aspect kept) and never smaller than 0.08 of the picture on a side.
//
// Object name for tests: "story-crop".

#include <QRectF>
#include <QWidget>

#include <functional>

namespace zelto::detail {

struct CropDrag {
    static constexpr double kMinSide = 0.08;
    static constexpr double kCornerReach = 28;  // px

    // The crop on the canvas, with `full` the whole picture.
    static QRectF viewOf(const QRectF &full, const QRectF &crop);
    // -1 nothing, 0..3 a corner (top-left, top-right, bottom-left,
    // bottom-right; the later one wins where they overlap), 4 inside.
    static int handleAt(const QRectF &view, QPointF at);
    // The crop after moving `handle` by (dx, dy) in normalised units from `start`.
    static QRectF moved(int handle, const QRectF &start, double dx, double dy);
};

class CropOverlay : public QWidget {
    Q_OBJECT
public:
    CropOverlay(QRectF full, QRectF crop, std::function<void(QRectF)> onChange, QWidget *parent = nullptr);
    void setGeometryOf(QRectF full, QRectF crop);
    int handle() const { return handle_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QRectF full_, crop_;
    std::function<void(QRectF)> onChange_;
    int handle_ = -1;
    QRectF startRect_;
    QPointF startPoint_;
};

} // namespace zelto::detail
