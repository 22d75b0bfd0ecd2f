/*
 * Draws a document while it loads, when it cannot be previewed, and as a picture to pan and zoom.
 * A picture passes through two stages off the UI thread: decoding at a capped size, then a smaller
 * copy matched to the view's device pixels. Future watchers bring both results back to the UI
 * thread, which alone touches the widget's fields; the decode learns the view's size through a
 * shared atomic. Wheel, pinch and drag change one matrix through the same clamping, and a double
 * click animates that matrix between the fitted view and a fixed zoom.
 */
#include "zelto/screens/modules/document_viewer_views.h"

#include "zelto/core/format.h"
#include "zelto/l10n/texts.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QProgressBar>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

const QColor kDocViewerWhite{0xFF, 0xFF, 0xFF};
const QColor kDocViewerLightGrey{0xCB, 0xD5, 0xE1};
const QColor kDocViewerBarTrack{0x33, 0x41, 0x55};
const QColor kDocViewerBarFill{0x38, 0xBD, 0xF8};
constexpr double kDocZoomInScale = 2.5;
// Small zooms still count as fitted: at 1.1 a double click zooms in to 2.5, while after one wheel
// step, at 1.25, it goes back to the fitted view.
constexpr double kDocBackToFitAbove = 1.15;

QLabel *docViewerLabel(const QString &text, const QColor &colour, int pixelSize, bool bold, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent; font-size: %2px;%3")
                             .arg(colour.name())
                             .arg(pixelSize)
                             .arg(bold ? QStringLiteral(" font-weight: 700;") : QString()));
    label->setAlignment(Qt::AlignHCenter);
    label->setWordWrap(true);
    return label;
}

// The fitted picture's rectangle in a view of `view` size (contain).
QRectF docFitted(QSizeF natural, QSizeF view) {
    // An empty picture or view gives an empty rectangle. Otherwise the spare space is halved on
    // both sides: a 400x200 picture in a 300x300 view becomes 300x150 at (0, 75).
    if (natural.isEmpty() || view.isEmpty()) return {};
    const QSizeF s = natural.scaled(view, Qt::KeepAspectRatio);
    return QRectF(QPointF((view.width() - s.width()) / 2, (view.height() - s.height()) / 2), s);
}

} // namespace

// ---- decoding and maths

int docDecodeWidth(double logicalWidth, double devicePixelRatio) {
    // The factor 3 keeps detail in reserve for zooming. A view 1200 wide at ratio 1.5 asks for
    // 5400 pixels; 1600 at ratio 2 would ask for 9600 and gets 8192. The negated test below also
    // turns NaN into 1.
    const double w = std::round(logicalWidth * devicePixelRatio * 3.0);
    if (!(w >= 1)) return 1;
    return static_cast<int>(std::min<double>(w, kDocMaxDecodePixels));
}

QSize docDecodeSize(QSize natural, int width) {
    if (natural.isEmpty()) return natural;
    // The tighter of the two limits sets one scale for both sides: 10000x2000 with width 4000
    // gives 0.4, so 4000x800. The 1.0 in the list prevents enlarging, and the lower bound of 1
    // below keeps a very thin picture, such as 20000x4 at width 1000, from losing its height.
    const double scale = std::min({1.0, static_cast<double>(std::max(width, 1)) / natural.width(),
                                   static_cast<double>(kDocMaxDecodePixels) / natural.height()});
    if (scale >= 1.0) return natural;
    return QSize(std::max(1, static_cast<int>(std::round(natural.width() * scale))),
                 std::max(1, static_cast<int>(std::round(natural.height() * scale))));
}

DocPicture decodeDocPicture(const QString &path, int width) {
    QImageReader reader(path);
    // With this set, read() returns the picture already turned, while size() and setScaledSize()
    // still speak of the stored, unturned shape. That is why the size is transposed before the cap
    // and the target transposed back. A stored 6000x4000 with a quarter turn and width 3000 is
    // capped as 4000x6000 to 3000x4500, and the reader is asked for 4500x3000.
    reader.setAutoTransform(true);
    QSize natural = reader.size();
    if (natural.isValid()) {
        // An orientation tag turns the picture: cap its shown shape.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90) natural.transpose();
        QSize target = docDecodeSize(natural, width);
        if (reader.transformation() & QImageIOHandler::TransformationRotate90) target.transpose();
        // Must come before read(), so that a format able to scale while decoding never builds the
        // full image. When the size is not known in advance this is skipped, and the cap after
        // reading does the work.
        if (target != reader.size()) reader.setScaledSize(target);
    }
    QImage image = reader.read();
    if (image.isNull()) return {QImage(), reader.errorString(), QImage(), QSize()};
    // A reader that ignores the scaled size must not hand back a giant.
    const QSize capped = docDecodeSize(image.size(), width);
    if (capped != image.size()) image = image.scaled(capped, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // The shown copy stays null here; the caller fills it in once it knows the view's size.
    return {std::move(image), QString(), QImage(), QSize()};
}

QImage docShownPicture(const QImage &picture, QSize devicePixels) {
    if (picture.isNull() || devicePixels.isEmpty()) return {};
    const QSize fitted = picture.size().scaled(devicePixels, Qt::KeepAspectRatio);
    // A null result tells the painter to use the picture itself. This happens when the fitted size
    // would not be smaller, and when a very thin picture would round to an empty size. A 4000x3000
    // picture for 1000x1000 pixels becomes 1000x750.
    if (fitted.width() >= picture.width() || fitted.isEmpty()) return {};
    return picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

double docMaxAxisScale(const QTransform &m) {
    // Measures the length of each axis after mapping, so a rotated matrix still gives its true
    // scale; the translation plays no part.
    return std::max(std::hypot(m.m11(), m.m12()), std::hypot(m.m21(), m.m22()));
}

QTransform docZoomToggleTarget(const QTransform &current, QPointF p) {
    if (docMaxAxisScale(current) > kDocBackToFitAbove) return QTransform();
    const double s = kDocZoomInScale;
    // The translation p * (1 - s) cancels the shift that scaling gives to `p`: for x = 100 it is
    // -150, and 100 * 2.5 - 150 is 100 again. For a point inside the view the result already lies
    // within the limits of clamped(), so the animation needs no clamping.
    return QTransform(s, 0, 0, s, p.x() * (1 - s), p.y() * (1 - s));
}

QTransform docLerpTransform(const QTransform &a, const QTransform &b, double t) {
    // Mixing element by element suits matrices made of scale and translation. Halfway from the
    // identity to 2.5 around x = 100 the scale is 1.75 and the shift -75, so the clicked point
    // stays still during the whole animation.
    auto mix = [t](double x, double y) { return x + (y - x) * t; };
    return QTransform(mix(a.m11(), b.m11()), mix(a.m12(), b.m12()), mix(a.m13(), b.m13()), mix(a.m21(), b.m21()),
                      mix(a.m22(), b.m22()), mix(a.m23(), b.m23()), mix(a.m31(), b.m31()), mix(a.m32(), b.m32()),
                      mix(a.m33(), b.m33()));
}

// ---- DocDownloadProgress

DocDownloadProgress::DocDownloadProgress(DocProgress progress, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("document-progress"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(12);
    column->addStretch(1);
    spinner_ = new Spinner(28, kDocViewerWhite, this);
    spinner_->setObjectName(QStringLiteral("document-progress-spinner"));
    column->addWidget(spinner_, 0, Qt::AlignHCenter);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("document-progress-bar"));
    // A thousand steps let the bar move by tenths of a percent, finer than the text: a fraction of
    // 0.457 sets 457 and reads 46%.
    bar_->setRange(0, 1000);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(6);
    bar_->setMaximumWidth(320);
    bar_->setStyleSheet(QStringLiteral("QProgressBar { background: %1; border: none; border-radius: 3px; }"
                                       "QProgressBar::chunk { background: %2; border-radius: 3px; }")
                            .arg(kDocViewerBarTrack.name(), kDocViewerBarFill.name()));
    column->addWidget(bar_);
    column->setAlignment(bar_, Qt::AlignHCenter);
    bar_->setMinimumWidth(240);
    text_ = docViewerLabel(QString(), kDocViewerWhite, 14, false, this);
    text_->setObjectName(QStringLiteral("document-progress-text"));
    column->addWidget(text_);
    percent_ = docViewerLabel(QString(), kDocViewerLightGrey, 12, false, this);
    percent_->setObjectName(QStringLiteral("document-progress-percent"));
    column->addWidget(percent_);
    column->addStretch(1);
    // Comes last because setProgress() uses all four child widgets.
    setProgress(progress);
}

void DocDownloadProgress::setProgress(DocProgress progress) {
    // Decides which of the two looks is visible. The check is made on each call, so the view
    // switches from spinner to bar as soon as a total arrives, and back if it is lost.
    const bool known = progress.total >= 1;
    spinner_->setVisible(!known);
    bar_->setVisible(known);
    percent_->setVisible(known);
    if (known) {
        const double fraction = progress.fraction();
        bar_->setValue(static_cast<int>(std::round(fraction * 1000)));
        text_->setText(s(QStringLiteral("document_downloading_progress"),
                         {formatBytes(progress.received), formatBytes(progress.total)}));
        percent_->setText(QString::number(static_cast<int>(std::round(fraction * 100))) + u'%');
    } else {
        QString text = s(QStringLiteral("document_downloading"));
        // Until the first byte arrives the text stands without a size.
        if (progress.received >= 1) text += u' ' + formatBytes(progress.received);
        text_->setText(text);
    }
}

// ---- DocMessage

DocMessage::DocMessage(char32_t icon, const QString &title, const QString &body, const QList<QWidget *> &actions,
                       QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("document-message"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(12);
    column->addStretch(1);
    auto *glyph = new QLabel(lucideGlyph(icon), this);
    glyph->setFont(lucideFont(48));
    glyph->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(kDocViewerLightGrey.name()));
    column->addWidget(glyph, 0, Qt::AlignHCenter);
    auto *titleLabel = docViewerLabel(title, kDocViewerWhite, 16, true, this);
    titleLabel->setObjectName(QStringLiteral("document-message-title"));
    column->addWidget(titleLabel);
    auto *bodyLabel = docViewerLabel(body, kDocViewerLightGrey, 13, false, this);
    bodyLabel->setObjectName(QStringLiteral("document-message-body"));
    column->addWidget(bodyLabel);
    if (!actions.isEmpty()) {
        auto *row = new QHBoxLayout;
        row->setSpacing(12);
        row->addStretch(1);
        for (QWidget *action : actions) row->addWidget(action);
        row->addStretch(1);
        column->addSpacing(4);
        // Adding the row to the column makes the action widgets children of this message, which
        // then owns them.
        column->addLayout(row);
    }
    column->addStretch(1);
}

// ---- ZoomableImage

ZoomableImage::ZoomableImage(QString path, int decodeWidth, QWidget *parent) : QWidget(parent), path_(std::move(path)) {
    setObjectName(QStringLiteral("document-image"));
    setAttribute(Qt::WA_AcceptTouchEvents);
    animation_ = new QVariantAnimation(this);
    animation_->setDuration(kAnimationMs);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    // The animation only runs a fraction from 0 to 1; doubleTap() connects the two matrices that
    // the fraction blends.
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    watcher_ = new QFutureWatcher<DocPicture>(this);
    // The watcher goes with the view, so a decode that ends later is dropped.
    connect(watcher_, &QFutureWatcher<DocPicture>::finished, this, [this] { decoded(watcher_->result()); });
    // The shown copy is made for the view's size when the decode ends (the
    // view is usually laid out by then).
    watcher_->setFuture(QtConcurrent::run([file = path_, decodeWidth, view = viewPixels_] {
        // Runs on a worker thread and captures copies, including a share of the atomic, so it
        // touches nothing of the widget and may outlast it. The size is read after the decode to
        // catch resizes made meanwhile. If no resize was stored yet it is 0x0, the copy stays
        // null, and decoded() has it made later.
        DocPicture picture = decodeDocPicture(file, decodeWidth);
        const quint64 packed = view->load();
        const QSize pixels(int(packed >> 32), int(packed & 0xffffffffu));
        picture.shown = docShownPicture(picture.image, pixels);
        picture.shownFor = pixels;
        return picture;
    }));
    scaler_ = new QFutureWatcher<QImage>(this);
    connect(scaler_, &QFutureWatcher<QImage>::finished, this, [this] {
        shown_ = scaler_->result();
        // Must precede the rescale() below, which overwrites scalingFor_ with the size of the next
        // job.
        shownFor_ = scalingFor_;
        if (rescaleAgain_) {
            rescaleAgain_ = false;
            rescale();
        }
        update();
    });
}

ZoomableImage::~ZoomableImage() {
    // The child objects are deleted by the base class after this class's own members are gone, so
    // their signals are cut off first.
    animation_->stop();
    watcher_->disconnect(this);
    scaler_->disconnect(this);
}

QSize ZoomableImage::devicePixels() const {
    const double dpr = devicePixelRatioF();
    return QSize(int(std::round(width() * dpr)), int(std::round(height() * dpr)));
}

bool ZoomableImage::shownFits() const { return shownFor_ == devicePixels(); }

void ZoomableImage::rescale() {
    if (picture_.isNull()) return;
    // One job runs at a time. Resizes during it only set the flag, so a long drag of the window
    // edge ends in one more job for the latest size rather than one per event.
    if (scaler_->isRunning()) {
        rescaleAgain_ = true;
        return;
    }
    scalingFor_ = devicePixels();
    scaler_->setFuture(QtConcurrent::run([picture = picture_, pixels = scalingFor_] { return docShownPicture(picture, pixels); }));
}

void ZoomableImage::resizeEvent(QResizeEvent *event) {
    const QSize pixels = devicePixels();
    // Both sides go into a single atomic value, so the worker cannot pair an old width with a new
    // height. Negative values are cut to 0 first, since their sign bits would spill over the other
    // half.
    viewPixels_->store(quint64(std::max(pixels.width(), 0)) << 32 | quint64(std::max(pixels.height(), 0)));
    if (!picture_.isNull() && !shownFits()) rescale();
    QWidget::resizeEvent(event);
}

void ZoomableImage::decoded(DocPicture picture) {
    // On failure picture_ stays null, which keeps paintEvent() and rescale() idle beneath the
    // message. The layout is created here only, and the decode reports once.
    if (picture.image.isNull()) {
        state_ = State::Failed;
        error_ = picture.error;
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        failure_ = new DocMessage(0xe0cd, s(QStringLiteral("document_error_title")), error_, {}, this);  // file-x
        column->addWidget(failure_);
    } else {
        state_ = State::Shown;
        picture_ = std::move(picture.image);
        shown_ = std::move(picture.shown);
        shownFor_ = picture.shownFor;
        if (!shownFits()) rescale();
    }
    update();
    emit stateChanged();
}

void ZoomableImage::setTransform(const QTransform &m) {
    transform_ = m;
    update();
}

bool ZoomableImage::animating() const { return animation_->state() == QAbstractAnimation::Running; }

QTransform ZoomableImage::clamped(QTransform m) const {
    // Rebuilds the matrix from its scale and shift alone. The shift limits keep the view's zoomed
    // area covering the view: 400 wide at scale 2 allows -400 to 0, and scale 1 allows only 0. As
    // the scale is at least 1, the lower limit never exceeds the upper one, as std::clamp
    // requires.
    const double scale = std::clamp(docMaxAxisScale(m), kMinScale, kMaxScale);
    const double w = width(), h = height();
    const double dx = std::clamp(m.dx(), w * (1 - scale), 0.0);
    const double dy = std::clamp(m.dy(), h * (1 - scale), 0.0);
    return QTransform(scale, 0, 0, scale, dx, dy);
}

void ZoomableImage::doubleTap() {
    if (!tapDown_ || state_ != State::Shown) return;
    // Starts from whatever is shown, even midway through an earlier animation. The old connection
    // has to go, or its handler would keep applying its own pair of matrices.
    const QTransform from = transform_;
    const QTransform to = docZoomToggleTarget(transform_, *tapDown_);
    animation_->stop();
    animation_->disconnect(this);
    connect(animation_, &QVariantAnimation::valueChanged, this,
            [this, from, to](const QVariant &v) { setTransform(docLerpTransform(from, to, v.toDouble())); });
    animation_->start();
}

void ZoomableImage::zoomBy(double factor, QPointF p) {
    // The negated comparison refuses NaN as well as zero and negative factors.
    if (state_ != State::Shown || !(factor > 0)) return;
    animation_->stop();
    const double current = docMaxAxisScale(transform_);
    const double next = std::clamp(current * factor, kMinScale, kMaxScale);
    // The applied factor is derived from the clamped scale: at 6, a factor of 1.5 aims for 9,
    // stops at 8 and applies 1.33. Multiplying on the right makes it act in view coordinates,
    // where `p` is given. Near an edge the final clamping may still move the point.
    const double k = next / current;
    // Keeps the point under `p` where it is.
    const QTransform around(k, 0, 0, k, p.x() * (1 - k), p.y() * (1 - k));
    setTransform(clamped(transform_ * around));
}

void ZoomableImage::paintEvent(QPaintEvent *) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setTransform(transform_);
    const QRectF fitted = docFitted(QSizeF(picture_.size()), QSizeF(size()));
    // The small tolerance absorbs rounding in the matrix, so a view zoomed back to 1 still takes
    // the cheap path.
    if (shown_.isNull() || docMaxAxisScale(transform_) > 1.0001) {
        painter.drawImage(fitted, picture_);
        return;
    }
    // Unzoomed: the smaller copy, pixel for pixel when it was made for this size.
    const double dpr = devicePixelRatioF();
    if (shownFits()) {
        // Snaps the corner to a whole device pixel so the copy is not resampled: at ratio 1.5, x =
        // 10.5 is 15.75 device pixels, rounds to 16 and is drawn at 10.67.
        const QPointF at(std::round(fitted.x() * dpr) / dpr, std::round(fitted.y() * dpr) / dpr);
        painter.drawImage(QRectF(at, QSizeF(shown_.size()) / dpr), shown_);
    } else {
        painter.drawImage(fitted, shown_);  // until the copy for the new size is made
    }
}

void ZoomableImage::wheelEvent(QWheelEvent *event) {
    // One notch of a common wheel is 120. Two notches zoom by 1.5625, one notch back by 0.8, and
    // finer devices give fractional steps.
    const double steps = event->angleDelta().y() / 120.0;
    if (steps != 0) zoomBy(std::pow(kWheelStep, steps), event->position());
    event->accept();
}

void ZoomableImage::mousePressEvent(QMouseEvent *event) {
    recordDoubleTapDown(event->position());
    if (event->button() == Qt::LeftButton) dragFrom_ = event->position();
}

void ZoomableImage::mouseMoveEvent(QMouseEvent *event) {
    if (!dragFrom_ || docMaxAxisScale(transform_) <= 1.0001) return;
    const QPointF delta = event->position() - *dragFrom_;
    // Moving the start along makes each delta relative to the last event. The animation is stopped
    // so that its next tick does not overwrite the drag.
    dragFrom_ = event->position();
    animation_->stop();
    setTransform(clamped(transform_ * QTransform::fromTranslate(delta.x(), delta.y())));
}

void ZoomableImage::mouseReleaseEvent(QMouseEvent *) { dragFrom_.reset(); }

void ZoomableImage::mouseDoubleClickEvent(QMouseEvent *event) {
    // Qt sends this in place of the second press, so the point is recorded here too.
    recordDoubleTapDown(event->position());
    doubleTap();
}

bool ZoomableImage::event(QEvent *event) {
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture's value is a change relative to the current scale: 0.05 enlarges by 5
            // percent.
            zoomBy(1.0 + gesture->value(), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

} // namespace zelto
