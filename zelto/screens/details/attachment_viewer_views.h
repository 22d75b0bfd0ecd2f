#pragma once
// The parts of the attachment viewer's bodies: a picture in a pan-and-zoom
// view, a circular progress ring, and the file panel that every body falls
// back to (the file's tile, name and extension, an optional error with "Try
// again", and the card with open, save and share).
//
// Object names for widget tests: "viewer-zoom" (PanZoomImage),
// "viewer-progress-ring", "viewer-file-panel" with "viewer-file-icon",
// "viewer-file-name", "viewer-file-ext", "viewer-retry", "viewer-file-open",
// "viewer-file-save", "viewer-file-share", "viewer-file-progress".

#include "zelto/screens/details/attachment_viewer_file.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/zoom_pan.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QProgressBar;
class QPushButton;

namespace zelto {

class AttachmentViewerState;
class Spinner;

// A picture fitted into the view, zoomed by the wheel (around the pointer)
// or a double click between 1 and `maxScale` times, and dragged while zoomed.
// The picture loads through a NetImage that is never shown.
class PanZoomImage : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kWheelStep = 1.25;
    static constexpr qreal kDoubleClickScale = 2.5;

    explicit PanZoomImage(qreal maxScale, QWidget *parent = nullptr);

    // Loads a web address (the app's headers only for the operator's own
    // hosts), or with `localPath` a file of this machine; decoded
    // `decodeWidth` logical pixels wide at most.
    void load(const QString &address, bool localPath, int decodeWidth);
    // Shows a picture at once (tests, screenshots).
    void setPicture(const QImage &image);
    // Loading, shown or failed.
    NetImage::State state() const { return state_; }
    bool hasPicture() const { return !picture_.isNull(); }

    qreal maxScale() const { return maxScale_; }
    qreal scale() const { return zoom_.scale; }
    QPointF pan() const { return zoom_.pan; }
    // Zooms to `scale` (clamped to 1..maxScale) keeping `anchor` in place.
    void zoomTo(qreal scale, QPointF anchor);
    // Moves the zoomed picture, within its edges.
    void panBy(QPointF delta);

signals:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QRectF fitted() const;
    void setState(NetImage::State state);

    qreal maxScale_;
    QImage picture_;
    ZoomPan zoom_;
    std::optional<QPointF> dragFrom_;
    NetImage::State state_ = NetImage::State::Empty;
    QPointer<NetImage> loader_;
};

// A circular progress ring: the share done, or turning while it is unknown.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    ProgressRing(int size, QColor color, QWidget *parent = nullptr);
    void setValue(std::optional<double> value);
    std::optional<double> value() const { return value_; }
    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int size_;
    QColor color_;
    std::optional<double> value_;
    Spinner *spinner_ = nullptr;
};

// The file panel: follows the state's busy flag and progress.
class ViewerFilePanel : public QWidget {
    Q_OBJECT
public:
    ViewerFilePanel(AttachmentViewerState *state, AttachmentKind kind, std::optional<QString> error = {},
                    std::function<void()> retry = {}, QWidget *parent = nullptr);

private:
    void follow();

    QPointer<AttachmentViewerState> state_;
    QPushButton *retry_ = nullptr;
    QPushButton *open_ = nullptr;
    QPushButton *save_ = nullptr;
    QPushButton *share_ = nullptr;
    QProgressBar *progress_ = nullptr;
};

// The global rectangle of a button for a share sheet's anchor; none while it has no size.
std::optional<QRect> viewerAnchorOf(const QWidget *button);

} // namespace zelto
