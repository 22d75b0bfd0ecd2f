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

#include <atomic>
#include <memory>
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
    QImage shown;   // the image made smaller for its view (docShownPicture); may be null
    QSize shownFor; // the view's device pixels `shown` was made for
};
// Decodes the picture file at `path` within docDecodeSize; safe off the UI thread.
DocPicture decodeDocPicture(const QString &path, int width);
// `picture` scaled smoothly to fit whole into `devicePixels` (a view's size in
// device pixels), for painting unzoomed without scaling a large image on
// every paint; null when the picture is no larger than that. Safe off the UI
// thread.
QImage docShownPicture(const QImage &picture, QSize devicePixels);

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
// message in its place. Unzoomed it paints a copy made smaller for the view
// off the UI thread (again after a resize), so no paint scales the whole
// picture.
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
    // The copy painted while unzoomed (null when the picture is no larger than the view).
    const QImage &shownPicture() const { return shown_; }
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
    void resizeEvent(QResizeEvent *event) override;

private:
    void decoded(DocPicture picture);
    QTransform clamped(QTransform m) const;
    QSize devicePixels() const;
    // Whether the shown copy was made for the view's present size.
    bool shownFits() const;
    // Makes the shown copy for the present size off the UI thread.
    void rescale();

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
    QImage shown_;
    QSize shownFor_;  // the view's device pixels the shown copy was made for
    // The view's device pixels (width << 32 | height), read by the decode when it ends.
    std::shared_ptr<std::atomic<quint64>> viewPixels_ = std::make_shared<std::atomic<quint64>>(0);
    QFutureWatcher<QImage> *scaler_ = nullptr;
    QSize scalingFor_;
    bool rescaleAgain_ = false;
};

} // namespace zelto
