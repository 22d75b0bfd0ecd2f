#pragma once
// The sticker editor's square working area: the scene over a checkerboard,
// everything outside the frame darkened, the frame's outline, the free
// frame's corner handles and a box round the selected layer. Pointer input
// becomes changes of the scene: a one-finger drag or a pinch moves and zooms
// the picture or moves, scales and turns a layer; the free frame's corners
// drag; a tap selects; the wheel zooms the picture or scales the selection.
//
// The canvas keeps nothing of its own: it works on the editor's
// StickerEditState and calls `changed` after every change. The handlers take
// positions in canvas pixels (relative to the square's top-left) and can be
// called directly; mouse, wheel and native pinch events are turned into them.
//
// Object name: "sticker-canvas".

#include "zelto/screens/stickers/sticker_scene.h"

#include <QPixmap>
#include <QPointF>
#include <QWidget>

#include <functional>

namespace zelto {

enum class StickerDrag { None, Image, Layer, Handle };

// What the editor keeps of the sticker being made and of the running gesture.
struct StickerEditState {
    StickerScene scene;
    StickerLayerPtr selected;
    // Raised by every change; the painters repaint when it moves.
    int rev = 0;
    // The canvas side in logical pixels at the last layout.
    double side = 1;
    StickerDrag drag = StickerDrag::None;
    int handle = -1;
    QPointF startFocal;
    QPointF startOffset;
    QPointF startPos;
    double startZoom = 1;
    double startSize = 0.1;
    double startAngle = 0;
    QRectF startCrop;
};

inline constexpr double kStickerLayerMinSize = 0.03;
inline constexpr double kStickerLayerMaxSize = 0.6;
inline constexpr double kStickerMinCrop = 0.15;

// The crop rectangle's corners: 0 top-left, 1 top-right, 2 bottom-right, 3 bottom-left.
QPointF stickerCropCorner(const QRectF &crop, int corner);

class StickerCanvas : public QWidget {
    Q_OBJECT
public:
    StickerCanvas(StickerEditState &state, std::function<void()> changed,
                  std::function<void(StickerLayerPtr)> editText, QWidget *parent = nullptr);

    // The square the scene is drawn in, centred in the widget.
    QRect square() const;

    // The gesture handlers; points in pixels from the square's top-left.
    void onScaleStart(QPointF focal, int pointers = 1);
    void onScaleUpdate(QPointF focal, double scale = 1, double rotation = 0);
    void onScaleEnd();
    void onTapUp(QPointF point);
    // `scrollDy` positive: scrolling down (towards the user).
    void onWheel(QPointF point, double scrollDy);

    // The corner under `p` (side fractions) in the free shape, or -1.
    int handleAt(QPointF p) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool event(QEvent *event) override;

private:
    QPointF toSquare(QPointF widgetPos) const;
    void paintChecker(QPainter &p, int side);
    void paintFrame(QPainter &p, double side) const;

    StickerEditState &state_;
    std::function<void()> changed_;
    std::function<void(StickerLayerPtr)> editText_;
    // The checkerboard, drawn once per side.
    QPixmap checker_;
    // The scene and overlay as last painted, and what they were painted for.
    QPixmap layers_;
    int paintedRev_ = -1;
    const StickerLayer *paintedSelection_ = nullptr;
    double paintedSide_ = -1;
    qreal paintedDpr_ = 0;
    // Mouse: where the press was and whether it became a drag.
    bool pressed_ = false;
    bool dragging_ = false;
    QPointF pressAt_;
    // Native pinch: the scale and rotation since the gesture began.
    bool pinching_ = false;
    double pinchScale_ = 1;
    double pinchRotation_ = 0;
    QPointF pinchAt_;
};

} // namespace zelto
