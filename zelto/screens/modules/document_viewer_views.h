#pragma once
// The bodies of the document viewer: the download's progress, a centred
// message with its actions, and a picture that pans and zooms (decoded off
// the UI thread at a capped size), with the matrix maths of its double-click
// zoom.
//
// Object names for widget tests: "document-progress" with
// "document-progress-bar", "document-progress-text",
// "document-progress-percent", "document-progress-spinner";
// "document-message" with "document-message-title", "document-message-body";
// "document-image".

#include "zelto/api/document_cache.h"

#include <QFutureWatcher>
#include <QImage>
#include <QPointer>
#include <QTransform>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QVariantAnimation;

namespace zelto {

class Spinner;

// ---- picture decoding and zoom maths

// The widest a picture is decoded: the logical width times the device pixel
// ratio times 3, rounded, within 1..8192 pixels.
int docDecodeWidth(double logicalWidth, double devicePixelRatio);
inline constexpr int kDocMaxDecodePixels = 8192;
// The size a picture of `natural` size is decoded at: at most `width` wide
// and 8192 high, the aspect kept, never enlarged.
QSize docDecodeSize(QSize natural, int width);

struct DocPicture {
    QImage image;
    QString error;  // why it could not be decoded; empty on success
};
// Decodes the picture file at `path` within docDecodeSize; safe off the UI thread.
DocPicture decodeDocPicture(const QString &path, int width);

// The largest scale along an axis of `m`.
double docMaxAxisScale(const QTransform &m);
// Where a double click at `p` goes from `current`: back to the identity when
// zoomed above 1.15, else a 2.5 times zoom that keeps `p` in place.
QTransform docZoomToggleTarget(const QTransform &current, QPointF p);
// The matrix `t` of the way (0..1) from `a` to `b`, element by element.
QTransform docLerpTransform(const QTransform &a, const QTransform &b, double t);

// ---- views

// A download's progress: a bar, the received and total sizes and the
// percentage; a spinner and the received size while the total is unknown.
class DocDownloadProgress : public QWidget {
    Q_OBJECT
public:
    explicit DocDownloadProgress(DocProgress progress, QWidget *parent = nullptr);
    void setProgress(DocProgress progress);

private:
    QProgressBar *bar_ = nullptr;
    Spinner *spinner_ = nullptr;
    QLabel *text_ = nullptr;
    QLabel *percent_ = nullptr;
};

// An icon, a title, a body text and a row of actions (owned), centred.
class DocMessage : public QWidget {
    Q_OBJECT
public:
    DocMessage(char32_t icon, const QString &title, const QString &body, const QList<QWidget *> &actions = {},
               QWidget *parent = nullptr);
};

// A picture file fitted whole into the view, zoomed between 1 and 8 times
// by the wheel, a pinch or a double click (2.5 times around the point, and
// back), and dragged while zoomed. A picture that cannot be decoded leaves a
// message in its place.
class ZoomableImage : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinScale = 1.0;
    static constexpr double kMaxScale = 8.0;
    static constexpr int kAnimationMs = 200;
    static constexpr double kWheelStep = 1.25;

    enum class State { Decoding, Shown, Failed };

    ZoomableImage(QString path, int decodeWidth, QWidget *parent = nullptr);
    ~ZoomableImage() override;

    State state() const { return state_; }
    const QImage &picture() const { return picture_; }
    QString error() const { return error_; }
    // The view's transformation of the fitted picture.
    QTransform transform() const { return transform_; }
    void setTransform(const QTransform &m);
    // The point a double click starts from, then the double click itself.
    void recordDoubleTapDown(QPointF p) { tapDown_ = p; }
    void doubleTap();
    // Scales by `factor` around `p` within the limits.
    void zoomBy(double factor, QPointF p);
    bool animating() const;

signals:
    void stateChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void decoded(DocPicture picture);
    QTransform clamped(QTransform m) const;

    QString path_;
    State state_ = State::Decoding;
    QImage picture_;
    QString error_;
    QTransform transform_;
    std::optional<QPointF> tapDown_;
    std::optional<QPointF> dragFrom_;
    QVariantAnimation *animation_ = nullptr;
    QFutureWatcher<DocPicture> *watcher_ = nullptr;
    QWidget *failure_ = nullptr;
};

} // namespace zelto
