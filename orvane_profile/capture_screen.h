#pragma once
// Taking or picking one photo under an outline (a face, a whole body or a
// card) that shows how to frame it; used for document sides and for the
// profile's face and body photos.

#include "orvane_profile/views.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

#include <optional>
#include <vector>

class QPushButton;

namespace orvane_profile {

// Width to height of a card, of its outline and of a side's picture.
inline constexpr qreal kCardRatio = 1.586;

// One shape of an outline: an oval or a rectangle with rounded corners.
struct OutlinePart {
    enum Kind { Oval, Rect };
    Kind kind = Rect;
    QRectF rect;
    qreal radius = 0;
    bool operator==(const OutlinePart &) const = default;
};

// The outline of `guide` for a paint area of `size`.
std::vector<OutlinePart> guideShape(CaptureGuide guide, const QSizeF &size);

// Dims everything outside the outline and strokes the outline in `color`.
class GuidePainter {
public:
    GuidePainter(CaptureGuide guide, QColor color) : guide_(guide), color_(color) {}
    void paint(QPainter &p, const QSizeF &size) const;
    bool shouldRepaint(const GuidePainter &previous) const { return previous.guide_ != guide_ || previous.color_ != color_; }

private:
    CaptureGuide guide_;
    QColor color_;
};

class CaptureScreen : public QWidget {
    Q_OBJECT
public:
    CaptureScreen(ProfileCtx ctx, CaptureGuide guide, QString title, QString hint, QWidget *parent = nullptr);
    // A picked copy that was not used goes with the screen.
    ~CaptureScreen() override;

    // Pushes the capture screen over `context`'s navigator; the accepted
    // image's path, or none when the user went back. The caller owns the
    // path it gets, also when `context` went meanwhile (discardCapture).
    static QCoro::Task<std::optional<QString>> open(QWidget *context, ProfileCtx ctx, CaptureGuide guide, QString title,
                                                    QString hint);

    const std::optional<QString> &picked() const { return _picked; }

private:
    QCoro::Task<void> pick(bool camera);
    // Deletes the picked copy unless it was handed back.
    void discardUnused();
    // Shows `path` and `image` (none: nothing picked); the copy picked before
    // is deleted.
    void setPicked(std::optional<QString> path, const QImage &image);
    void rebuildButtons();

    ProfileCtx ctx_;
    CaptureGuide guide_;
    std::optional<QString> _picked;
    QImage image_;
    QWidget *preview_ = nullptr;
    QWidget *buttons_ = nullptr;
};

} // namespace orvane_profile
