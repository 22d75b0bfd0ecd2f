/*
 * Turns pointer drags over a fitted photo into new crop fractions and paints the result. A drag
 * starts in one of the CropHit children, which pass each pointer step to CropEditor::dragBy; that
 * runs cropDrag against the current layout and hands the fractions to the onChanged_ callback. The
 * stored crop changes only through setCrop, so a callback that doesn't lead back there leaves the
 * rectangle where it was. Painting, hit areas and drags take their geometry from the same
 * cropLayout, which keeps them aligned.
 */
#include "zelto/screens/chat_room/crop_editor.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace zelto {

namespace {

const QColor kCropAccent(0x0A, 0x58, 0xCA);

} // namespace

CropLayout cropLayout(QSizeF editor, QSize image, const CropFractions &crop) {
    CropLayout out;
    // The margins take 56 px on each side and 32 px above and below. A 912 x 664 editor leaves 800
    // x 600, so a 4000 x 2000 image is fitted at 800 x 400 with its corner at (56, 132).
    const QSizeF box(std::max(0.0, editor.width() - 112), std::max(0.0, editor.height() - 64));
    // Both rectangles stay null here; cropDrag then sees an empty photo size and returns the crop
    // unchanged instead of dividing by zero.
    if (image.isEmpty() || box.isEmpty()) return out;
    const QSizeF fitted = QSizeF(image).scaled(box, Qt::KeepAspectRatio);
    const QPointF topLeft((editor.width() - fitted.width()) / 2, (editor.height() - fitted.height()) / 2);
    out.photo = QRectF(topLeft, fitted);
    // The fractions run left, top, right, bottom. With the photo at x = 56 and 800 wide, 0.25 and
    // 0.75 become 256 and 656.
    out.crop = QRectF(QPointF(topLeft.x() + crop[0] * fitted.width(), topLeft.y() + crop[1] * fitted.height()),
                      QPointF(topLeft.x() + crop[2] * fitted.width(), topLeft.y() + crop[3] * fitted.height()));
    return out;
}

CropFractions cropDrag(const CropFractions &crop, double dx, double dy, QSizeF fitted, int edges) {
    if (fitted.isEmpty()) return crop;
    const double fx = dx / fitted.width();
    const double fy = dy / fitted.height();
    double left = crop[0], top = crop[1], right = crop[2], bottom = crop[3];
    if (edges == 0) {
        const double width = right - left;
        const double height = bottom - top;
        // Only the left and top are clamped and the far edges follow from them, which keeps the
        // size. A crop from 0.5 to 0.9 moved by 0.3 stops at 0.6 to 1.0. The inner max keeps the
        // upper bound from falling below zero, which std::clamp requires.
        left = std::clamp(left + fx, 0.0, std::max(0.0, 1 - width));
        top = std::clamp(top + fy, 0.0, std::max(0.0, 1 - height));
        return {left, top, left + width, top + height};
    }
    // std::clamp needs low <= high; the rules keep that, a foreign value may not.
    const auto clamp = [](double v, double low, double high) { return std::min(std::max(v, low), high); };
    // The opposite edge limits the moving one: with right at 0.6, left goes no further than 0.52.
    if (edges & kCropLeft) left = clamp(left + fx, 0.0, right - kCropMinFraction);
    if (edges & kCropRight) right = clamp(right + fx, left + kCropMinFraction, 1.0);
    if (edges & kCropTop) top = clamp(top + fy, 0.0, bottom - kCropMinFraction);
    if (edges & kCropBottom) bottom = clamp(bottom + fy, top + kCropMinFraction, 1.0);
    return {left, top, right, bottom};
}

// A hit area of the editor: the crop rectangle or one handle.
class CropHit : public QWidget {
public:
    CropHit(CropEditor *editor, const QString &name, int edges) : QWidget(editor), editor_(editor), edges_(edges) {
        setObjectName(name);
        setCursor(edges == 0 ? Qt::SizeAllCursor
                  : (edges == (kCropLeft | kCropTop) || edges == (kCropRight | kCropBottom)) ? Qt::SizeFDiagCursor
                                                                                             : Qt::SizeBDiagCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        if (edges_ == 0) return;  // the move area paints nothing
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(rect()).center();
        p.setPen(QPen(kCropAccent, 2));
        p.setBrush(Qt::white);
        p.drawEllipse(c, 8, 8);  // an 18 px disc with its 2 px ring
    }
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton) return e->ignore();
        // Scene coordinates are needed because this widget itself moves as the crop follows the
        // drag; a local position would shift along with it.
        last_ = e->scenePosition();
        dragging_ = true;
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent *e) override {
        if (!dragging_) return e->ignore();
        const QPointF now = e->scenePosition();
        const QPointF delta = now - last_;
        // Each step is measured from the previous event, since dragBy adds it to the current crop.
        // Measuring from the press would count earlier steps again.
        last_ = now;
        if (!delta.isNull()) editor_->dragBy(delta, edges_);
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        dragging_ = false;
        e->accept();
    }

private:
    CropEditor *editor_;
    int edges_;
    QPointF last_;
    bool dragging_ = false;
};

CropEditor::CropEditor(QString path, QSize imageSize, QImage picture, CropFractions crop,
                       std::function<void(CropFractions)> onChanged, QWidget *parent)
    : QWidget(parent), path_(std::move(path)), imageSize_(imageSize), picture_(std::move(picture)), crop_(crop),
      onChanged_(std::move(onChanged)) {
    setObjectName(QStringLiteral("crop-editor"));
    // Slot 0 is the move area and slots 1 to 4 follow the order of the corners array in placeHits;
    // changing one order without the other puts handles on the wrong corners.
    hits_[0] = new CropHit(this, QStringLiteral("crop-move"), 0);
    hits_[1] = new CropHit(this, QStringLiteral("crop-tl"), kCropLeft | kCropTop);
    hits_[2] = new CropHit(this, QStringLiteral("crop-tr"), kCropRight | kCropTop);
    hits_[3] = new CropHit(this, QStringLiteral("crop-bl"), kCropLeft | kCropBottom);
    hits_[4] = new CropHit(this, QStringLiteral("crop-br"), kCropRight | kCropBottom);
    placeHits();
}

void CropEditor::setCrop(const CropFractions &crop) {
    // This also absorbs the unchanged fractions that dragBy reports when a clamp swallows the
    // whole movement.
    if (crop == crop_) return;
    crop_ = crop;
    placeHits();
    update();
}

void CropEditor::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeHits();
}

void CropEditor::placeHits() {
    const CropLayout l = currentLayout();
    const QRectF c = l.crop;
    // Rounds outwards to whole pixels, so the move area covers the fractional crop completely.
    hits_[0]->setGeometry(c.toAlignedRect());
    const QPointF corners[] = {c.topLeft(), c.topRight(), c.bottomLeft(), c.bottomRight()};
    for (int i = 0; i < 4; ++i) {
        const QPointF at = corners[i];
        // Centres the handle on its corner, so it can be grabbed from outside the crop too: a
        // corner at (256, 132) puts the 36 px square at (238, 114).
        hits_[i + 1]->setGeometry(QRectF(at.x() - kCropHandleHit / 2.0, at.y() - kCropHandleHit / 2.0, kCropHandleHit,
                                         kCropHandleHit)
                                      .toRect());
        hits_[i + 1]->raise();  // handles win over the move area, later ones over earlier
    }
}

void CropEditor::dragBy(QPointF delta, int edges) {
    const CropLayout l = currentLayout();
    const CropFractions next = cropDrag(crop_, delta.x(), delta.y(), l.photo.size(), edges);
    if (onChanged_) onChanged_(next);
}

void CropEditor::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const CropLayout l = currentLayout();
    // Without a picture the mask and frame still appear, because the layout depends on imageSize_
    // alone.
    if (!picture_.isNull()) p.drawImage(l.photo, picture_);
    // The mask: everything outside the crop dimmed.
    QPainterPath mask;
    // Under the odd-even rule a point within the crop lies in both rectangles and stays unfilled,
    // while a point outside it lies in one and is dimmed.
    mask.setFillRule(Qt::OddEvenFill);
    mask.addRect(QRectF(rect()));
    mask.addRect(l.crop);
    p.fillPath(mask, QColor(0, 0, 0, 140));  // 55 %
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(l.crop);
    p.setPen(QPen(QColor(255, 255, 255, 97), 1));  // 38 %
    for (int i = 1; i <= 2; ++i) {
        const double x = l.crop.left() + l.crop.width() * i / 3.0;
        const double y = l.crop.top() + l.crop.height() * i / 3.0;
        p.drawLine(QPointF(x, l.crop.top()), QPointF(x, l.crop.bottom()));
        p.drawLine(QPointF(l.crop.left(), y), QPointF(l.crop.right(), y));
    }
}

} // namespace zelto
